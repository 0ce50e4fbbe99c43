#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/subseq_cmd.hpp"
#include "../molbench-core/src/commands/subseq_features.hpp"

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
    EXPECT_EQ(std::string(e.what()).rfind("fail to open seq file: open " + path.string(), 0), 0u) << e.what();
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
  EXPECT_EQ(gtf_error("chr1\ts\tCDS\t1\t5\t1e3\t*\t0\tx\n"), "chr1: illegal strand: *");
  EXPECT_EQ(gtf_error("chr1\ts\tCDS\t5\t5\t.\t+\t0\tx\n"), "");
}

}  // namespace
}  // namespace orvan::molbench
