#include "orvan/refhits/trim_command.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using testing::read_all;
using testing::write_all;

struct Run {
  int status;
  std::string out, err, err_file;
};

std::string contents(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

Run trim(const std::vector<std::string>& words) {
  std::FILE* out = std::tmpfile();
  std::FILE* errf = std::tmpfile();
  std::ostringstream err;
  Run r;
  r.status = trim_run(words, out, errf, err);
  r.out = contents(out);
  r.err_file = contents(errf);
  r.err = err.str();
  return r;
}

TEST(TrimCommand, ParseErrors) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"-ipe", "a", "--", "b"}, 1, "Uneven number of paired end files.\n"},
      {{"-ipe", "a", "b", "c"}, 1, "Uneven number of paired end files.\n"},
      {{"-i", "-o", "x"}, 1, "No files were specified.\n"},
      {{"-int"}, 1, "No interleaved files were specified.\n"},
      {{"-ml", "12ab"}, 1, "# Invalid minimum length parsed\n"},
      {{"-mp", "x"}, 1, "# Invalid minimum phred score parsed\n"},
      {{"-mi", "x"}, 1, "# Invalid internal minimum phred score parsed\n"},
      {{"-eq", "x"}, 1, "# Invalid average quality score parsed\n"},
      {{"-5p", "x"}, 1, "Invalid argument at \"-5p\".\n"},
      {{"-3p", "x"}, 4, "Invalid argument at \"-3p\".\n"},
      {{"-x"}, 1, " Invalid option:\t-x\n Printing help message:\n" + trim_help_text()},
      {{"-qcc"}, 1, " Invalid option:\t-qcc\n Printing help message:\n" + trim_help_text()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const auto r = trim(c.words);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  const auto help = trim({"-ml", "20", "-h", "-x"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, trim_help_text());
  EXPECT_NE(
      trim_help_text().find("# " + std::string(14, ' ') + "-i\tInput file(s)" + std::string(19, ' ') + "\tSTDIN\n"),
      std::string::npos);
}

std::string fq(const std::string& name, const std::string& seq, char q = 'I') {
  return "@" + name + "\n" + seq + "\n+\n" + std::string(seq.size(), q) + "\n";
}

// The files written from the prefix never replace a read file: "-i x.fq -o x" emptied its
// input and went on reading nothing.
TEST(TrimCommand, PrefixOutputsNeverReplaceTheReads) {
  const auto dir = testing::scratch_dir("trim-over-input");
  const std::string reads = "@r1\nACGTACGTACGTACGTACGTACGTACGTACGTACGT\n+\nIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII\n";
  write_all(dir / "x.fq", reads);
  write_all(dir / "p_int.fq", reads);
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"-i", (dir / "x.fq").string(), "-o", (dir / "x").string()},
           {"-int", (dir / "p_int.fq").string(), "-o", (dir / "p").string()},
       }) {
    const auto r = trim(words);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("refused, it would destroy the input"), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_all(dir / "x.fq"), reads);
  EXPECT_EQ(read_all(dir / "p_int.fq"), reads);
}

TEST(TrimCommand, PairsSinglesAndDocument) {
  const auto dir = testing::scratch_dir("trim-command");
  const std::string a(40, 'A'), c(40, 'C');
  write_all(dir / "r1.fq", fq("p1", a) + fq("p2", "ACG") + fq("p3", a, '#'));
  write_all(dir / "r2.fq", fq("q1", c) + fq("q2", c) + fq("q3", c));
  const std::string prefix = (dir / "out").string();
  const auto r =
      trim({"-ipe", (dir / "r1.fq").string(), (dir / "r2.fq").string(), "-o", prefix, "-qc", "-mp", "10", "-mi", "30"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_all(prefix + "_int.fq"), fq("p1", a) + fq("q1", c));
  // The short first mate and the poor one leave their second mates alone.
  EXPECT_EQ(read_all(prefix + ".fq"), fq("q2", c) + fq("q3", c));
  const std::string doc = read_all(prefix + ".json");
  EXPECT_NE(doc.find("\t\"Minimum Q\": 30,\n\t\"End Trim Q\": 0,\n\t\"Hard Mask Q\": 30,\n"), std::string::npos);
  EXPECT_NE(doc.find("\t\"Fragment Count\": 3,\n\t\"Org. Fragment Count\": 3,\n"), std::string::npos);
  EXPECT_NE(r.err.find("#\n# Total number of query fragment after trimming:\t3\n"), std::string::npos);
  EXPECT_EQ(r.out, "");

  // Without a prefix: reads to standard output, the document to standard error; FASTA has no quality lines.
  write_all(dir / "s.fa", ">s\n" + a + "\n");
  const auto s = trim({"-i", (dir / "s.fa").string(), "-qc"});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, ">s\n" + a + "\n");
  EXPECT_EQ(s.err_file.rfind("{\n", 0), 0u);
  EXPECT_EQ(s.err_file.find("Phred Scale"), std::string::npos);

  const auto twice = trim({"-i", (dir / "s.fa").string(), "-qc", "-qc", "-o", (dir / "v").string()});
  EXPECT_NE(twice.status, 0);
  EXPECT_EQ(twice.err, "native C export memory requires Linux x86_64\n");
  // A refused run publishes nothing: the files named after the prefix are not made.
  EXPECT_FALSE(std::filesystem::exists(dir / "v.fq"));
  EXPECT_FALSE(std::filesystem::exists(dir / "v.json"));

  const auto bad = trim({"-i", (dir / "bad.fa").string()});
  EXPECT_NE(bad.status, 0);
  write_all(dir / "bad.fa", "ACGT\n");
  const auto unknown = trim({"-i", (dir / "bad.fa").string()});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "Cannot determine format of file:\t" + (dir / "bad.fa").string() + "\n");
}

// A read whose sequence line ends in no-calls (`.`, `-`: an old base caller's) is trimmed as the
// read without them, its quality taken for the bases kept; a quality line longer than its
// sequence line is still refused, naming the file and the record.
TEST(TrimCommand, TrailingNoCallsLeaveTheRead) {
  const auto dir = testing::scratch_dir("trim-no-calls");
  const std::string a = "ACGTTGCAACGTAGCTAGCTAGGATCCATGCATGCAAGT", b = "TTGACCATGACGATCGATCGGGCATTACGTACGATCGAT";
  const std::string clean = fq("r1", a) + fq("r2", b, '5');
  write_all(dir / "clean_in.fq", clean);
  ASSERT_EQ(trim({"-i", (dir / "clean_in.fq").string(), "-o", (dir / "clean").string()}).status, 0);
  const std::string want = read_all(dir / "clean.fq");
  ASSERT_EQ(want, clean);
  struct Case {
    std::string name, text, refusal;  // refusal empty: read as the clean file
  };
  const std::vector<Case> cases = {
      {"dot", "@r1\n" + a + ".\n+\n" + std::string(a.size() + 1, 'I') + "\n" + fq("r2", b, '5'), ""},
      {"dashes",
       "@r1\n" + a + "--\n+\n" + std::string(a.size() + 2, 'I') + "\n@r2\n" + b + ".-\n+\n" +
           std::string(b.size() + 2, '5') + "\n",
       ""},
      {"crlf",
       "@r1\r\n" + a + ".\r\n+\r\n" + std::string(a.size() + 1, 'I') + "\r\n@r2\r\n" + b + "\r\n+\r\n" +
           std::string(b.size(), '5') + "\r\n",
       ""},
      {"longer", "@r1\n" + a + ".\n+\n" + std::string(a.size() + 2, 'I') + "\n" + fq("r2", b, '5'),
       "record 1: quality line longer than the sequence"},
      {"longer-second", fq("r1", a) + "@r2\n" + b + "\n+\n" + std::string(b.size() + 1, '5') + "\n",
       "record 2: quality line longer than the sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = (dir / (c.name + "_in.fq")).string(), prefix = (dir / c.name).string();
    write_all(in, c.text);
    const auto r = trim({"-i", in, "-o", prefix});
    if (c.refusal.empty()) {
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_all(prefix + ".fq"), want);
    } else {
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find(in + ": " + c.refusal), std::string::npos) << r.err;
    }
  }
}

// Run through the program: average trimming of a read whose 3' segment reaches past what is left
// once its 5' end is cut ended the command on a segmentation fault; it keeps what is left (nothing
// of this read) and ends as usual.
TEST(TrimCommand, AverageTrimmingOfAReadEndsAsUsual) {
  const auto dir = testing::scratch_dir("trim-average");
  const std::string quals{char(33 + 40), char(33 + 19), char(33 + 30), char(33 + 30), char(33 + 10), char(33 + 40)};
  write_all(dir / "r.fq", "@r1\nACGTAC\n+\n" + quals + "\n");
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'";
  const int status = std::system(("cd '" + dir.string() + "' && " + bin +
                                  " trim -i r.fq -eq 30 -ml 0 -o out 2>err")
                                     .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_all(dir / "err");
  const std::string out = read_all(dir / "out.fq");
  EXPECT_EQ(out.rfind("@r1\n", 0), 0u);
  EXPECT_NE(read_all(dir / "err").find("# Total number of query fragment after trimming:\t1\n"), std::string::npos);
}

}  // namespace
}  // namespace orvan::refhits
