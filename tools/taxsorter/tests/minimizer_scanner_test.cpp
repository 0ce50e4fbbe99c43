#include "orvan/taxsorter/minimizer_scanner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "orvan/base/nucleotide.hpp"

namespace orvan::taxsorter {
namespace {

struct Value {
  std::uint64_t minimizer;
  bool ambiguous;
};

struct Params {
  int k, l;
  std::uint64_t seed_mask, toggle;
  bool revcom;
};

std::vector<Value> scan(const Params& p, const std::string& seq) {
  auto s = MinimizerScanner::with_params(p.k, p.l, p.seed_mask, p.toggle, p.revcom);
  s.load_sequence({reinterpret_cast<const std::uint8_t*>(seq.data()), seq.size()});
  std::vector<Value> out;
  while (auto m = s.next_minimizer()) out.push_back({*m, s.is_ambiguous()});
  return out;
}

// A C G T in either case 0 to 3; any other byte -1.
int code(char c) {
  static constexpr auto kCodes = base::nucleotide::two_bit_table({.u_as_t = false});
  const std::uint8_t v = kCodes[static_cast<unsigned char>(c)];
  return v == 4 ? -1 : v;
}

// Straightforward minimizer of the clean l-mers of seq[from, to), under the same rules.
std::uint64_t reference_min(const Params& p, const std::string& seq, std::size_t from, std::size_t to) {
  const std::uint64_t lmask = (std::uint64_t(1) << (2 * p.l)) - 1;
  const std::uint64_t seed = p.seed_mask == 0 ? ~std::uint64_t(0) : p.seed_mask;
  const std::uint64_t toggle = p.toggle & lmask;
  std::uint64_t best = ~std::uint64_t(0);
  for (std::size_t i = from; i + p.l <= to; ++i) {
    std::uint64_t f = 0, r = 0;
    for (int j = 0; j < p.l; ++j) {
      f = (f << 2) | std::uint64_t(code(seq[i + j]));
      r = (r << 2) | std::uint64_t(3 - code(seq[i + p.l - 1 - j]));
    }
    const std::uint64_t rc = p.revcom ? r : (p.l <= 16 ? lmask : r);
    const std::uint64_t key = ((f < rc ? f : rc) & seed) ^ toggle;
    if (key < best) best = key;
  }
  return best ^ toggle;
}

std::string random_dna(std::mt19937_64& rng, std::size_t n, int alphabet = 4) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back("ACGT"[rng() % alphabet]);
  return s;
}

TEST(MinimizerScanner, AgreesWithReferenceOnCleanSequences) {
  const Params cases[] = {
      {35, 31, 0, 0xe37e28c4271b5a2dULL, true},
      {31, 15, 0, 0xe37e28c4271b5a2dULL, true},
      {15, 7, 0x3ff3, 0x1234, true},
      {21, 11, 0, 0xe37e28c4271b5a2dULL, false},
      {12, 12, 0, 0, true},
      {9, 5, 0, 0, true},  // toggle 0 and a two-letter alphabet: many ties
  };
  std::mt19937_64 rng(11);
  for (const auto& p : cases) {
    for (int round = 0; round < 20; ++round) {
      const std::string seq = random_dna(rng, 40 + rng() % 200, round % 2 ? 2 : 4);
      const auto got = scan(p, seq);
      ASSERT_EQ(got.size(), seq.size() - p.k + 1) << p.k << "/" << p.l;
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_FALSE(got[i].ambiguous) << i;
        EXPECT_EQ(got[i].minimizer, reference_min(p, seq, i, i + p.k)) << p.k << "/" << p.l << " at " << i;
      }
    }
  }
}

TEST(MinimizerScanner, LengthsAndCase) {
  const Params p{8, 4, 0, 0xe37e28c4271b5a2dULL, true};
  EXPECT_TRUE(scan(p, "ACGTACG").empty());
  EXPECT_EQ(scan(p, "ACGTACGT").size(), 1u);
  EXPECT_TRUE(scan(p, "").empty());
  const auto upper = scan(p, "ACGTTGCAAGGCTTACCA");
  const auto lower = scan(p, "acgttgcaaggcttacca");
  ASSERT_EQ(upper.size(), lower.size());
  for (std::size_t i = 0; i < upper.size(); ++i) EXPECT_EQ(upper[i].minimizer, lower[i].minimizer);
}

TEST(MinimizerScanner, AmbiguousBaseMarksTheKmersThatHoldIt) {
  std::mt19937_64 rng(5);
  const Params cases[] = {{10, 4, 0, 0xe37e28c4271b5a2dULL, true}, {7, 7, 0, 0, true}};
  for (const auto& p : cases) {
    for (char bad : {'N', 'U', 'n', '-'}) {
      std::string seq = random_dna(rng, 60);
      const std::size_t at = 25;
      seq[at] = bad;
      const auto got = scan(p, seq);
      ASSERT_EQ(got.size(), seq.size() - p.k + 1);
      for (std::size_t i = 0; i < got.size(); ++i) {
        const std::size_t end = i + p.k - 1;  // index of the k-mer's last base
        const bool holds = end >= at && end <= at + p.k - 2;
        if (p.k == p.l) {
          EXPECT_EQ(got[i].ambiguous, end >= at && end < at + p.l) << i;
        } else {
          EXPECT_EQ(got[i].ambiguous, holds) << bad << " k-mer " << i;
        }
        if (!got[i].ambiguous) {
          // The k-mer starting on the bad base keeps only the l-mers after it.
          const std::size_t from = i == at ? at + 1 : i;
          EXPECT_EQ(got[i].minimizer, reference_min(p, seq, from, i + p.k)) << i;
        }
      }
    }
  }
}

// Runs of clean bases between ambiguous ones, some shorter than an l-mer, at the database's
// shapes: each k-mer not marked takes the smallest of its clean l-mers, however many windows
// were broken before it.
TEST(MinimizerScanner, ManyAmbiguousBasesAtTheDatabaseShapes) {
  const Params cases[] = {
      {35, 31, 0, 0xe37e28c4271b5a2dULL, true},
      {31, 15, 0, 0xe37e28c4271b5a2dULL, true},
      {21, 11, 0, 0xe37e28c4271b5a2dULL, false},
  };
  std::mt19937_64 rng(17);
  for (const auto& p : cases) {
    for (int round = 0; round < 30; ++round) {
      std::string seq = random_dna(rng, 300 + rng() % 300);
      std::vector<std::size_t> bad;
      for (std::size_t at = rng() % 40; at < seq.size(); at += 1 + rng() % (round % 3 == 0 ? 20 : 90)) {
        seq[at] = "NRY-"[rng() % 4];
        bad.push_back(at);
      }
      const auto got = scan(p, seq);
      ASSERT_EQ(got.size(), seq.size() - p.k + 1);
      for (std::size_t i = 0; i < got.size(); ++i) {
        const std::size_t end = i + p.k - 1;
        bool holds = false;
        for (std::size_t b : bad) holds = holds || (end >= b && end <= b + p.k - 2);
        ASSERT_EQ(got[i].ambiguous, holds) << p.k << "/" << p.l << " k-mer " << i;
        if (holds) continue;
        // Unmarked: no ambiguous base but perhaps its first, which no l-mer after it holds.
        const std::size_t from = std::find(bad.begin(), bad.end(), i) != bad.end() ? i + 1 : i;
        EXPECT_EQ(got[i].minimizer, reference_min(p, seq, from, i + p.k)) << p.k << "/" << p.l << " at " << i;
      }
    }
  }
}

TEST(MinimizerScanner, MasksAndOrderingRules) {
  std::mt19937_64 rng(3);
  const std::string seq = random_dna(rng, 120);
  // Toggle bits above 2l change nothing; a zero seed mask means no mask.
  const auto a = scan({20, 8, 0, 0x5555, true}, seq);
  const auto b = scan({20, 8, ~std::uint64_t(0), 0xffff000000005555ULL, true}, seq);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].minimizer, b[i].minimizer);
  // The older reverse-complement form with l <= 16 keeps the l-mer itself.
  const auto old = scan({4, 4, 0, 0, false}, "TTTTGGGG");
  ASSERT_EQ(old.size(), 5u);
  EXPECT_EQ(old[0].minimizer, 0xffu);  // TTTT
  EXPECT_EQ(old[4].minimizer, 0xaau);  // GGGG
}

}  // namespace
}  // namespace orvan::taxsorter
