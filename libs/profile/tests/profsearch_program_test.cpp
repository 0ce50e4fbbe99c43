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
  std::string err;
};

ProgramOutcome run_profsearch_line(const std::string& args) {
  const std::filesystem::path err_file =
      std::filesystem::temp_directory_path() / ("profsearch_cli_" + std::to_string(::getpid()) + ".err");
  const std::string bin = ORVAN_BINARY_DIR "/bin/profsearch";
  const int st = std::system((bin + " " + args + " 2>" + err_file.string() + " >/dev/null").c_str());
  ProgramOutcome o;
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream in(err_file);
  std::stringstream s;
  s << in.rdbuf();
  o.err = s.str();
  std::filesystem::remove(err_file);
  return o;
}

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

// An option the program does not have is named, before the missing libraries are asked for.
TEST(ProfsearchProgram, NamesAnUnknownOptionFirst) {
  for (const std::string word : {"--version", "--bogus"}) {
    const ProgramOutcome o = run_profsearch_line(word);
    EXPECT_EQ(o.status, 2) << word;
    EXPECT_EQ(o.err.rfind("The following argument was not expected: " + word + "\n", 0), 0u) << o.err;
  }
  const ProgramOutcome o = run_profsearch_line("");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err.rfind("hmmfile is required\n", 0), 0u) << o.err;
}

}  // namespace
}  // namespace orvan::profile
