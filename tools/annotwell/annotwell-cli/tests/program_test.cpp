// The annotwell program: its option table, exit statuses and error reports, and whole runs with
// stand-ins for the outside programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>

#include "../../annotwell-core/tests/helpers.hpp"
#include "orvan/annotwell/cli.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::annotwell {
namespace {

std::optional<Cli> parse(std::vector<std::string> words, int* status = nullptr) {
  words.insert(words.begin(), "annotwell");
  std::vector<const char*> argv;
  for (auto& w : words) argv.push_back(w.c_str());
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  auto outcome = parse_command_line(static_cast<int>(argv.size()), argv.data());
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  if (status) *status = outcome.status;
  return outcome.cli;
}

std::string run_help() {
  const char* argv[] = {"annotwell", "--help"};
  testing::internal::CaptureStdout();
  parse_command_line(2, argv);
  return testing::internal::GetCapturedStdout();
}

TEST(CommandLine, Defaults) {
  auto c = parse({"in.fa"});
  ASSERT_TRUE(c);
  EXPECT_EQ(c->outdir, "annotwell_out");
  EXPECT_EQ(c->prefix, "ANNOTWELL");
  EXPECT_EQ(c->locustag, "ANNOTWELL");
  EXPECT_EQ(c->genus, "Genus");
  EXPECT_EQ(c->species, "species");
  EXPECT_EQ(c->strain, "strain");
  EXPECT_EQ(c->centre, "");
  EXPECT_EQ(c->kingdom, Kingdom::Bacteria);
  EXPECT_EQ(c->gcode, 0);
  EXPECT_EQ(c->increment, 1u);
  EXPECT_EQ(c->mincontiglen, 1u);
  EXPECT_EQ(c->coverage, 80u);
  EXPECT_EQ(c->cpus, 1u);
  EXPECT_EQ(c->accver, 1u);
  EXPECT_EQ(c->evalue, 1e-9);
  EXPECT_EQ(c->minced_bin, "minced");
  EXPECT_EQ(c->profscan_bin, "profprobe");
  EXPECT_FALSE(c->force || c->rfam || c->notrna || c->debug || c->plasmid || c->gram || c->dbdir);
}

TEST(CommandLine, ValuesAndRefusals) {
  EXPECT_EQ(parse({"--kingdom", "VIR", "x"})->kingdom, Kingdom::Viruses);
  EXPECT_EQ(parse({"--kingdom", "Mito", "x"})->kingdom, Kingdom::Mitochondria);
  EXPECT_EQ(parse({"--kingdom", "BACTERIA", "x"})->kingdom, Kingdom::Bacteria);
  for (auto [word, gram] : std::vector<std::pair<std::string, Gram>>{{"+", Gram::Positive},
                                                                     {"gram+", Gram::Positive},
                                                                     {"POSITIVE", Gram::Positive},
                                                                     {"p", Gram::Positive},
                                                                     {"-", Gram::Negative},
                                                                     {"neg", Gram::Negative},
                                                                     {"NEG", Gram::Negative},
                                                                     {"n", Gram::Negative},
                                                                     {"+-", Gram::Positive}}) {
    EXPECT_EQ(parse({"--gram=" + word, "x"})->gram, gram) << word;
  }
  EXPECT_EQ(parse({"--gcode", "11", "x"})->gcode, 11);
  EXPECT_EQ(parse({"--cpus", "+4", "x"})->cpus, 4u);
  EXPECT_EQ(parse({"--cpus", "0", "x"})->cpus, 0u);
  EXPECT_EQ(parse({"--evalue", "1e-5", "x"})->evalue, 1e-5);
  EXPECT_EQ(parse({"--evalue", "0", "x"})->evalue, 0.0);
  EXPECT_EQ(parse({"--coverage", "100", "x"})->coverage, 100u);
  int status = -1;
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{{"--gcode", "256", "x"},
                                                                            {"--gcode", "-1", "x"},
                                                                            {"--cpus", "-1", "x"},
                                                                            {"--kingdom", "bact", "x"},
                                                                            {"--gram", "X", "x"},
                                                                            {"--nosuch", "x"},
                                                                            {},
                                                                            {"--prefix", "a", "--prefix", "b", "x"},
                                                                            {"--increment", "4294967296", "x"},
                                                                            {"--evalue", "-1", "x"},
                                                                            {"--evalue", "nan", "x"},
                                                                            {"--evalue", "inf", "x"},
                                                                            {"--coverage", "200", "x"},
                                                                            {"--coverage", "101", "x"},
                                                                            {"--prefix", "../up", "x"},
                                                                            {"--prefix", "", "x"},
                                                                            {"--force", "--force", "x"},
                                                                            {"--debug", "x", "--debug"},
                                                                            {"--nosuch"}}) {
    EXPECT_FALSE(parse(bad, &status));
    EXPECT_EQ(status, 2);
  }
  EXPECT_THROW(parse_kingdom("bact"), std::invalid_argument);
  try {
    parse_kingdom("BACT");
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "unknown kingdom: bact");
  }
  try {
    parse_gram("X");
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "unknown gram: X");
  }
  EXPECT_FALSE(parse({"--help"}, &status));
  EXPECT_EQ(status, 0);
  // The help's usage line shows the positional by its value name.
  const auto help = run_help();
  EXPECT_NE(help.find("\nUsage: annotwell [OPTIONS] INPUT\n"), std::string::npos) << help;
  EXPECT_FALSE(parse({"--version"}, &status));
  EXPECT_EQ(status, 0);
}

// The refusal names the unknown option, and only it: not the input after it, nor a missing
// input when the option came alone.
TEST(CommandLine, UnknownOptionNamed) {
  struct Case {
    std::vector<std::string> words;
    std::string first_line;
  };
  for (const Case& c :
       std::vector<Case>{{{"--nosuch", "in.fa"}, "error: unknown option --nosuch\n"},
                         {{"--nosuch", "3", "in.fa"}, "error: unknown option --nosuch\n"},
                         {{"--nosuch"}, "error: unknown option --nosuch\n"},
                         {{"--versio"}, "error: unknown option --versio\n"},
                         {{"in.fa", "extra"}, "error: The following argument was not expected: extra\n"},
                         {{}, "error: INPUT is required\n"}}) {
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "annotwell");
    std::vector<const char*> argv;
    for (auto& w : words) argv.push_back(w.c_str());
    testing::internal::CaptureStderr();
    auto outcome = parse_command_line(static_cast<int>(argv.size()), argv.data());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.first_line) << words[1];
  }
}

// A switch takes no value, in any spelling: every switch the help lists (the parser's help and
// version among them) given "=" and a value is refused with status 2, naming the switch, as
// "--force=true" and "--force=false" were taken as given and as absent. An option word in the
// place of an option's value is that option, so the value is missing: every option of the help
// that takes a value, followed by a switch or by another such option. A value that merely begins
// with '-' stays a value, as one glued on with '='.
TEST(CommandLine, SwitchesTakeNoValueAndOptionWordsAreNoValues) {
  std::vector<std::string> switches, valued;
  std::istringstream help(run_help());
  for (std::string line; std::getline(help, line);) {
    static const std::regex option_line(R"(^  (?:-\w,)?(--[a-z0-9-]+)(?:( [A-Z_0-9]+)(?:[= ].*)?|(?:\s{2,}.*)?)$)");
    std::smatch m;
    if (!std::regex_match(line, m, option_line)) continue;
    (m[2].matched ? valued : switches).push_back(m[1]);
  }
  // The table's 15 switches and 32 options with a value, and the parser's two.
  ASSERT_EQ(switches.size(), 17u);
  ASSERT_EQ(valued.size(), 32u);
  const auto refusal = [](std::vector<std::string> words) {
    words.insert(words.begin(), "annotwell");
    std::vector<const char*> argv;
    for (auto& w : words) argv.push_back(w.c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto outcome = parse_command_line(static_cast<int>(argv.size()), argv.data());
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    return std::pair{outcome.status, err.substr(0, err.find('\n'))};
  };
  for (const auto& sw : switches) {
    for (const char* value : {"true", "false", "1", "yes", ""}) {
      EXPECT_EQ(refusal({sw + "=" + value, "in.fa"}),
                std::pair(2, "error: unexpected value '" + std::string(value) + "' for '" + sw +
                                 "' found; no more were expected"));
    }
  }
  for (const auto& option : valued) {
    for (const std::string& next : {switches.front(), std::string("--force"), std::string("--cpus=2"), valued.back()}) {
      const auto [status, first] = refusal({option, next, "in.fa"});
      EXPECT_EQ(status, 2) << option << " " << next;
      EXPECT_TRUE(first.starts_with("error: a value is required for '" + option + " <")) << first;
    }
  }
  // The valid twins.
  int status = -1;
  EXPECT_TRUE(parse({"--force", "in.fa"}, &status).value().force);
  EXPECT_EQ(parse({"--locustag", "-x", "in.fa"})->locustag, "-x");
  EXPECT_EQ(parse({"--outdir=--force", "in.fa"})->outdir, "--force");
  const auto twin = parse({"--outdir", "out", "--debug", "in.fa"});
  ASSERT_TRUE(twin);
  EXPECT_EQ(twin->outdir, "out");
  EXPECT_TRUE(twin->debug);
}

struct Run {
  int status;
  std::string err;
};

Run annotwell(const std::string& arguments, const std::string& shell_prefix = "") {
  const std::string command = shell_prefix + ORVAN_BINARY_DIR + "/bin/annotwell " + arguments + " 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Program, ErrorReportsAndStatuses) {
  test::Scratch s;
  test::write(s / "dup.fa", ">a|b\nACGT\n>a_b\nACGT\n");
  auto r = annotwell("--outdir " + (s / "o1").string() + " " + (s / "dup.fa").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("Error: duplicate sequence id: a_b\n")) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(s / "o1"));  // nothing written before the contigs were checked
  r = annotwell("--outdir " + (s / "o1").string() + " " + (s / "dup.fa").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("Error: preparing output directory\n\nCaused by:\n    Output directory exists: " +
                              (s / "o1").string() + " (use --force)\n"))
      << r.err;
  r = annotwell("--outdir " + (s / "o2").string() + " " + (s / "absent.fa").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: io: No such file or directory"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n\nCaused by:\n    No such file or directory"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(s / "o2/ANNOTWELL.fna"));
  // A compressed genome is named as such, with its file.
  std::string packed;
  base::gzip_member(">c1\nACGT\n", 6, packed);
  test::write(s / "genome.fa.gz", packed);
  r = annotwell("--outdir " + (s / "o3").string() + " " + (s / "genome.fa.gz").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: io: " + (s / "genome.fa.gz").string() +
                       " is gzip-compressed: annotwell reads uncompressed FASTA (decompress it first)\n"),
            std::string::npos)
      << r.err;
  r = annotwell("--gcode 256 x");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Usage: annotwell"), std::string::npos);
  r = annotwell("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("--minced-bin"), std::string::npos);
}

// A genetic code of 0 is the kingdom's: 5 for mitochondria, 11 for the others; any other code
// is kept. The code is logged before the input is read.
TEST(Program, GeneticCodeOfTheKingdom) {
  test::Scratch s;
  struct Case {
    const char* kingdom;
    const char* gcode;
    const char* logged;
  };
  int n = 0;
  for (const Case& c : std::vector<Case>{
           {"Mitochondria", "0", "5"}, {"Viruses", "0", "11"}, {"Bacteria", "0", "11"}, {"Mitochondria", "4", "4"}}) {
    const auto r = annotwell("--kingdom " + std::string(c.kingdom) + " --gcode " + c.gcode + " --outdir " +
                             (s / ("o" + std::to_string(n++))).string() + " " + (s / "absent.fa").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("] Using genetic code table " + std::string(c.logged) + ".\n"), std::string::npos)
        << c.kingdom << " " << c.gcode << "\n"
        << r.err;
  }
}

// Through the program: "--force=true" over an earlier output folder and "--outdir --force" are
// refused before anything is made or replaced.
TEST(Program, SwitchValueAndOptionWordAsValueRefused) {
  test::Scratch s;
  test::write(s / "in.fa", ">c1\nACGT\n");
  test::write(s / "o/mine.txt", "keep");
  auto r = annotwell("--force=true --outdir " + (s / "o").string() + " " + (s / "in.fa").string());
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(r.err.starts_with("error: unexpected value 'true' for '--force' found; no more were expected\n"))
      << r.err;
  EXPECT_EQ(test::read(s / "o/mine.txt"), "keep");
  r = annotwell("--outdir --force " + (s / "in.fa").string(), "cd " + s.path().string() + " && ");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(r.err.starts_with("error: a value is required for '--outdir <OUTDIR>' but none was supplied\n")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(s / "--force"));
  EXPECT_FALSE(std::filesystem::exists(s / "annotwell_out"));
}

// The built program's help tells the two options about an outside protein search program in the
// program's own words, each on its option's line.
TEST(Program, HelpTellsTheOutsideSearchOptions) {
  struct Case {
    std::string option, text;
  };
  const Case cases[] = {
      {"--lsearchp-c",
       "Contre-épreuve : lance en processus enfant le programme extérieur de recherche protéique donné ici "
       "(l'implémentation C) au lieu de la bibliothèque de recherche liée"},
      {"--lsearch-long-opts",
       "Utilise les conventions d'arguments à double tiret de la ligne de commande de la bibliothèque de recherche "
       "liée (--query, --db) au lieu des conventions à tiret simple du programme extérieur (-query, -db)"},
  };
  const auto r = annotwell("--help");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const Case& c : cases) {
    const std::size_t at = r.err.find("  " + c.option + " ");
    ASSERT_NE(at, std::string::npos) << c.option << "\n" << r.err;
    const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_NE(line.find(c.text), std::string::npos) << line;
  }
}

// No output lands on an input: not when the input is named like an output, nor when an output
// name is a link to it; the input stays whole and nothing is written.
TEST(Program, OutputsNeverOverwriteTheInput) {
  test::Scratch s;
  const std::string genome = ">c1\n" + std::string(2000, 'A') + "\n";
  test::write(s / "d/p.gff", genome);
  auto r = annotwell("--force --outdir " + (s / "d").string() + " --prefix p " + (s / "d/p.gff").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: preparing output directory\n\nCaused by:\n    the output " + (s / "d/p.gff").string() +
                       " is the input"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(test::read(s / "d/p.gff"), genome);
  test::write(s / "in.fa", genome);
  std::filesystem::create_directories(s / "e");
  std::filesystem::create_symlink(s / "in.fa", s / "e/p.fna");
  r = annotwell("--force --outdir " + (s / "e").string() + " --prefix p " + (s / "in.fa").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the output " + (s / "e/p.fna").string() + " is the input"), std::string::npos) << r.err;
  EXPECT_EQ(test::read(s / "in.fa"), genome);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s / "e"), {}), 1);
  // Trusted proteins are inputs too.
  test::write(s / "f/p.faa", ">x\nMKV\n");
  r = annotwell("--force --outdir " + (s / "f").string() + " --prefix p --proteins " + (s / "f/p.faa").string() + " " +
                (s / "in.fa").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the output " + (s / "f/p.faa").string() + " is the input"), std::string::npos) << r.err;
  // So are the trusted profiles' pressed files, which the search reads in their place.
  test::write(s / "h/my.hmm.p3m", "pressed");
  std::filesystem::create_directories(s / "g");
  std::filesystem::create_symlink(s / "h/my.hmm.p3m", s / "g/p.gff");
  r = annotwell("--force --outdir " + (s / "g").string() + " --prefix p --hmms " + (s / "h/my.hmm").string() + " " +
                (s / "in.fa").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the output " + (s / "g/p.gff").string() + " is the input"), std::string::npos) << r.err;
  EXPECT_EQ(test::read(s / "h/my.hmm.p3m"), "pressed");
}

// An endless input is refused once it outgrows what the run may hold, as the loading's error:
// here a FIFO fed without end. A device, which may never end, is refused before it is read.
TEST(Program, EndlessInputIsAnError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit and the address sanitizer do not mix";
#endif
  test::Scratch s;
  const auto fifo = s / "endless.fa";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The limit bounds the run's reading to a quarter of it. The writer is bounded in time (a run
  // that never opened the FIFO would leave it waiting) and keeps off the run's output; so is the
  // run (one that opened the FIFO again would wait for a writer for ever).
  auto r = annotwell("--outdir " + (s / "o").string() + " " + fifo.string(),
                     "ulimit -v 1000000; (timeout 60 sh -c 'cat /dev/zero > " + fifo.string() +
                         "') >/dev/null 2>&1 & timeout -k 5 60 ");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("input is larger than this run can hold"), std::string::npos) << r.err;
  // Bounded in time: a run that read the device would never end.
  r = annotwell("--outdir " + (s / "o2").string() + " /dev/zero", "timeout -k 5 10 ");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Error: io: a character device, not a file (a device may never end): /dev/zero\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(s / "o2" / "ANNOTWELL.fna"));
}

// A run ended by SIGTERM or SIGHUP while a similarity stage searches leaves nothing of its own in
// the output folder: not the stages' query and result files, nor the contigs file of an
// annotation never written, nor the lock.
TEST(Program, ASignalTakesTheRunsFilesWithIt) {
  test::Scratch s;
  const std::string reference = "/usr/share/unicycler-data/sample_data/reference.fasta";
  if (!std::filesystem::exists(reference)) GTEST_SKIP() << "no demo reference";
  // Two similarity stages; the outside search stands in for both (their databases are only
  // looked for): the first finds nothing, the second says it runs and waits.
  for (const char* f : {"db/kingdom/Bacteria/IS", "db/kingdom/Bacteria/AMR"}) test::write(s / f, "");
  const auto waiting = s / "waiting";
  const auto search = test::script(s / "bin/search",
                                   "for a; do case $prev in -out) out=$a;; -db) db=$a;; esac; prev=$a; done\n"
                                   ": > \"$out\"\n"
                                   "case $db in *AMR) : > " +
                                       waiting.string() + "; exec sleep 60;; esac\n");
  for (int sig : {SIGTERM, SIGHUP}) {
    const auto out = s / ("out-" + std::to_string(sig));
    std::filesystem::remove(waiting);
    const std::vector<std::string> words = {std::string(ORVAN_BINARY_DIR) + "/bin/annotwell",
                                            "--outdir",
                                            out.string(),
                                            "--prefix",
                                            "p",
                                            "--cpus",
                                            "1",
                                            "--norrna",
                                            "--nocrispr",
                                            "--notbl2asn",
                                            "--dbdir",
                                            (s / "db").string(),
                                            "--lsearchp-c",
                                            search.string(),
                                            reference};
    std::vector<char*> argv;
    for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // As a run started by the engine: the signal's default disposition, the log aside.
      ::signal(sig, SIG_DFL);
      const int log = ::open((s / ("log-" + std::to_string(sig))).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (log < 0 || ::dup2(log, 2) < 0) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    for (int i = 0; i < 1200 && !std::filesystem::exists(waiting); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(std::filesystem::exists(waiting)) << test::read(s / ("log-" + std::to_string(sig)));
    EXPECT_TRUE(std::filesystem::exists(out / "p.AMR.tmp.faa"));
    EXPECT_TRUE(std::filesystem::exists(out / "p.fna"));
    EXPECT_FALSE(std::filesystem::exists(out / "p.IS.tmp.faa"));
    ASSERT_EQ(::kill(child, sig), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(out)) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << sig << ": " << left.front();
  }
}

// A blank, a tab and a CR inside sequence lines (a contig file edited by hand): the contigs file
// and every feature's place are those of the file without them, not one base off per byte.
TEST(Program, BlanksInsideSequenceLinesShiftNoFeature) {
  test::Scratch s;
  const std::string reference = "/usr/share/unicycler-data/sample_data/reference.fasta";
  if (!std::filesystem::exists(reference)) GTEST_SKIP() << "no demo reference";
  const std::string text = test::read(reference);
  std::string bases;
  for (std::size_t at = text.find('\n') + 1; at < text.size() && text[at] != '>' && bases.size() < 30000; ++at)
    if (text[at] != '\n') bases += text[at];
  ASSERT_EQ(bases.size(), 30000u);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bases.size(); at += 60) lines.push_back(bases.substr(at, 60));
  const auto fasta = [&](const std::vector<std::string>& l) {
    std::string out = ">c1 a contig\n";
    for (const auto& x : l) out += x + "\n";
    return out;
  };
  test::write(s / "clean.fa", fasta(lines));
  lines[10].insert(30, " ");
  lines[200].insert(12, "\t");
  lines[400].insert(45, "\r");
  test::write(s / "blanks.fa", fasta(lines));
  const std::string options = " --prefix S --cpus 1 --norrna --notrna --nocrispr --notbl2asn --noanno ";
  for (const char* name : {"clean", "blanks"}) {
    const auto r = annotwell("--outdir " + (s / name).string() + options + (s / (std::string(name) + ".fa")).string());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::string fna = test::read(s / "blanks" / "S.fna");
  EXPECT_EQ(std::count_if(fna.begin() + fna.find('\n'), fna.end(), [](char c) { return c >= 'A' && c <= 'Z'; }), 30000);
  for (const char* file : {"S.fna", "S.gff", "S.tsv", "S.faa", "S.ffn"}) {
    const std::string clean = test::read(s / "clean" / file);
    EXPECT_NE(clean.find('\n'), std::string::npos) << file;
    EXPECT_EQ(test::read(s / "blanks" / file), clean) << file;
  }
  EXPECT_NE(test::read(s / "clean" / "S.gff").find("\tCDS\t"), std::string::npos);
}

TEST(Program, WholeRunWithStandIns) {
  test::Scratch s;
  // A genome long enough for single-genome training: the demo reference's first contig.
  const std::string reference = "/usr/share/unicycler-data/sample_data/reference.fasta";
  if (!std::filesystem::exists(reference)) GTEST_SKIP() << "no demo reference";
  auto minced = test::script(
      s / "bin/minced", "printf 'NC_016834.1\\tminced:0.4\\trepeat_region\\t100\\t400\\t4\\t.\\t.\\tID=CRISPR1\\n'\n");
  auto tbl2asn =
      test::script(s / "bin/tbl2asn",
                   "echo \"$@\" > " + (s / "tbl2asn.args").string() +
                       "\nfor a; do case $prev in -i) fsa=$a;; esac; prev=$a; done\n"
                       "base=${fsa%.fsa}\necho 'LOCUS x COORDINATES: profile' > $base.gbf\necho sqn > $base.sqn\n");
  const auto out = s / "out";
  auto r =
      annotwell("--outdir " + out.string() + " --prefix S --locustag ARG --cpus 2 --norrna --addgenes --minced-bin " +
                minced.string() + " --tbl2asn-bin " + tbl2asn.string() + " --signalp-bin " + (s / "bin/none").string() +
                " " + reference);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Found 1 CRISPRs"), std::string::npos);
  EXPECT_NE(r.err.find("signalp not found, skipping signal peptide search."), std::string::npos);
  EXPECT_NE(r.err.find("Disabling rRNA search: --kingdom=Bacteria or --norrna=true"), std::string::npos);
  for (const char* ext : {"fna", "fsa", "gff", "tbl", "faa", "ffn", "tsv", "txt", "gbk", "sqn"}) {
    EXPECT_NE(r.err.find("  " + (out / (std::string("S.") + ext)).string() + "\n"), std::string::npos) << ext;
  }
  EXPECT_EQ(test::read(out / "S.gbk"), "LOCUS x COORDINATES:profile\n");
  EXPECT_NE(r.err.find("Annotation finished successfully."), std::string::npos);
  const std::string gff = test::read(out / "S.gff");
  EXPECT_NE(
      gff.find("\trepeat_region\t100\t400\t.\t.\t.\tnote=CRISPR with 4 repeat units;rpt_family=CRISPR;rpt_type=direct"),
      std::string::npos);
  EXPECT_NE(gff.find("ID=ARG_00001_gene;locus_tag=ARG_00001"), std::string::npos);
  // Trusted proteins: their database is built in the output folder and names the CDS it holds.
  // A first word holding bars names its protein whole, and the EC number is the title's own.
  const std::string faa = test::read(out / "S.faa");
  const auto protein = [&](std::size_t k) {
    std::size_t at = 0;
    for (std::size_t i = 0; i <= k; ++i) at = faa.find('>', at) + 1;
    std::string p = faa.substr(faa.find('\n', at) + 1);
    p = p.substr(0, p.find('>'));
    p.erase(std::remove(p.begin(), p.end(), '\n'), p.end());
    return p;
  };
  test::write(s / "known.faa", ">KNOWN1 ~~~kn1~~~known protein one\n" + protein(0) +
                                   "\n>sp|P0A7B8|KN2_ECOLI 1.1.1.1~~~kn2~~~known protein two\n" + protein(1) + "\n");
  std::filesystem::create_directories(s / "emptydb");
  r = annotwell("--force --outdir " + out.string() +
                " --prefix S --locustag ARG --nocrispr --notbl2asn --norrna --dbdir " + (s / "emptydb").string() +
                " --proteins " + (s / "known.faa").string() + " " + reference);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(test::read(out / "S.gff")
                .find("gene=kn1;inference=ab initio prediction:GeneCall:002006,similar to AA "
                      "sequence:known.faa:KNOWN1;locus_tag=ARG_00001;product=known protein one"),
            std::string::npos)
      << r.err;
  EXPECT_NE(test::read(out / "S.gff")
                .find("eC_number=1.1.1.1;Name=kn2;gene=kn2;inference=ab initio prediction:GeneCall:002006,similar to "
                      "AA sequence:known.faa:sp|P0A7B8|KN2_ECOLI;locus_tag=ARG_00002;product=known protein two"),
            std::string::npos)
      << test::read(out / "S.gff");
  // Reused with --force: a file of an earlier run stays and is listed. A CRISPR finder that fails
  // is a warning, and the run goes on.
  test::write(out / "S.extra", "x");
  auto broken = test::script(s / "bin/broken-minced", "echo 'no java' >&2\nexit 1\n");
  r = annotwell("--force --outdir " + out.string() + " --prefix S --minced-bin " + broken.string() +
                " --notbl2asn --norrna --dbdir " + (s / "emptydb").string() + " " + reference);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(" WARN  annotwell] minced skipped: external tool minced failed: no java\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(test::read(out / "S.gff").find("repeat_region"), std::string::npos);
  EXPECT_NE(r.err.find("Annotation cascade: 0 databases"), std::string::npos);
  EXPECT_NE(r.err.find("No annotation databases \u2014 all CDS will be labelled hypothetical."), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(out / "S.extra"));
  EXPECT_NE(r.err.find("Skipping Genbank/Sequin generation as requested (--notbl2asn)."), std::string::npos);
  EXPECT_NE(r.err.find("  " + (out / "S.gbk").string() + "\n"), std::string::npos);
}

}  // namespace
}  // namespace orvan::annotwell
