#include "orvan/readscrub/evaluator.hpp"

#include <gtest/gtest.h>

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
  EXPECT_EQ(evaluator::detect_adapter_in(synthetic(10000, kTruSeq1, 1), 0), kTruSeq1);  // enough to try
  // An N anywhere in a read restarts the 10-mer windows just after it: reads whose inserts carry
  // one, some right before the adapter, still give the adapter.
  auto with_n = synthetic(12000, kTruSeq1, 7);
  for (std::size_t i = 0; i < with_n.size(); ++i) {
    if (i % 3 == 0) with_n[i][30 + i % 50 - 1 - i % 4] = 'N';
    if (i % 5 == 1) with_n[i][i % 90] = 'N';
  }
  EXPECT_EQ(evaluator::detect_adapter_in(with_n, 0), kTruSeq1);
  std::vector<std::string> clean;
  for (unsigned i = 0; i < 12000; ++i) clean.push_back(test::random_bases(100, 50000 + i));
  EXPECT_EQ(evaluator::detect_adapter_in(clean, 0), "");
}

// Seeds tried from occurrences gathered in one scan, or each from a scan of its own, answer alike,
// also when the inserts hold lower-case bases and Ns, or the reads are one repeated motif.
TEST(Evaluator, GatheredAndRescannedSeedsAgree) {
  auto mixed = synthetic(12000, kTruSeq1, 3);
  for (std::size_t i = 0; i < mixed.size(); i += 7) {
    mixed[i][5] = 'N';
    mixed[i][25] = static_cast<char>(mixed[i][25] | 0x20);
  }
  std::vector<std::string> motif;
  for (unsigned i = 0; i < 12000; ++i) {
    std::string s;
    while (s.size() < 100) s += "ACGTTGCAAT";
    s[i % 100] = 'N';
    motif.push_back(s);
  }
  const std::string other = "AGATCGGAAGAGCGGTTCAGCAGGAATGCCGAGACCG";
  for (const auto& seqs : {synthetic(12000, kTruSeq1, 1), synthetic(12000, other, 2), mixed, motif}) {
    const std::string gathered = evaluator::detect_adapter_in(seqs, 0);
    EXPECT_EQ(evaluator::detect_adapter_in(seqs, 0, 0), gathered);
    EXPECT_EQ(evaluator::detect_adapter_in(seqs, 3, 0), evaluator::detect_adapter_in(seqs, 3));
  }
}

}  // namespace
}  // namespace orvan::readscrub
