/*
 * Runs the sparse counting pass on read files, most of them cut from real genes, and compares its
 * counts with a brute-force count. The fixture loads an index of three genes and collects the same
 * genes' k-mers in `database`; `expect_counts` slides windows over the reads and looks them up
 * there, so the reference does not depend on the loaded index. Further tests cover the order of
 * the inputs, unreadable paths, and files that are empty or of no sequence format.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "orvan/base/error.hpp"
#include "orvan/refhits/sparse_count.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

namespace fs = std::filesystem;
using testing::kmer_code;
using testing::revcomp;

constexpr std::size_t kK = 16;

// The first `n` records of a FASTA file, upper-cased.
std::vector<std::string> first_genes(const fs::path& path, std::size_t n) {
  std::ifstream in(path);
  std::vector<std::string> genes;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      // Stopping at the header after the n-th record, not at its own, lets that record be read to
      // its end.
      if (genes.size() == n) break;
      genes.emplace_back();
    } else if (!genes.empty()) {
      for (char c : line)
        if (c != '\r') genes.back() += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  return genes;
}

std::string fastq(const std::vector<std::string>& reads, char quality = 'I') {
  std::string out;
  // Qualities are as long as the read, one repeated character, so a whole read is either good or
  // poor: the default 'I' is kept, while '#' is trimmed away when quality control runs.
  for (std::size_t i = 0; i < reads.size(); ++i)
    out += "@r" + std::to_string(i) + "\n" + reads[i] + "\n+\n" + std::string(reads[i].size(), quality) + "\n";
  return out;
}

struct SparseRunFixture : ::testing::Test {
  void SetUp() override {
    const fs::path source = "/usr/share/resfinder/db/colistin.fsa";
    if (!fs::exists(source)) GTEST_SKIP() << "no ResFinder genes";
    dir = testing::scratch_dir("sparse-run");
    genes = first_genes(source, 3);
    ASSERT_EQ(genes.size(), 3u);
    std::string fa;
    for (std::size_t i = 0; i < genes.size(); ++i) fa += ">g" + std::to_string(i) + "\n" + genes[i] + "\n";
    testing::write_all(dir / "genes.fa", fa);
    const std::string db = (dir / "db").string();
    testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
    // Held by pointer because the index can be loaded only after SetUp has written it.
    map = std::make_unique<HashMapRefhits>(HashMapRefhits::load(db + ".comp.b"));
    // Forward windows suffice, since the reads are scanned on both strands: a read taken from the
    // reverse strand meets these codes on its own reverse complement.
    for (const auto& g : genes)
      for (std::size_t p = 0; p + kK <= g.size(); ++p) {
        const std::string w = g.substr(p, kK);
        if (w.find_first_not_of("ACGT") == std::string::npos) database.insert(kmer_code(w));
      }
  }

  // Counts every database k-mer of the reads on both strands by brute force.
  void expect_counts(const std::vector<std::string>& reads, const KmerCounts& counts, std::uint64_t positions) {
    KmerCounts want;
    std::uint64_t formed = 0;
    for (const auto& r : reads)
      for (const std::string& s : {r, revcomp(r)})
        for (std::size_t p = 0; p + kK <= s.size(); ++p) {
          // Counted before the lookup, because `positions` includes windows that no gene holds. A
          // read of 100 bases adds 2 * 85 = 170.
          ++formed;
          const std::uint64_t code = kmer_code(s.substr(p, kK));
          // Entries arise for found k-mers alone, so the comparison of the maps also fails if the
          // pass stores a k-mer that no gene has.
          if (database.count(code)) ++want[code];
        }
    EXPECT_EQ(positions, formed);
    EXPECT_EQ(counts, want);
  }

  fs::path dir;
  std::vector<std::string> genes;
  std::unique_ptr<HashMapRefhits> map;
  std::set<std::uint64_t> database;
};

TEST_F(SparseRunFixture, CountsGeneKmersOfReadsOnBothStrandsLikeABruteForceCount) {
  const std::string& g = genes[0];
  // Keeps the cuts below inside the gene; the furthest one ends at base 380.
  ASSERT_GE(g.size(), 400u);
  std::vector<std::string> reads = {g.substr(0, 100), revcomp(g.substr(150, 120)), g.substr(300, 80),
                                    revcomp(g.substr(40, 60))};
  // The standard fixes the output of mt19937 for a given seed, so this read is the same in each
  // run.
  std::mt19937 rng(7);
  std::string unrelated;
  for (int i = 0; i < 150; ++i) unrelated += "ACGT"[rng() % 4];
  reads.push_back(unrelated);
  testing::write_all(dir / "reads.fq", fastq(reads));
  // A read of poor qualities only is trimmed away: neither scanned nor kept.
  testing::write_all(dir / "poor.fq", fastq({g.substr(0, 100)}, '#'));

  MappingOptions o;
  o.single_end_files = {(dir / "reads.fq").string(), (dir / "poor.fq").string()};
  o.output_prefix = (dir / "out").string();
  o.qc_level = 1;
  KmerCounts counts;
  std::uint64_t positions = 0;
  std::ostringstream err;
  // Five of the six reads count. Their windows come to 2 * (85 + 105 + 65 + 45 + 135) = 870, and
  // the poor read must add none.
  EXPECT_EQ(sparse_count::run(o, err, *map, counts, positions), reads.size());
  expect_counts(reads, counts, positions);
  EXPECT_FALSE(counts.empty());
  EXPECT_NE(err.str().find("# Reading inputfile: \t" + (dir / "reads.fq").string() + "\n# Phred scale:\t33\n"),
            std::string::npos);
  EXPECT_GT(fs::file_size(dir / "out.json"), 0u);
}

TEST_F(SparseRunFixture, PairedAndInterleavedFilesAreReadAsSingleReadsAfterTheOthers) {
  const std::string& g = genes[1];
  const std::vector<std::string> single = {g.substr(0, 90)}, pe1 = {g.substr(20, 70)},
                                 pe2 = {revcomp(g.substr(60, 80))},
                                 inter = {g.substr(5, 50), revcomp(g.substr(100, 50))};
  testing::write_all(dir / "s.fq", fastq(single));
  // FASTA mates beside FASTQ files check that one run can mix formats.
  testing::write_all(dir / "p1.fa", ">p1\n" + pe1[0] + "\n");
  testing::write_all(dir / "p2.fa", ">p2\n" + pe2[0] + "\n");
  testing::write_all(dir / "i.fq", fastq(inter));
  MappingOptions o;
  o.single_end_files = {(dir / "s.fq").string()};
  o.paired_end_files = {(dir / "p1.fa").string(), (dir / "p2.fa").string()};
  o.interleaved_files = {(dir / "i.fq").string()};
  KmerCounts counts;
  std::uint64_t positions = 0;
  std::ostringstream err;
  // Each mate counts as a read of its own: 1 + 2 + 2 = 5.
  EXPECT_EQ(sparse_count::run(o, err, *map, counts, positions), 5u);
  expect_counts({single[0], pe1[0], pe2[0], inter[0], inter[1]}, counts, positions);
  const std::string text = err.str();
  const auto pe_note = text.find("Paired end information is not considered in Sparse mode.\n");
  const auto int_note = text.find("Interleaved information is not considered in Sparse mode.\n");
  const auto s = text.find((dir / "s.fq").string()), p1 = text.find((dir / "p1.fa").string()),
             p2 = text.find((dir / "p2.fa").string()), i = text.find((dir / "i.fq").string());
  // npos is the largest value of its type. Once `i` is known to be found, the strict chain below
  // fails if any earlier text is missing.
  ASSERT_NE(i, std::string::npos);
  EXPECT_LT(pe_note, int_note);
  EXPECT_LT(int_note, s);
  EXPECT_LT(s, p1);
  EXPECT_LT(p1, p2);
  EXPECT_LT(p2, i);
}

TEST_F(SparseRunFixture, UnreadableInputEndsThePassWithItsFailure) {
  // A directory exists under its path, so a check for existence alone would let it through.
  fs::create_directories(dir / "folder");
  for (const fs::path& bad : {dir / "missing.fq", dir / "folder"}) {
    SCOPED_TRACE(bad.string());
    MappingOptions o;
    o.single_end_files = {bad.string()};
    KmerCounts counts;
    std::uint64_t positions = 0;
    std::ostringstream err;
    EXPECT_THROW(sparse_count::run(o, err, *map, counts, positions), base::Error);
  }
}

// An input of no sequence format is refused naming it, as a mapping run refuses it (before, it
// was passed over and the run ended with exit 0 and counts of nothing); an empty one is said so
// and counts nothing.
TEST_F(SparseRunFixture, InputOfNoSequenceFormatIsRefusedAndAnEmptyOneCountsNothing) {
  struct Case {
    const char* name;
    std::string bytes;
    bool refused;
  };
  const Case cases[] = {
      {"random bytes", std::string("\x8f\x13zq\x01\xfe", 6), true},
      {"NUL bytes", std::string(64, '\0'), true},
      {"a word", "ACGT\n", true},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / "in.fq").string();
    testing::write_all(path, c.bytes);
    MappingOptions o;
    o.single_end_files = {path};
    KmerCounts counts;
    std::uint64_t positions = 0;
    std::ostringstream err;
    if (c.refused) {
      try {
        sparse_count::run(o, err, *map, counts, positions);
        // Reached when the run returned without throwing; the remaining cases are still tried.
        ADD_FAILURE() << "counted";
      } catch (const base::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot determine format of file:\t" + path);
      }
    } else {
      EXPECT_EQ(sparse_count::run(o, err, *map, counts, positions), 0u);
      // The whole text is compared, so an empty file must not produce the reading or Phred scale
      // lines.
      EXPECT_EQ(err.str(), "Empty file:\t" + path + "\n");
      EXPECT_TRUE(counts.empty());
    }
  }
}

}  // namespace
}  // namespace orvan::refhits
