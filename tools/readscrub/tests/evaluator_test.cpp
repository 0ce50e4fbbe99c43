#include <gtest/gtest.h>

#include "orvan/readscrub/evaluator.hpp"
#include "orvan/readscrub/fastq_reader.hpp"
#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

const std::string kTruSeq1 = "AGATCGGAAGAGCACACGTCTGAACTCCAGTCA";

TEST(Evaluator, KeysAndKnownAdapters) {
  EXPECT_EQ(evaluator::seq_to_int("AAAAAAAAAT", 0, false, 0), 1u);
  EXPECT_EQ(evaluator::int_to_seq(1), "AAAAAAAAAT");
  auto k = evaluator::seq_to_int("ACGTACGTACG", 0, false, 0);
  EXPECT_EQ(evaluator::seq_to_int("ACGTACGTACG", 1, true, *k), evaluator::seq_to_int("ACGTACGTACG", 1, false, 0));
  EXPECT_FALSE(evaluator::seq_to_int("ACGTACGTAN", 0, false, 0));
  EXPECT_EQ(evaluator::match_known_adapter(kTruSeq1 + "TTTT"), kTruSeq1);
  EXPECT_EQ(evaluator::match_known_adapter("GATCGGAAGAGCACACGTCTGAACTCCAGTCACAA"), "GATCGGAAGAGCACACGTCTGAACTCCAGTCAC");
  EXPECT_FALSE(evaluator::match_known_adapter(kTruSeq1.substr(0, 20)));
}

std::vector<std::string> synthetic(std::size_t n, const std::string& adapter, unsigned seed) {
  std::vector<std::string> seqs;
  const std::string after = adapter + "ATCTCGTATGCCGTCTTCTGCTTGAAAAAAAAAA";
  for (std::size_t i = 0; i < n; ++i) {
    std::string s = test::random_bases(100, seed + static_cast<unsigned>(i));
    if (i % 3 == 0) {
      std::size_t insert = 30 + i % 50;
      s = s.substr(0, insert) + after;
      s.resize(100);
    }
    seqs.push_back(s);
  }
  return seqs;
}

TEST(Evaluator, DetectsTheAdapterPresent) {
  EXPECT_EQ(evaluator::detect_adapter_in(synthetic(12000, kTruSeq1, 1), 0), kTruSeq1);
  // an adapter outside the table is answered as assembled from the reads
  const std::string other = "AGATCGGAAGAGCGGTTCAGCAGGAATGCCGAGACCG";
  std::string found = evaluator::detect_adapter_in(synthetic(12000, other, 1), 0);
  EXPECT_EQ(found.substr(0, other.size()), other);
  EXPECT_EQ(evaluator::detect_adapter_in(synthetic(9999, kTruSeq1, 1), 0), "");
  std::vector<std::string> clean;
  for (unsigned i = 0; i < 12000; ++i) clean.push_back(test::random_bases(100, 50000 + i));
  EXPECT_EQ(evaluator::detect_adapter_in(clean, 0), "");
}

// Share of reads that hold the first 12 bases of `adapter`.
double share_with(const std::string& path, const std::string& adapter, bool phred64) {
  FastqReader r(path, phred64);
  Read rec;
  std::size_t n = 0, hit = 0;
  while (r.try_read(rec) && n < 20000) {
    ++n;
    hit += rec.seq.find(adapter.substr(0, 12)) != std::string::npos;
  }
  return n ? static_cast<double>(hit) / static_cast<double>(n) : 0.0;
}

TEST(Evaluator, RealReads) {
  struct Case {
    const char* file;
    bool phred64;
  };
  for (const auto& c : std::vector<Case>{{"SimTest/simSeq10k_1.fq.gz", false},
                                         {"SimTest/simSeq10k_2.fq.gz", false},
                                         {"data/multiplex_bad_contam_1.fq.gz", true},
                                         {"data/multiplex_bad_contam_2.fq.gz", true}}) {
    std::string path = test::seqprep_file(c.file);
    if (path.empty()) GTEST_SKIP() << "seqprep example data absent (scripts/install-deps fetches it into data/seqprep)";
    Options o;
    o.in1 = path;
    o.phred64 = c.phred64;
    std::string adapter = evaluator::detect_adapter(o, false);
    ASSERT_GE(adapter.size(), 12u) << c.file;
    EXPECT_GT(share_with(path, adapter, c.phred64), 0.005) << c.file << " " << adapter;
  }
}

}  // namespace
}  // namespace orvan::readscrub
