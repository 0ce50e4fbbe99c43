// The profile search program's command line: thresholds and search space sizes that no search can use
// are refused before any file is read, with the option and the value named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvan::profile {
namespace {

struct ProgramOutcome {
  int status = -1;
  std::string out, err;
};

ProgramOutcome run_program_line(const std::string& program, const std::string& args) {
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / (program + "_cli_" + std::to_string(::getpid()));
  const std::string bin = ORVAN_BINARY_DIR "/bin/" + program;
  const int st = std::system((bin + " " + args + " 2>" + base.string() + ".err >" + base.string() + ".out").c_str());
  ProgramOutcome o;
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  auto slurp = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  o.out = slurp(base.string() + ".out");
  o.err = slurp(base.string() + ".err");
  std::filesystem::remove(base.string() + ".out");
  std::filesystem::remove(base.string() + ".err");
  return o;
}

ProgramOutcome run_profsearch_line(const std::string& args) { return run_program_line("profsearch", args); }

TEST(ProfsearchProgram, RefusesValuesNoSearchCanUse) {
  struct Case {
    std::string option, value, named;
  };
  const Case cases[] = {
      {"-Z", "-5", "search space"},  {"-Z", "0", "search space"},      {"-Z", "nan", "search space"},
      {"-Z", "inf", "search space"}, {"--domZ", "-1", "search space"}, {"-E", "NaN", "E-value"},
      {"-E", "-1", "E-value"},       {"-E", "0", "E-value"},           {"--incE", "nan", "E-value"},
      {"--domE", "-0.5", "E-value"}, {"--incdomE", "x", "E-value"},    {"--F1", "1.5", "P-value"},
      {"--F2", "-0.1", "P-value"},   {"--F3", "nan", "P-value"},
  };
  for (const auto& c : cases) {
    const ProgramOutcome o = run_profsearch_line(c.option + " " + c.value + " no_such.hmm no_such.fa");
    EXPECT_EQ(o.status, 2) << c.option << " " << c.value << ": " << o.err;
    EXPECT_NE(o.err.find(c.option), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("'" + c.value + "'"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
  }
  // Sound values pass the command line; the run then fails on the missing library.
  for (const std::string ok : {"-Z 1000", "-E 1e-5", "--domZ 2.5", "--F1 1", "--incE inf"}) {
    const ProgramOutcome o = run_profsearch_line(ok + " no_such.hmm no_such.fa");
    EXPECT_EQ(o.status, 1) << ok << ": " << o.err;
    EXPECT_EQ(o.err.rfind("Error: ", 0), 0u) << ok << ": " << o.err;
  }
}

// Whole numbers are decimal words of their width and reals decimal numbers: a negative width or
// thread count no longer wraps to the largest unsigned value, and neither a hexadecimal form
// nor a blank before the digits passes; plain decimals, a leading "+" and a signed seed do.
TEST(ProfsearchProgram, NumbersAreDecimalWords) {
  struct Case {
    std::string option, value, named;
  };
  const Case refused[] = {
      {"--textw", "-1", "line width"},      {"--textw", "0x10", "line width"},   {"--textw", "", "line width"},
      {"--cpu", "-1", "thread count"},      {"--cpu", "1e3", "thread count"},    {"--cpu", "010x", "thread count"},
      {"--seed", "4294967296", "seed"},     {"--seed", "0x2a", "seed"},          {"-E", "0x1p-3", "E-value"},
      {"-Z", "' 100'", "search space"},     {"--F2", "0x0.1", "P-value"},
  };
  for (const auto& c : refused) {
    const ProgramOutcome o = run_profsearch_line(c.option + "=" + c.value + " no_such.hmm no_such.fa");
    EXPECT_EQ(o.status, 2) << c.option << " " << c.value << ": " << o.err;
    EXPECT_NE(o.err.find(c.option), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
  }
  for (const std::string ok : {"--textw 0", "--textw +80", "--cpu 2", "--seed -5", "--seed 007", "-E 1E-5",
                               "-Z +3.5e2", "--incE INF"}) {
    const ProgramOutcome o = run_profsearch_line(ok + " no_such.hmm no_such.fa");
    EXPECT_EQ(o.status, 1) << ok << ": " << o.err;
    EXPECT_EQ(o.err.rfind("Error: ", 0), 0u) << ok << ": " << o.err;
  }
}

// The search and press programs print the package version their banners carry.
TEST(ProfsearchProgram, VersionOfBothPrograms) {
  for (const std::string program : {"profsearch", "profpress"}) {
    const ProgramOutcome o = run_program_line(program, "--version");
    EXPECT_EQ(o.status, 0) << program;
    EXPECT_EQ(o.out, program + " 3.4\n");
    EXPECT_EQ(o.err, "");
  }
}

// The help of both programs opens with what the program does, and the press program's force
// switch says what it replaces, in the programs' own words.
TEST(ProfsearchProgram, HelpSaysWhatEachProgramDoes) {
  struct Case {
    std::string program, about, line;
  };
  const Case cases[] = {
      {"profsearch", "profsearch: scores every profile of a library against each target sequence\n",
       "FASTA target sequences"},
      {"profpress", "profpress: presses a text profile library into the four files a profile scan reads\n",
       "replace the pressed files already there"},
  };
  for (const Case& c : cases) {
    const ProgramOutcome o = run_program_line(c.program, "--help");
    EXPECT_EQ(o.status, 0) << c.program << ": " << o.err;
    EXPECT_EQ(o.out.rfind(c.about, 0), 0u) << o.out;
    EXPECT_NE(o.out.find(c.line), std::string::npos) << o.out;
  }
}

// An option the program does not have is named, before the missing libraries are asked for.
TEST(ProfsearchProgram, NamesAnUnknownOptionFirst) {
  for (const std::string word : {"--bogus", "-V"}) {
    const ProgramOutcome o = run_profsearch_line(word);
    EXPECT_EQ(o.status, 2) << word;
    EXPECT_EQ(o.err.rfind("The following argument was not expected: " + word + "\n", 0), 0u) << o.err;
  }
  const ProgramOutcome o = run_profsearch_line("");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err.rfind("hmmfile is required\n", 0), 0u) << o.err;
}

// The filter dump is switched on by a variable that is present and valid text, an empty value
// included; a value that is not valid text counts as not set.
TEST(ProfsearchProgram, FilterDumpNeedsValidText) {
  const std::string lib = ORVAN_SOURCE_DIR "/tools/markerhunt/tests/data/db/AMR.LIB";
  const std::string fasta = ORVAN_SOURCE_DIR "/tools/markerhunt/tests/data/db/AMRProt.fa";
  struct Case {
    const char* value;
    bool dumps;
  };
  for (const Case c : {Case{"''", true}, Case{"yes", true}, Case{"$'\\xff'", false}}) {
    const std::string cmd = std::string("PROFENG_DUMP_FILT=") + c.value + " " +
                            ORVAN_BINARY_DIR "/bin/profsearch -o NUL " + lib + " " + fasta + " 2>&1 >/dev/null";
    std::FILE* p = ::popen(("bash -c \"" + cmd + "\"").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string err;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) err.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << c.value;
    EXPECT_EQ(err.find("#FILT ") != std::string::npos, c.dumps) << c.value << ": " << err.substr(0, 300);
  }
}

}  // namespace
}  // namespace orvan::profile
