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

// The reads as detection holds them.
evaluator::Sequences pack(const std::vector<std::string>& seqs) {
  evaluator::Sequences packed;
  for (const auto& s : seqs) packed.push_back(s);
  return packed;
}

// Every read comes back as given, past the room reserved up front, across blocks and when one
// read is larger than a block.
TEST(Evaluator, SequencesHoldEveryRead) {
  const std::vector<std::size_t> lengths = {0, 150, 900, 3u << 20, 1, 150, (1u << 20) - 100, 200, 0, 151};
  for (const std::size_t room : {std::size_t{0}, std::size_t{1000}, std::size_t{5u << 20}}) {
    evaluator::Sequences packed;
    packed.reserve(4, room);
    std::vector<std::string> given;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      given.push_back(test::random_bases(lengths[i], 900 + static_cast<unsigned>(i)));
      packed.push_back(given.back());
    }
    ASSERT_EQ(packed.size(), given.size());
    for (std::size_t i = 0; i < given.size(); ++i) EXPECT_EQ(packed[i], given[i]) << room << " " << i;
  }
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
  EXPECT_EQ(evaluator::detect_adapter_in(pack(synthetic(12000, kTruSeq1, 1)), 0), kTruSeq1);
  // An adapter outside the table after inserts of every length: its backward extension splits
  // in the inserts, and no seed is answered. The same adapter with the reads cut at its start
  // (nothing before it to split on) is answered as assembled, both extensions running out.
  const std::string other = "AGATCGGAAGAGCGGTTCAGCAGGAATGCCGAGACCG";
  EXPECT_EQ(evaluator::detect_adapter_in(pack(synthetic(12000, other, 1)), 0), "");
  auto from_adapter = synthetic(12000, other, 1);
  for (std::size_t i = 0; i < from_adapter.size(); i += 3) from_adapter[i][29 + i % 50] = 'N';
  const std::string found = evaluator::detect_adapter_in(pack(from_adapter), 0);
  EXPECT_EQ(found.substr(0, other.size()), other);
  EXPECT_EQ(evaluator::detect_adapter_in(pack(synthetic(9999, kTruSeq1, 1)), 0), "");
  EXPECT_EQ(evaluator::detect_adapter_in(pack(synthetic(10000, kTruSeq1, 1)), 0), kTruSeq1);  // enough to try
  // An N anywhere in a read restarts the 10-mer windows just after it: reads whose inserts carry
  // one, some right before the adapter, still give the adapter.
  auto with_n = synthetic(12000, kTruSeq1, 7);
  for (std::size_t i = 0; i < with_n.size(); ++i) {
    if (i % 3 == 0) with_n[i][30 + i % 50 - 1 - i % 4] = 'N';
    if (i % 5 == 1) with_n[i][i % 90] = 'N';
  }
  EXPECT_EQ(evaluator::detect_adapter_in(pack(with_n), 0), kTruSeq1);
  std::vector<std::string> clean;
  for (unsigned i = 0; i < 12000; ++i) clean.push_back(test::random_bases(100, 50000 + i));
  EXPECT_EQ(evaluator::detect_adapter_in(pack(clean), 0), "");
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
    const std::string gathered = evaluator::detect_adapter_in(pack(seqs), 0);
    EXPECT_EQ(evaluator::detect_adapter_in(pack(seqs), 0, 0), gathered);
    EXPECT_EQ(evaluator::detect_adapter_in(pack(seqs), 3, 0), evaluator::detect_adapter_in(pack(seqs), 3));
  }
}

// A 50-base motif outside the table in 100 reads of random bases, among 11,900 reads too short
// to take part: the motif is answered as far as its extensions go when both run out of walks; one
// that stops on a split leaves no answer (every seed meets the split). Each case moves one limit of the
// extension by one walk or one base: the 50 walks a node needs, the 95 % its child needs, the
// base of the first walk through it (lower case), the tail left out at the read's end.
TEST(Evaluator, ExtensionLimits) {
  const std::string motif = test::random_bases(50, 4242);
  struct Case {
    const char* name;
    int stopped;      // motif reads (the first ones) with an N at motif base 25
    int substituted;  // motif reads with motif base 38 changed
    bool lower;       // the first motif read has motif base 15 in lower case
    bool at_end;      // the motif ends the read
    std::int32_t trim_tail1;
    std::size_t answered;  // motif bases answered
  };
  const Case cases[] = {
      {"plain", 0, 0, false, false, 0, 50},          {"50 walks go on", 50, 0, false, false, 0, 50},
      {"49 walks stop", 51, 0, false, false, 0, 25}, {"95 % dominates", 0, 5, false, false, 0, 50},
      {"94 % splits: no answer", 0, 6, false, false, 0, 0},  {"first walk's base", 0, 0, true, false, 0, 50},
      {"read end", 0, 0, false, true, 0, 49},        {"read end, 3 left out", 0, 0, false, true, 3, 47},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seqs;
    int motifs = 0;
    for (unsigned i = 0; i < 12000; ++i) {
      std::string s = test::random_bases(i % 120 == 0 ? 100 : 20, 70000 + i);
      if (i % 120 == 0) {
        std::string m = motif;
        if (motifs < c.stopped) m[25] = 'N';
        if (motifs < c.substituted) m[38] = m[38] == 'A' ? 'C' : 'A';
        if (motifs == 0 && c.lower) m[15] = static_cast<char>(m[15] | 0x20);
        // An N on each side ends the walks there: the extensions run out rather than split
        // in the random bases around the motif.
        s.replace(c.at_end ? 49 : 29 + i % 7, c.at_end ? 51 : 52, "N" + m + (c.at_end ? "" : "N"));
        ++motifs;
      }
      seqs.push_back(s);
    }
    std::string answer = motif.substr(0, c.answered);
    if (c.lower) answer[15] = static_cast<char>(answer[15] | 0x20);
    const evaluator::Sequences packed = pack(seqs);
    EXPECT_EQ(evaluator::detect_adapter_in(packed, c.trim_tail1), answer) << c.name;
    // Each seed's occurrences from a scan of its own (about 100 each, 1,000 for the ten seeds),
    // and each seed's trees.
    EXPECT_EQ(evaluator::detect_adapter_in(packed, c.trim_tail1, 150), answer) << c.name;
    EXPECT_EQ(evaluator::detect_adapter_in(packed, c.trim_tail1, 0), answer) << c.name;
  }
}

}  // namespace
}  // namespace orvan::readscrub
