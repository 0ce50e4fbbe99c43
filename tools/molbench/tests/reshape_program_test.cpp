// The reshaping commands run as users run them: command lines, standard input with its temporary
// copy in the working folder, and round trips on the demo reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "../src/cli.hpp"
#include "entry_run.hpp"
#include "program_run.hpp"

namespace fs = std::filesystem;

namespace {

using orvan::molbench::testing::kProgram;
using orvan::molbench::testing::read_file;
const char* const kReads = "/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz";

class Reshape : public orvan::molbench::testing::ProgramFolder {
 protected:
  using Result = orvan::molbench::testing::ProgramResult;
  Reshape() : ProgramFolder("molbench_reshape_") {}
  Result run_inline(std::vector<std::string> args) { return orvan::molbench::testing::run_entry(dir_, args); }
};

TEST_F(Reshape, CommandLinesAndMessages) {
  const std::string in = write("in.fa", ">b\nCC\n>a\nGGG\n>c\nA\n").string();
  const std::string gone = (dir_ / "gone.txt").string();
  const std::string dup = write("dup.fa", ">A\nAAA\n>B\nG\n>A\nCCC\n").string();
  const std::string crlf_fq = write("crlf.fq", "\r\n@a\r\nAC\r\n+\r\nII\r\n").string();
  const std::string lf_fq = write("lf.fq", "\n@a\nAC\n+\nII\n").string();
  const std::string over_at_end = write("end.fq", "@r0\nAC\n+\nII\n@r1\nAC\n+\nIII\n").string();
  const std::string over_before_header = write("mid.fq", "@r1\nAC\n+\nIII\n@r2\nA\n+\nI\n").string();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  };
  const Case cases[] = {
      {{"sort", in}, 0, ">a\nGGG\n>b\nCC\n>c\nA\n", ""},
      {{"sort", "-l", "-r", in}, 0, ">a\nGGG\n>b\nCC\n>c\nA\n", ""},
      {{"sort", "-k", in}, 255, "", "flag -k (--keep-temp) must be used with flag -2 (--two-pass)"},
      {{"sample", "-n", "-2", in}, 255, "", "value of -n (--number) and should be greater than 0"},
      {{"sample", "-p", "1", "-s", "-5", in}, 0, ">b\nCC\n>a\nGGG\n>c\nA\n", "3 sequences outputted"},
      {{"sample", in}, 255, "", "one of flags -n (--number) and -p (--proportion) needed"},
      // A FASTQ file with CR LF line ends that begins with an empty line is read as FASTQ, in one
      // pass or two, as one with LF line ends is.
      {{"sample", "-p", "1", crlf_fq}, 0, "@a\nAC\n+\nII\n", "1 sequences outputted"},
      {{"sample", "-n", "1", "-2", crlf_fq}, 0, "@a\nAC\n+\nII\n", "seq number: 1"},
      {{"sample", "-n", "1", lf_fq}, 0, "@a\nAC\n+\nII\n", "1 sequences outputted"},
      {{"shuffle", "-U", in}, 255, "", "flag -U (--update-faidx) must be used with flag -2 (--two-pass)"},
      // Every record is written, but the loaded count is of distinct names.
      {{"shuffle", "-s", "1", dup}, 0, ">A\nAAA\n>B\nG\n>A\nCCC\n", "[INFO]\x1b[0m 2 sequences loaded\n"},
      // A quality longer than its sequence: at the input's end the lengths never meet; before a
      // header line the record is malformed.
      {{"shuffle", over_at_end}, 255, "", "fastx: unequal sequence and quality"},
      {{"shuffle", over_before_header}, 255, "", "fastx: bad fastq format"},
      {{"sort", over_at_end}, 255, "", "fastx: bad fastq format"},
      // A pattern file that is not there is refused as the opener words it.
      {{"mutate", "-p", "1:A", "-f", gone, in},
       255,
       "",
       "[ERRO]\x1b[0m stat " + gone + ": no such file or directory\n"},
      {{"replace", "-p", "a", "-r", "x", "--f-pattern-file", gone, in},
       255,
       "",
       "[ERRO]\x1b[0m stat " + gone + ": no such file or directory\n"},
      {{"mutate", "-p", "-1:T", in}, 0, ">b\nCT\n>a\nGGT\n>c\nT\n", "edit seq: b"},
      // A point is cut at every ':' after its shape is checked: the position is read before the
      // empty base piece of "N::" is refused.
      {{"mutate", "-p", "0::", in}, 255, "", "[ERRO]\x1b[0m position should be non-zero integer\n"},
      {{"mutate", "-p", "99999999999999999999::", in}, 255, "", "[ERRO]\x1b[0m position should be non-zero integer\n"},
      {{"mutate", "-p", "5::", in}, 255, "", "[ERRO]\x1b[0m invalid value of flag -p/--point : 5::\n"},
      // mutate names a backslash that ends its expression a bad escape; replace names it as such.
      {{"mutate", "-p", "1:A", "-r", "-s", "a\\", in},
       255,
       "",
       "[ERRO]\x1b[0m error parsing regexp: invalid escape sequence: `a\\`\n"},
      {{"mutate", "-p", "1:A", "-r", "-I", "-s", "\\", in},
       255,
       "",
       "[ERRO]\x1b[0m error parsing regexp: invalid escape sequence: `(?i)\\`\n"},
      {{"mutate", "-p", "1:A", "-r", "-s", "\\q", in},
       255,
       "",
       "[ERRO]\x1b[0m error parsing regexp: invalid escape sequence: `\\q`\n"},
      {{"replace", "-p", "a\\", "-r", "x", in},
       255,
       "",
       "[ERRO]\x1b[0m error parsing regexp: trailing backslash at end of expression: `a\\`\n"},
      {{"replace", "-p", "^(\\w)", "-r", "x_${1}_{nr}", in}, 0, ">x_b_1\nCC\n>x_a_2\nGGG\n>x_c_3\nA\n", ""},
      {{"replace", "-p", "a", "-r", "x", "--f-pattern", "A{2,}", in},
       0,
       ">b\nCC\n>a\nGGG\n>c\nA\n",
       "possible unquoted comma detected"},
      {{"split", "-s", "0", in}, 255, "", "one of flags should be given: -s/-p/-i/-r"},
      {{"split2", in, in, "-p", "2"}, 255, "", "no more than one file allowed"},
      // Refused by the option parser, which writes its message on both streams.
      {{"split", "-p", "-1", in},
       255,
       "invalid argument \"-1\" for \"-p, --by-part\" flag: strconv.ParseInt: parsing \"-1\": invalid syntax\n",
       "invalid argument \"-1\""},
      // The sequence prefix of the two-pass road is an unsigned count over its whole range.
      {{"sort", "-s", "-L", "18446744073709551615", in}, 0, ">c\nA\n>b\nCC\n>a\nGGG\n", ""},
      {{"sort", "-2", "-s", "-L", "+0", in}, 0, ">c\nA\n>b\nCC\n>a\nGGG\n", ""},
      {{"sort", "-L", "-1", in},
       255,
       "invalid argument \"-1\" for \"-L, --seq-prefix-length\" flag: strconv.ParseInt: parsing \"-1\": invalid "
       "syntax\n",
       "invalid argument \"-1\""},
      {{"sort", "-L", "18446744073709551616", in},
       255,
       "invalid argument \"18446744073709551616\" for \"-L, --seq-prefix-length\" flag: strconv.ParseInt: parsing "
       "\"18446744073709551616\": value out of range\n",
       "value out of range"},
      {{"sort", "-2", in, "-o", in}, 255, "", "the output file is the input file: " + in},
      {{"shuffle", "-2", in, "-o", in}, 255, "", "the output file is the input file: " + in},
      // The index this road makes beside the input, refused by name before it exists.
      {{"sort", "-2", in, "-o", in + ".molbench.fai"},
       255,
       "",
       "the output file is the FASTA index of the input file: " + in + ".molbench.fai"},
      {{"shuffle", "-2", in, "-o", in + ".molbench.fai"}, 255, "", "the output file is the FASTA index"},
      // A folder for -m's files, given without -m, would stay unmade while the records go to the output.
      {{"rename", "-O", (dir_ / "renamed_here").string(), in},
       255,
       "",
       "flag -O (--out-dir) must be used with flag -m (--multiple-outfiles)"},
      {{"rename", in}, 0, ">b\nCC\n>a\nGGG\n>c\nA\n", ""},
      // concat checks its inputs before it opens its output; the other commands open the output first.
      {{"concat", "-o", (dir_ / "no_folder" / "x.fa").string(), gone, in}, 255, "", "stat " + gone + ": "},
      {{"rmdup", "-o", (dir_ / "no_folder" / "x.fa").string(), gone}, 255, "", "open " + (dir_ / "no_folder").string()},
      {{"rename", "-m", "-O", (dir_ / "renamed_here").string(), in}, 0, "", ""},
  };
  for (const auto& c : cases) {
    const Result r = run_inline(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args[0] << ": " << r.err;
  }
  EXPECT_EQ(read_file(dir_ / "renamed_here" / "in.fa"), ">b\nCC\n>a\nGGG\n>c\nA\n");
}

TEST_F(Reshape, RestartNewStartIsHelpedAndTakesANegativeValueApart) {
  const Result help = run_inline({"restart", "-h"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("-i, --new-start <NEW_START>"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("a negative value counts from the end (-1 is the last base) and is taken as the value also "
                          "when given apart, as in -i -2"),
            std::string::npos)
      << help.out;
  const std::string in = write("ring.fa", ">r\nACGTACGTAC\n").string();
  EXPECT_EQ(run_inline({"restart", "-i", "-2", in}).out, ">r\nACACGTACGT\n");
}

// A record without a complete sequence line: split's index gives it no line values of its own
// making (0 and 0), while the index of sort and shuffle gives it those of the record before it.
TEST_F(Reshape, TwoPassIndexLineValuesOfARecordWithoutSequenceLines) {
  const std::string fasta = ">y\nACGT\n>x\n>z\nAC\n>c\nACG";
  struct Case {
    std::vector<std::string> args;
    std::string file, index;
  };
  const Case cases[] = {
      {{"split", "-2", "-s", "1"}, "s.fa", "y\t4\t3\t4\t5\nx\t0\t11\t0\t0\nz\t2\t14\t2\t3\nc\t3\t20\t0\t0\n"},
      {{"sort", "-2"}, "o.fa", "y\t4\t3\t4\t5\nx\t0\t11\t4\t5\nz\t2\t14\t2\t3\nc\t3\t20\t2\t3\n"},
  };
  for (const auto& c : cases) {
    auto args = c.args;
    args.push_back(write(c.file, fasta).string());
    const Result r = run_inline(args);
    EXPECT_EQ(r.code, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(read_file(dir_ / (c.file + ".molbench.fai")), c.index) << c.args[0];
  }
  // Every record still comes back whole from split's parts, the one cut short at the end included.
  std::string parts;
  for (const char* n : {"s.part_001.fasta", "s.part_002.fasta", "s.part_003.fasta", "s.part_004.fasta"})
    parts += read_file(dir_ / "s.fa.split" / n);
  EXPECT_EQ(parts, ">y\nACGT\n>x\n\n>z\nAC\n>c\nACG\n");
}

// An output folder that holds the input: without -f the parts go in beside it after the warning
// (a part that would be the input itself is refused); with -f it is not emptied. The working
// folder, however spelt, is neither examined nor emptied.
TEST_F(Reshape, SplitOutputFolderHoldingTheInput) {
  fs::create_directories(dir_ / "hold");
  const std::string records = ">a\nAC\n>b\nGG\n";
  write("hold/in.fa", records);
  write("hold/a001.fa", records);
  write("here.fa", records);
  const std::string warned = "outdir not empty: hold, you can use --force to overwrite";
  struct Case {
    std::string args;
    int code;
    std::string err;
    std::vector<std::string> made;
  };
  const Case cases[] = {
      {"split -s 1 -O hold hold/in.fa", 0, warned, {"hold/in.part_001.fa", "hold/in.part_002.fa"}},
      {"split2 -s 1 -O hold hold/in.fa", 0, warned, {"hold/in.part_001.fa", "hold/in.part_002.fa"}},
      {"split -s 1 -O hold -f hold/in.fa", 255, "refusing to empty the output folder hold: it holds the input", {}},
      {"split2 -s 1 -O hold -f hold/in.fa", 255, "refusing to empty the output folder hold: it holds the input", {}},
      {"split -s 1 --by-size-prefix a -O hold hold/a001.fa", 255, "the output hold/a001.fa is the input", {}},
      {"split -s 1 -O \"$PWD/.\" -f here.fa",
       0,
       "write 1 sequences to file: " + (dir_ / "here.part_002.fa").string(),
       {"here.part_001.fa", "here.part_002.fa"}},
      {"split2 -s 1 -O \"$PWD//\" -f here.fa", 0, "", {"here.part_001.fa", "here.part_002.fa"}},
  };
  for (const auto& c : cases) {
    for (const char* old : {"hold/in.part_001.fa", "hold/in.part_002.fa", "here.part_001.fa", "here.part_002.fa"})
      fs::remove(dir_ / old);
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    for (const auto& m : c.made) EXPECT_TRUE(fs::exists(dir_ / m)) << c.args << ": " << m;
    EXPECT_EQ(read_file(dir_ / "hold/in.fa"), records) << c.args;
    EXPECT_EQ(read_file(dir_ / "here.fa"), records) << c.args;
  }
}

// Replace's new names are text: a file name placeholder gives the name as text and a
// replacement typed with bytes that are no UTF-8 leaves replacement characters in their place.
TEST_F(Reshape, ReplacedNamesAreText) {
  const std::string odd = write("n\xfe.fa", ">r1 x\nAC\n").string();
  const std::string plain = write("p.fa", ">r1 x\nAC\n").string();
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"replace", "-p", "^", "-r", "{fbn}_", odd}, ">n\xef\xbf\xbd.fa_r1 x\nAC\n"},
      {{"replace", "-p", "^", "-r", "{fbne}_", odd}, ">n\xef\xbf\xbd_r1 x\nAC\n"},
      {{"replace", "-p", "x$", "-r", "\xff", plain}, ">r1 \xef\xbf\xbd\nAC\n"},
      {{"replace", "-p", "x$", "-r", "y", plain}, ">r1 y\nAC\n"},
  };
  for (const auto& c : cases) {
    const Result r = run_inline(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[4];
  }
}

TEST_F(Reshape, TwoPassOutputOverTheIndexKeepsIt) {
  const std::string in = write("in.fa", ">b\nCC\n>a\nGGG\n").string(), index = in + ".molbench.fai";
  ASSERT_EQ(run_inline({"sort", "-2", in, "-o", (dir_ / "first.fa").string()}).code, 0);
  const std::string kept = read_file(index);
  ASSERT_FALSE(kept.empty());
  fs::create_symlink(index, dir_ / "link.fai");
  for (const std::string& out : {index, (dir_ / "." / "in.fa.molbench.fai").string(), (dir_ / "link.fai").string()}) {
    const Result r = run_inline({"sort", "-2", in, "-o", out});
    EXPECT_EQ(r.code, 255) << out;
    EXPECT_NE(r.err.find("the output file is the FASTA index of the input file: " + out), std::string::npos) << r.err;
    EXPECT_EQ(read_file(index), kept) << out;
  }
  const Result again = run_inline({"sort", "-2", in, "-o", (dir_ / "again.fa").string()});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(read_file(dir_ / "again.fa"), ">a\nGGG\n>b\nCC\n");
}

TEST_F(Reshape, AttachedSwitchValues) {
  const std::string in = write("in.fa", ">a\nA\n").string(), out = (dir_ / "parts").string();
  fs::create_directories(dir_ / "parts");
  write("parts/keep.txt", "mine");
  EXPECT_EQ(run_inline({"split", "-s", "1", "--force=false", in, "-O", out}).code, 0);
  EXPECT_TRUE(fs::exists(dir_ / "parts" / "keep.txt"));
  const Result bad = run_inline({"split", "-s", "1", "-f=TRUE", in, "-O", out});
  EXPECT_EQ(bad.code, 255);
  EXPECT_NE(bad.err.find("invalid argument \"TRUE\" for \"-f, --force\" flag"), std::string::npos) << bad.err;
  EXPECT_TRUE(fs::exists(dir_ / "parts" / "keep.txt"));
  EXPECT_EQ(run_inline({"split", "-s", "1", "-f=true", in, "-O", out}).code, 0);
  EXPECT_FALSE(fs::exists(dir_ / "parts" / "keep.txt"));
  EXPECT_TRUE(fs::exists(dir_ / "parts" / "in.part_001.fa"));
}

TEST_F(Reshape, StandardInputOnTheTwoPassRoads) {
  const fs::path in = write("in.fa", ">b\nCC\n>a\nGGG\n>c\nA\n");
  Result r = run("sort -2", in.string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, ">a\nGGG\n>b\nCC\n>c\nA\n");
  EXPECT_FALSE(fs::exists(dir_ / "stdin.fastx"));
  EXPECT_FALSE(fs::exists(dir_ / "stdin.fastx.molbench.fai"));
  r = run("shuffle -2 -k", in.string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.size(), read_file(in).size());
  EXPECT_TRUE(fs::exists(dir_ / "stdin.fastx"));
  EXPECT_TRUE(fs::exists(dir_ / "stdin.fastx.molbench.fai"));
  // A file under the copy's name is never overwritten, and an index left under the copy's index
  // name is not taken for the new copy's.
  const std::string kept = read_file(dir_ / "stdin.fastx");
  const fs::path other = write("other.fa", ">z\nTTTT\n");
  r = run("sort -2", other.string());
  EXPECT_EQ(r.code, 255);
  EXPECT_NE(r.err.find("temporary file stdin.fastx already exists"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir_ / "stdin.fastx"), kept);
  fs::remove(dir_ / "stdin.fastx");
  r = run("sort -2", other.string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, ">z\nTTTT\n");
  // Failed runs leave no temporary files behind.
  r = run("shuffle -2", write("e.fa", "").string());
  EXPECT_EQ(r.code, 255);
  EXPECT_NE(r.err.find("EOF"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "stdin.fastx"));
  const fs::path fq = write("q.fq", "@q\nAC\n+\nII\n");
  r = run("sort -2", fq.string());
  EXPECT_NE(r.err.find("Sorry, two-pass mode does not support FASTQ format"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "stdin.fastx"));
  r = run("split -s 2", fq.string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir_ / "stdin.split" / "stdin.part_001.fastq"), "@q\nAC\n+\nII\n");
  r = run("split2 -p 2 -e .gz", in.string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "stdin.split" / "stdin.part_002.fasta.gz"));
}

TEST_F(Reshape, RoundTripsOnTheDemoReads) {
  if (!fs::exists(kReads)) GTEST_SKIP() << "demo reads not installed";
  // The first 3000 demo reads keep the runs short under the sanitizers.
  auto at = [&](const char* name) { return (dir_ / name).string(); };
  ASSERT_EQ(run_inline({"head", "-n", "3000", kReads, "-o", at("reads.fq.gz")}).code, 0);
  // Sorted reads, and the same reads shuffled and then sorted, are the same file.
  const Result sorted = run_inline({"sort", "-n", at("reads.fq.gz")});
  ASSERT_EQ(sorted.code, 0) << sorted.err;
  ASSERT_EQ(run_inline({"shuffle", "-s", "7", at("reads.fq.gz"), "-o", at("shuffled.fq")}).code, 0);
  EXPECT_NE(read_file(dir_ / "shuffled.fq"), sorted.out);
  EXPECT_EQ(run_inline({"sort", "-n", at("shuffled.fq")}).out, sorted.out);
  // Parts of a split, joined in order, are the input.
  ASSERT_EQ(run_inline({"seq", at("reads.fq.gz"), "-o", at("reads.fq")}).code, 0);
  ASSERT_EQ(run_inline({"split", "-s", "400", at("reads.fq")}).code, 0);
  std::string joined;
  std::vector<fs::path> parts;
  for (const auto& e : fs::directory_iterator(dir_ / "reads.fq.split")) parts.push_back(e.path());
  std::sort(parts.begin(), parts.end());
  EXPECT_EQ(parts.size(), 8u);
  for (const auto& p : parts) joined += read_file(p);
  EXPECT_EQ(joined, read_file(dir_ / "reads.fq"));
  // About a tenth of the reads by proportion; the same seed selects the same reads.
  const Result a = run_inline({"sample", "-p", "0.1", "-s", "3", at("reads.fq.gz")});
  const Result b = run_inline({"sample", "-p", "0.1", "-s", "3", at("reads.fq.gz")});
  ASSERT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  const auto n = static_cast<double>(std::count(a.out.begin(), a.out.end(), '\n')) / 4;
  EXPECT_GT(n, 3000 * 0.08);
  EXPECT_LT(n, 3000 * 0.12);
}

// The two-pass roads hold names and index entries only: under a data limit below the input's size
// they finish where the in-memory roads run out of memory. (The sanitizers reserve memory of
// their own, so the limit is tried in the release pass only.)
TEST_F(Reshape, TwoPassRoadsWithinASmallMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a data limit does not apply under the address sanitizer";
#endif
  {
    std::ofstream f(dir_ / "big.fa", std::ios::binary);
    std::string block;
    for (int k = 0; k < 1000; ++k) block += std::string(60, "ACGT"[k % 4]) + "\n";
    for (int i = 0; i < 24; ++i) {
      f << ">r" << (i * 7) % 24 << " d\n";
      for (int k = 0; k < 16; ++k) f << block;
    }
  }
  const std::string limit = "ulimit -d 12000 && ";
  auto limited = [&](const std::string& args) {
    const std::string cmd = "cd '" + dir_.string() + "' && " + limit + "'" + kProgram.string() + "' --quiet " + args +
                            " >out.txt 2>err.txt";
    return WEXITSTATUS(std::system(cmd.c_str()));
  };
  EXPECT_EQ(limited("sort -2 big.fa -o sorted.fa"), 0) << read_file(dir_ / "err.txt");
  EXPECT_EQ(limited("shuffle -2 big.fa -o shuffled.fa"), 0) << read_file(dir_ / "err.txt");
  EXPECT_EQ(limited("split -2 -s 5 big.fa"), 0) << read_file(dir_ / "err.txt");
  EXPECT_NE(limited("sort big.fa -o in-memory.fa"), 0);
  EXPECT_EQ(fs::file_size(dir_ / "sorted.fa"), fs::file_size(dir_ / "big.fa"));
  EXPECT_EQ(fs::file_size(dir_ / "shuffled.fa"), fs::file_size(dir_ / "big.fa"));
  std::uintmax_t parts = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "big.fa.split")) parts += fs::file_size(e.path());
  EXPECT_EQ(parts, fs::file_size(dir_ / "big.fa"));
}

}  // namespace
