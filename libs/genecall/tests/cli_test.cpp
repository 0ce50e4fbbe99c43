// The genecall command line and the program around it.
#include "orvan/genecall/cli.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "helpers.hpp"
#include "orvan/base/cli.hpp"
#include "orvan/base/scoped_env.hpp"
#include "orvan/base/thread_pool.hpp"

namespace orvan::genecall {
namespace {

Args parse(std::vector<const char*> argv) {
  argv.insert(argv.begin(), "genecall");
  return from_arg_matches(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, Defaults) {
  const Args a = parse({});
  EXPECT_FALSE(a.input);
  EXPECT_FALSE(a.output);
  EXPECT_EQ(a.output_format, "gbk");
  EXPECT_EQ(a.trans_table, 11);
  EXPECT_EQ(a.mode, "single");
  EXPECT_FALSE(a.closed || a.mask || a.force_nonsd || a.quiet);
}

// The program's worker count comes from the engine's pool variable: a positive count, capped at
// the cores the process may use; anything else leaves one worker.
TEST(CommandLine, ThreadsFromThePoolVariable) {
  const auto cores = static_cast<std::uint32_t>(base::allowed_cores());
  const struct {
    const char* value;
    std::uint32_t threads;
  } cases[] = {
      {nullptr, 1},      {"", 1}, {"0", 1}, {"-3", 1}, {"2x", 1}, {"1", 1}, {"2", std::min<std::uint32_t>(2, cores)},
      {"100000", cores},
  };
  for (const auto& c : cases) {
    const base::ScopedEnv env(base::kPoolThreadsVariable, c.value);
    EXPECT_EQ(parse({}).threads, c.threads) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(parse({"-p", "meta", "-q"}).threads, c.threads) << (c.value ? c.value : "(unset)");
  }
}

TEST(CommandLine, EveryOption) {
  const Args a = parse({"-i",    "in.fa", "-o",  "out", "-a", "p.faa", "-d", "n.fna", "-s", "st", "-t",
                        "m.trn", "-f",    "gca", "-g",  "4",  "-p",    "m",  "-c",    "-m", "-n", "-q"});
  EXPECT_EQ(a.input->string(), "in.fa");
  EXPECT_EQ(a.output->string(), "out");
  EXPECT_EQ(a.aa_file->string(), "p.faa");
  EXPECT_EQ(a.nuc_file->string(), "n.fna");
  EXPECT_EQ(a.start_file->string(), "st");
  EXPECT_EQ(a.train_file->string(), "m.trn");
  EXPECT_EQ(a.output_format, "gca");
  EXPECT_EQ(a.trans_table, 4);
  EXPECT_EQ(a.mode, "m");
  EXPECT_TRUE(a.closed && a.mask && a.force_nonsd && a.quiet);
  EXPECT_EQ(parse({"--mode", "meta", "--trans-table", "7"}).trans_table, 7);  // judged by the run
  EXPECT_EQ(parse({"--mode", "whatever"}).mode, "whatever");
}

TEST(CommandLine, BadIntegersAreRefused) {
  for (const char* bad : {"x", "4.5", "2147483648", "", "0x4", " 4", "4 ", "1-2", "+-4"}) {
    EXPECT_THROW(parse({"-g", bad}), base::cli::ParseError) << bad;
  }
}

// The table is a decimal number: a leading zero is no octal mark, a "+" may stand before it.
TEST(CommandLine, TableNumbersAreDecimal) {
  const std::pair<const char*, int> cases[] = {{"010", 10}, {"011", 11}, {"+4", 4}, {"-7", -7}, {"2147483647", 2147483647}};
  for (const auto& [text, table] : cases) EXPECT_EQ(parse({"-g", text}).trans_table, table) << text;
}

TEST(CommandLine, UpdateChangesOnlyPresentOptions) {
  Args a = Args::for_lib_call();
  a.aa_file = "keep.faa";
  const char* argv[] = {"genecall", "-q", "-f", "sco"};
  a.quiet = false;
  update_from_arg_matches(a, 4, argv);
  EXPECT_EQ(a.output_format, "sco");
  EXPECT_TRUE(a.quiet);
  EXPECT_EQ(a.aa_file->string(), "keep.faa");
  EXPECT_EQ(a.mode, "single");
}

TEST(Program, ExitStatusAndError) {
  const std::string bin = std::string(ORVAN_BINARY_DIR) + "/bin/genecall";
  test::TempDir dir;
  const std::string out = (dir / "out.txt").string();
  EXPECT_EQ(std::system((bin + " -q -g 7 -i /dev/null 2>" + out).c_str()), 1 << 8);
  EXPECT_EQ(test::slurp(out), "Error: Table de traduction invalide : 7\n");
  EXPECT_EQ(std::system((bin + " --version >" + out).c_str()), 0);
  EXPECT_NE(test::slurp(out).find("2.6.3"), std::string::npos);
  // A refused command line ends with the usage status and names the option and the value.
  const std::pair<std::string, std::vector<std::string>> refused[] = {
      {"-g abc", {"--trans-table", "abc"}},
      {"-g 4.5", {"--trans-table", "4.5"}},
      {"-g 2147483648", {"--trans-table", "2147483648"}},
      {"--bogus", {"--bogus"}},
      {"-f", {"-f"}},
  };
  for (const auto& [args, named] : refused) {
    EXPECT_EQ(std::system((bin + " " + args + " 2>" + out).c_str()), 2 << 8) << args;
    const std::string err = test::slurp(out);
    for (const auto& word : named) EXPECT_NE(err.find(word), std::string::npos) << args << ": " << err;
  }
  EXPECT_EQ(std::system((bin + " --help >" + out).c_str()), 0);
  const std::string gff = (dir / "g.gff").string();
  const std::string reference = test::slurp("/usr/share/unicycler-data/sample_data/reference.fasta");
  test::spit(dir / "small.fasta", reference.substr(reference.find(">NC_016823.1")));
  EXPECT_EQ(std::system((bin + " -q -p meta -f gff -i " + (dir / "small.fasta").string() + " >" + gff).c_str()), 0);
  EXPECT_EQ(test::slurp(gff).find("##gff-version  3\n"), 0u);
  // Compressed standard input is read as the file itself would be.
  const std::string zipped = (dir / "g.gz.gff").string();
  EXPECT_EQ(std::system(
                ("gzip -c " + (dir / "small.fasta").string() + " | " + bin + " -q -p meta -f gff >" + zipped).c_str()),
            0);
  EXPECT_EQ(test::slurp(zipped), test::slurp(gff));
}

// A descriptor closed when the program starts (its standard output here) gets the number of the
// program's first file: its name given as an output is refused naming it, never written into the
// other output (the proteins went into genes.gff); the same run with a file named there, or with
// standard output into a pipe, gives the plain run's bytes.
TEST(Program, ADescriptorClosedAtStartIsRefusedNotWrittenIntoAnotherOutput) {
  const std::string bin = std::string(ORVAN_BINARY_DIR) + "/bin/genecall";
  test::TempDir dir;
  const std::string d = dir.path().string() + "/";
  test::spit(dir / "contigs.fa",
             ">c1\n" + test::random_bases(30000, 5) + "\n>c2\n" + test::random_bases(30000, 6) + "\n");
  const std::string run = "cd '" + d + "' && " + bin + " -q -f gff -i contigs.fa ";
  ASSERT_EQ(std::system((run + "-o plain.gff -a plain.faa").c_str()), 0);
  ASSERT_FALSE(test::slurp(dir / "plain.faa").empty());
  EXPECT_NE(std::system((run + "-o genes.gff -a /dev/stdout 2>err.txt >&-").c_str()), 0);
  const std::string err = test::slurp(dir / "err.txt");
  EXPECT_NE(err.find("/dev/stdout"), std::string::npos) << err;
  EXPECT_NE(err.find("not open when the program started"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir / "genes.gff"));
  // With the GFF on the closed standard output and the proteins into /dev/fd/1 alike.
  EXPECT_NE(std::system((run + "-a /dev/fd/1 2>err.txt >&-").c_str()), 0);
  EXPECT_NE(test::slurp(dir / "err.txt").find("/dev/fd/1"), std::string::npos);
  ASSERT_EQ(std::system((run + "-o genes.gff -a proteins.faa >&-").c_str()), 0);
  EXPECT_EQ(test::slurp(dir / "genes.gff"), test::slurp(dir / "plain.gff"));
  EXPECT_EQ(test::slurp(dir / "proteins.faa"), test::slurp(dir / "plain.faa"));
  ASSERT_EQ(std::system((run + "-o piped.gff -a /dev/stdout | cat >piped.faa").c_str()), 0);
  EXPECT_EQ(test::slurp(dir / "piped.faa"), test::slurp(dir / "plain.faa"));
  EXPECT_EQ(test::slurp(dir / "piped.gff"), test::slurp(dir / "plain.gff"));
}

}  // namespace
}  // namespace orvan::genecall
