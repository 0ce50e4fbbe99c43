#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/subseq_cmd.hpp"
#include "../molbench-core/src/commands/subseq_features.hpp"
#include "program_run.hpp"

namespace fs = std::filesystem;

namespace orvan::molbench {
namespace {

TEST(Subseq, RegionRuleAndHeaderCoordinates) {
  struct Cut {
    std::int64_t start, end;
    std::string want;
  };
  for (const Cut& c : {Cut{3, 5, "GTA"}, Cut{-3, -1, "TAC"}, Cut{0, 0, "ACGTACGTAC"}, Cut{11, 12, ""},
                       Cut{-20, 2, "AC"}, Cut{-3, 5, ""}, Cut{5, 4, ""}, Cut{5, 3, ""}, Cut{8, 100, "TAC"}}) {
    const auto [seq, qual] = subseq_pair("ACGTACGTAC", std::string("ABCDEFGHIJ"), c.start, c.end);
    EXPECT_EQ(seq, c.want) << c.start << ":" << c.end;
    EXPECT_EQ(qual.value_or("").size(), c.want.size());
  }
  EXPECT_FALSE(subseq_pair("ACGT", std::string(), 1, 2).second);
  struct Coord {
    std::int64_t start, end, s, e;
  };
  for (const Coord& c : {Coord{1, 12, 1, 12}, Coord{-12, -1, 89, 100}, Coord{95, 200, 95, 100}, Coord{-200, -1, 1, 100},
                         Coord{150, 160, 150, 160}, Coord{20, 10, 19, 10}, Coord{-1, -5, -1, -5}})
    EXPECT_EQ(header_coords(100, c.start, c.end), (std::pair<std::int64_t, std::int64_t>{c.s, c.e}))
        << c.start << ":" << c.end;
  EXPECT_EQ(header_coords(0, 5, 9), (std::pair<std::int64_t, std::int64_t>{0, 0}));
  // Lines of 60 bases: bases 59..62 span a line break.
  std::string fasta = ">chr1 first\n" + std::string(58, 'A') + "CG\nTT" + std::string(58, 'A') + "\n";
  const FaiRecord r{120, 12, 60, 61};
  EXPECT_EQ(subseq_by_faix(fasta, r, 59, 62), "CGTT");
  EXPECT_EQ(subseq_by_faix(fasta, r, 1, -1).size(), 120u);
  EXPECT_EQ(subseq_by_faix(fasta, r, -5, -1), "AAAAA");
  EXPECT_EQ(subseq_by_faix(fasta, r, 121, 130), "");
}

// Read where it lies, a region of an indexed FASTA is what the whole file held in memory gives:
// every region of each record (LF and CR LF lines, a last line short or full, a file with no final
// line end, a record indexed past the end of a file cut short since), one reused buffer growing
// and shrinking between them.
TEST(Subseq, IndexedFastaReadsRegionsAsTheWholeFileGivesThem) {
  const fs::path path = fs::temp_directory_path() / ("molbench_indexed_" + std::to_string(::getpid()) + ".fa");
  struct File {
    const char* what;
    std::string text;
    std::vector<FaiRecord> records;
  };
  const std::string a = std::string(10, 'A') + "\n" + std::string(10, 'C') + "\n" + std::string(5, 'G') + "\n";
  const std::string crlf = std::string(10, 'A') + "\r\n" + std::string(10, 'C') + "\r\n";
  const File files[] = {
      {"LF", ">a\n" + a + ">b x\nTTTT\n", {{25, 3, 10, 11}, {4, 37, 4, 5}}},
      {"CR LF", ">a\r\n" + crlf + ">b\r\nTT\r\n", {{20, 4, 10, 12}, {2, 33, 2, 4}}},
      {"no final line end", ">a\n" + std::string(10, 'A') + "\nCCC", {{13, 3, 10, 11}}},
      {"cut short since", ">a\n" + std::string(10, 'A') + "\nCC", {{20, 3, 10, 11}, {5, 40, 5, 6}}},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.what);
    {
      std::ofstream out(path, std::ios::binary);
      out << f.text;
    }
    IndexedFasta fasta(path.string());
    std::string got = std::string(100, 'x');
    for (const FaiRecord& r : f.records) {
      for (std::int64_t start = -r.length - 2; start <= r.length + 2; ++start) {
        for (std::int64_t end = -r.length - 2; end <= r.length + 2; ++end) {
          fasta.bases(r, start, end, got);
          ASSERT_EQ(got, subseq_by_faix(f.text, r, start, end)) << start << ":" << end;
        }
      }
    }
  }
  fs::remove(path);
  try {
    IndexedFasta missing(path.string());
    ADD_FAILURE() << "opened";
  } catch (const base::Error& e) {
    // The system's reason alone, in lower case, as subseq's index words its opening.
    EXPECT_EQ(std::string(e.what()), "fail to open seq file: no such file or directory");
  }
}

TEST(Subseq, FlankLabelsAndReverseComplements) {
  EXPECT_EQ(flank_info(10, 0, true), "_usf:10");
  EXPECT_EQ(flank_info(10, 5, false), "_us:10_ds:5");
  EXPECT_EQ(flank_info(10, 0, false), "_us:10");
  EXPECT_EQ(flank_info(0, 0, false), "");
  EXPECT_EQ(flank_info(0, 3, true), "_dsf:3");
  EXPECT_EQ(flank_info(0, 3, false), "_ds:3");
  EXPECT_EQ(revcom("DNAredundant", "ACGTRYKMBVDHNSWu"), "uWSNDHBVKMRYACGT");
  EXPECT_EQ(revcom("DNA", "ACRU"), "URGT");
  EXPECT_EQ(revcom("RNAredundant", "ACGTU"), "ATCGU");
  EXPECT_EQ(revcom("Protein", "ACG"), "GCA");
}

class Features : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("molbench_feat_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& text) {
    std::ofstream(dir_ / "f.txt", std::ios::binary) << text;
    return (dir_ / "f.txt").string();
  }
  std::string bed_error(const std::string& text) {
    try {
      read_bed_filtered(write(text), {});
    } catch (const base::Error& e) {
      return e.top();
    }
    return "";
  }
  std::string gtf_error(const std::string& text) {
    try {
      read_gtf_filtered(write(text), {}, {}, {"gene_id"});
    } catch (const base::Error& e) {
      return e.top();
    }
    return "";
  }
  fs::path dir_;
};

TEST_F(Features, BedLines) {
  const auto f = read_bed_filtered(
      write("#c\ntrack x\nbrowser y\nchr1\t0\t10\nchr1\t10\t5\nchr2\t1\nchr2\t3\t9\tn\t0\t+\r\n"), {});
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].start, 1);
  EXPECT_EQ(f[0].end, 10);
  EXPECT_FALSE(f[0].strand);
  EXPECT_EQ(f[1].start, 6);
  EXPECT_EQ(f[1].end, 10);
  EXPECT_EQ(f[1].strand, "-");
  EXPECT_EQ(f[2].name, "n");
  EXPECT_EQ(f[2].strand, "+");
  EXPECT_EQ(read_bed_filtered(write("chr1\t0\t10\n"), {"Chr1"}).size(), 0u);
  EXPECT_EQ(bed_error("chr1\t10\t5\tn\t0\t+\n"), "chr1: start (10) should be < end (5) when the strand is \"+\"");
  EXPECT_EQ(bed_error("chr1\t1\t5\tn\t0\tx\n"), "bad strand: x");
  EXPECT_EQ(bed_error("chr1\t5\t5\n"), "chr1: start (5) should not be equal to end (5)");
  EXPECT_EQ(bed_error("chr1\t5a\t9\n"), "chr1: bad start: 5a");
}

TEST_F(Features, GtfLines) {
  const std::string ok = "chr1\ts\tCDS\t9\t5\t.\t-\t0\tgene_id \"g1\"; transcript_id \"t1\";\n";
  const auto f = read_gtf_filtered(write(ok + "chr1\ts\tCDS\t1\t2\t.\t+\n"), {"CHR1"}, {"cds"}, {"Gene_ID"});
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].start, 5);
  EXPECT_EQ(f[0].end, 9);
  ASSERT_EQ(f[0].attributes.size(), 1u);
  EXPECT_EQ(f[0].attributes[0].second, "g1");
  EXPECT_TRUE(read_gtf_filtered(write(ok), {}, {}, {"transcript_id"})[0].attributes.empty());
  EXPECT_EQ(gtf_error("chr1\ts\tCDS\t1\t5\t.\t+\t3\tx\n"), "chr1: illegal frame: 3");
  EXPECT_EQ(gtf_error("chr1\ts\tCDS\t1\t5\t.\t+\t+\tx\n"), "chr1: bad frame: +");
  EXPECT_EQ(gtf_error("chr1\ts\tCDS\t1\t5\thigh\t+\t0\tx\n"), "chr1: bad score: high");
  for (const std::string score : {"nan(1)", "0x1p3", "1e", ""})
    EXPECT_EQ(gtf_error("chr1\ts\tCDS\t1\t5\t" + score + "\t+\t0\tx\n"), "chr1: bad score: " + score) << score;
  for (const std::string score : {"NaN", "-Infinity", "+.5", "5.", "1E-3"})
    EXPECT_EQ(gtf_error("chr1\ts\tCDS\t1\t5\t" + score + "\t+\t0\tx\n"), "") << score;
  EXPECT_EQ(gtf_error("chr1\ts\tCDS\t1\t5\t1e3\t*\t0\tx\n"), "chr1: illegal strand: *");
  EXPECT_EQ(gtf_error("chr1\ts\tCDS\t5\t5\t.\t+\t0\tx\n"), "");
}

using Result = testing::ProgramResult;
using testing::read_file;

// The subseq command run as users run it.
class SubseqRuns : public testing::ProgramChecks {
 protected:
  SubseqRuns() : ProgramChecks("molbench_subseq_") {}
  // Where `first` stands in standard error before `second` (both there).
  static bool before(const std::string& err, const std::string& first, const std::string& second) {
    const auto a = err.find(first), b = err.find(second);
    return a != std::string::npos && b != std::string::npos && a < b;
  }
};

// Region numbers are read from the left as signed 64-bit decimals: the first fault names the
// reason, the text quoted with its quotation marks escaped.
TEST_F(SubseqRuns, RegionNumbersAreReadFromTheLeft) {
  write("a.fa", ">a\nACGTACGTAC\n");
  const std::string erro = "[ERRO]\x1b[0m ";
  const std::vector<Case> cases = {
      {"subseq -r x5:10 a.fa", 255, "", erro + "strconv.Atoi: parsing \"x5\": invalid syntax\n"},
      {"subseq -r 99999999999999999999:1 a.fa", 255, "",
       erro + "strconv.Atoi: parsing \"99999999999999999999\": value out of range\n"},
      // Out of range before the stray letter is met.
      {"subseq -r 1:99999999999999999999x a.fa", 255, "",
       erro + "strconv.Atoi: parsing \"99999999999999999999x\": value out of range\n"},
      {"subseq -r '\"1:2' a.fa", 255, "", erro + "strconv.Atoi: parsing \"\\\"1\": invalid syntax\n"},
      {"subseq -r '1:2 ' a.fa", 255, "", erro + "strconv.Atoi: parsing \"2 \": invalid syntax\n"},
      // The valid twins: a plus sign, leading zeros, the smallest signed 64-bit value.
      {"subseq -r +2:004 a.fa", 0, ">a\nCGT\n", ""},
      {"subseq -r -9223372036854775808:-9 a.fa", 0, ">a\nAC\n", ""},
      {"subseq --chr a -r -9223372036854775808:-9 a.fa", 0, ">a_1-2 a\nAC\n", ""},
  };
  check(cases, false);
}

// A plain FASTA cut by a region without --chr gets its index all the same (read by the next run),
// and is then streamed; an index of no record ends the run there, with success.
TEST_F(SubseqRuns, RegionWithoutChrMakesOrReadsTheIndex) {
  write("a.fa", ">a x\nACGTACGTAC\n>b\nGGGGCC\n");
  const std::string cut = ">a x\nCGTA\n>b\nGGGC\n";
  Result r = run("subseq -r 2:5 a.fa");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, cut);
  EXPECT_TRUE(before(r.err, "create or read FASTA index ...", "create FASTA index for a.fa\n")) << r.err;
  EXPECT_NE(r.err.find("  2 records loaded from a.fa.molbench.fai\n"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir_ / "a.fa.molbench.fai"), "a\t10\t5\t10\t11\nb\t6\t19\t6\t7\n");
  r = run("subseq -r 2:5 a.fa");
  EXPECT_EQ(r.out, cut);
  EXPECT_NE(r.err.find("read FASTA index from a.fa.molbench.fai\n"), std::string::npos) << r.err;
  // Rebuilt on asking: the old one goes first, then the index is made.
  r = run("subseq -U -r 2:5 a.fa");
  EXPECT_EQ(r.out, cut);
  EXPECT_TRUE(before(r.err, "delete the old FASTA index file: a.fa.molbench.fai\n", "create or read FASTA index ..."))
      << r.err;
  EXPECT_TRUE(before(r.err, "create or read FASTA index ...", "create FASTA index for a.fa\n")) << r.err;
  // An index of no record: the warning, and the inputs after it are not read.
  write("e.fa", ">e\nTTTT\n");
  write("e.fa.molbench.fai", "");
  r = run("subseq -r 1:2 e.fa a.fa");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("  0 records loaded from e.fa.molbench.fai, please check if it matches the fasta file"),
            std::string::npos)
      << r.err;
  // Standard input and a gzip file are streamed with no index.
  r = run("subseq -r 2:5 -", (dir_ / "a.fa").string());
  EXPECT_EQ(r.out, cut);
  EXPECT_EQ(r.err.find("FASTA index"), std::string::npos) << r.err;
}

// The BED or GTF file is read before any input is opened, and a BED file given with --feature is
// announced before it is refused.
TEST_F(SubseqRuns, FeatureFilesComeBeforeTheInputs) {
  write("a.fa", ">a\nACGT\n");
  write("empty.fa", "");
  write("r.bed", "a\t0\t2\n");
  Result r = run("subseq --bed r.bed --feature gene a.fa");
  EXPECT_EQ(r.code, 255);
  EXPECT_TRUE(before(r.err, "read BED file ...\n", "when given flag -b (--bed), flag -f (--feature) is not allowed"))
      << r.err;
  const std::vector<Case> cases = {
      // The missing BED file is told, not the empty input after it.
      {"subseq --bed none.bed empty.fa", 255, "", "stat none.bed: "},
      {"subseq --bed r.bed empty.fa", 255, "", "[ERRO]\x1b[0m EOF\n"},
      {"subseq --bed r.bed a.fa", 0, ">a_1-2:. \nAC\n", "1 BED features loaded"},
  };
  check(cases, false);
}

// Only the region and the flanks take a separate word that begins with a hyphen; the other values
// that begin with one are given attached.
TEST_F(SubseqRuns, OnlyTheRegionAndTheFlanksTakeAHyphenWord) {
  write("a.fa", ">a\nACGTACGTAC\n");
  write("r.bed", "a\t0\t2\n");
  const std::vector<Case> cases = {
      {"subseq -r -3:-1 a.fa", 0, ">a\nTAC\n", ""},
      {"subseq --bed r.bed -u -1 a.fa", 255, "", "value of flag --up-stream should be greater than 0"},
      {"subseq --bed r.bed -d -1 a.fa", 255, "", "value of flag --down-stream should be greater than 0"},
      {"subseq --chr -x -r 1:2 a.fa", 255, "flag needs an argument: --chr\n", "Error: flag needs an argument: --chr"},
      {"subseq --chr=-x -r 1:2 a.fa", 0, "", "sequence (-x) not found in file: a.fa"},
      {"subseq --gtf-tag -x --bed r.bed a.fa", 255, "flag needs an argument: --gtf-tag\n", "Error: flag needs an"},
  };
  check(cases, false);
}

// A GTF score is "." or a decimal number (the words inf, infinity and nan as they stand).
TEST_F(SubseqRuns, GtfScoresAreDecimalNumbers) {
  write("a.fa", ">a\nACGT\n");
  const std::string attrs = "\t+\t0\tgene_id \"g\"; x \"y\";\n";
  write("bad.gtf", "a\ts\tCDS\t1\t2\tnan(1)" + attrs);
  write("nan.gtf", "a\ts\tCDS\t1\t2\tNaN" + attrs);
  write("num.gtf", "a\ts\tCDS\t1\t2\t-1.5e2" + attrs);
  const std::vector<Case> cases = {
      {"subseq --gtf bad.gtf a.fa", 255, "", "a: bad score: nan(1)"},
      {"subseq --gtf nan.gtf a.fa", 0, ">a_1-2:+ g\nAC\n", ""},
      {"subseq --gtf num.gtf a.fa", 0, ">a_1-2:+ g\nAC\n", ""},
  };
  check(cases, false);
}

// A compressed FASTA whose name does not end in ".gz" is streamed as a ".gz" one is: an index of
// its compressed bytes would give empty or wrong sequences (and be left beside it).
TEST_F(SubseqRuns, ACompressedFastaOfAnyNameIsStreamed) {
  write("a.fa", ">a x\nACGTACGTAC\n>b\nGGGGCC\n");
  ASSERT_EQ(std::system(("gzip -c '" + (dir_ / "a.fa").string() + "' > '" + (dir_ / "z.fa").string() + "'").c_str()),
            0);
  write("r.bed", "b\t0\t2\n");
  const std::vector<Case> cases = {
      {"subseq --chr b -r 2:5 z.fa", 0, ">b\nGGGC\n", ""},
      {"subseq --bed r.bed z.fa", 0, ">b_1-2:. \nGG\n", ""},
      {"subseq -r 2:5 z.fa", 0, ">a x\nCGTA\n>b\nGGGC\n", ""},
      // The plain twin goes through its index.
      {"subseq --chr b -r 2:5 a.fa", 0, ">b_2-5 b\nGGGC\n", "create FASTA index for a.fa"},
      {"subseq --bed r.bed a.fa", 0, ">b_1-2:. \nGG\n", "read FASTA index from a.fa.molbench.fai"},
  };
  check(cases, false);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "z.fa.molbench.fai"));
}

// A lone ">" line inside a streamed FASTA is a record of no name and no sequence, and the records
// after it are read; the one an input ends with is none.
TEST_F(SubseqRuns, AnEmptyRecordInsideAStreamKeepsTheRecordsAfterIt) {
  const std::string text = ">a\nACG\n>\n>b\nACG\n>\n";
  write("e.fa", text);
  write("e.fq", "@a\nACG\n+\nIII\n");
  const std::string want = ">a\nAC\n>\n\n>b\nAC\n";
  EXPECT_EQ(run("subseq -r 1:2 -", (dir_ / "e.fa").string()).out, want);
  EXPECT_EQ(run("subseq -r 1:2 e.fa").out, want);
  // A FASTQ input after it keeps its own layout.
  EXPECT_EQ(run("subseq -r 1:2 - e.fq", (dir_ / "e.fa").string()).out, want + "@a\nAC\n+\nII\n");
}

// A streamed input may begin with any number of line feeds: its reader skips them all.
TEST_F(SubseqRuns, AStreamSkipsEveryLeadingLineFeed) {
  write("f.fa", std::string(10241, '\n') + ">a\nACG\n");
  write("f.fq", std::string(20000, '\n') + "@q\nACG\n+\nIII\n");
  const Result r = run("subseq -r 1:2 - f.fq", (dir_ / "f.fa").string());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, ">a\nAC\n@q\nAC\n+\nII\n");
  // A plain FASTA file is indexed, and an index is made of a file that begins with its header.
  const std::vector<Case> cases = {{"subseq -r 1:2 f.fa", 255, "", "invalid fasta file: f.fa"}};
  check(cases, false);
}

// subseq's index names a duplicate at the offset of the record kept, faidx's at that of the record
// dropped; subseq's index file that cannot be made is told by its reason alone.
TEST_F(SubseqRuns, IndexMessagesOfTheTwoCommands) {
  write("d.fa", ">x\nAC\n>x\nGG\n");
  Result r = run("subseq --chr x -r 1:2 d.fa");
  EXPECT_EQ(r.out, ">x_1-2 x\nAC\n");
  EXPECT_NE(r.err.find("[fai warning] ignoring duplicate sequence \"x\" at byte offset 3\n"), std::string::npos)
      << r.err;
  r = run("faidx d.fa x");
  EXPECT_EQ(r.out, ">x\nAC\n");
  EXPECT_NE(r.err.find("[fai warning] ignoring duplicate sequence \"x\" at byte offset 9\n"), std::string::npos)
      << r.err;
  const std::string fasta = (dir_ / "d.fa").string(), nowhere = (dir_ / "none" / "d.fa.fai").string();
  const auto failure = [&](IndexRoad road) {
    try {
      create_index(fasta, nowhere, kDefaultIdPattern, road);
    } catch (const base::Error& e) {
      return std::string(e.what());
    }
    return std::string("made");
  };
  // The system's reason in lower case, as the toolkit words it everywhere.
  EXPECT_EQ(failure(IndexRoad::subseq), "fail to write fai file: no such file or directory");
  EXPECT_EQ(failure(IndexRoad::faidx), "fail to write fai file: open " + nowhere + ": no such file or directory");
}

}  // namespace
}  // namespace orvan::molbench
