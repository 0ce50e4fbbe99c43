#include "orvan/search/align/striped_sw.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "orvan/search/align/semi_gapped.hpp"

namespace orvan::search {
namespace {

std::vector<std::uint8_t> codes(const std::string& s) {
  std::vector<std::uint8_t> v;
  for (char c : s) v.push_back(static_cast<std::uint8_t>(std::string("ACGT").find(c)));
  return v;
}

// Plain O(nm) local alignment. Rows: subject letters; columns: query letters. A gap of k
// subject letters costs goe + (k − 1)·extend, a gap of k query letters goe + k·extend.
long reference(const std::vector<std::uint8_t>& q, const std::vector<std::uint8_t>& s, const ScoreMatrix& mx,
               long open, long extend) {
  const long goe = open + extend, NEG = -(1L << 40);
  const std::size_t n = q.size();
  std::vector<long> hp(n + 1, 0), ep(n + 1, NEG);
  long best = 0;
  for (std::uint8_t c : s) {
    if (c >= mx.cols) continue;
    std::vector<long> h(n + 1, 0), e(n + 1, NEG);
    long f = NEG;
    for (std::size_t j = 1; j <= n; ++j) {
      e[j] = std::max(hp[j] - goe, ep[j] - extend);
      f = std::max(h[j - 1] - goe - extend, f - extend);
      h[j] = std::max({0L, hp[j - 1] + mx.score(c, q[j - 1]), e[j], f});
      best = std::max(best, h[j]);
    }
    hp = h;
    ep = e;
  }
  return best;
}

TEST(StripedSw, SmallCases) {
  const ScoreMatrix mx = nucleotide_matrix(2, -3);
  const auto acgt = codes("ACGT");
  EXPECT_EQ(striped_sw_score(acgt, acgt, mx, 5, 2), 8u);
  EXPECT_EQ(striped_sw_score_avx2(acgt, acgt, mx, 5, 2), 8u);
  EXPECT_EQ(detail::sw16_portable(acgt, acgt, mx, 5, 2), 8u);
  const std::vector<std::uint8_t> none;
  EXPECT_EQ(striped_sw_score(none, acgt, mx, 5, 2), 0u);
  EXPECT_EQ(striped_sw_score_avx2(acgt, none, mx, 5, 2), 0u);
  // Subject letters at or above the matrix's columns are skipped.
  const std::vector<std::uint8_t> high{16, 17, 200};
  EXPECT_EQ(striped_sw_score(acgt, high, mx, 5, 2), 0u);
  EXPECT_EQ(striped_sw_score_avx2(acgt, high, mx, 5, 2), 0u);
  const std::vector<std::uint8_t> spaced{0, 16, 1, 2, 200, 3};
  EXPECT_EQ(striped_sw_score(acgt, spaced, mx, 5, 2), 8u);
}

TEST(StripedSw, GapCostsOnEachSide) {
  const ScoreMatrix mx = nucleotide_matrix(2, -3);
  const std::string half = "ACGTTGCAACGGTACCATGA";  // 20 letters
  const auto plain = codes(half + half);
  // One extra query letter: both halves minus (goe + extend).
  const auto q_extra = codes(half + "T" + half);
  EXPECT_EQ(striped_sw_score(q_extra, plain, mx, 5, 2), 80u - 9u);
  EXPECT_EQ(striped_sw_score_avx2(q_extra, plain, mx, 5, 2), 80u - 9u);
  // One extra subject letter: both halves minus goe.
  EXPECT_EQ(striped_sw_score(plain, q_extra, mx, 5, 2), 80u - 7u);
  EXPECT_EQ(striped_sw_score_avx2(plain, q_extra, mx, 5, 2), 80u - 7u);
}

TEST(StripedSw, SaturationOfThe16BitKernel) {
  // A large match reward reaches the 16-bit limit with short sequences: 400 × 100.
  const ScoreMatrix mx = nucleotide_matrix(100, -3);
  std::mt19937 rng(2);
  std::vector<std::uint8_t> s(400);
  for (auto& c : s) c = static_cast<std::uint8_t>(rng() % 4);
  EXPECT_EQ(striped_sw_score(s, s, mx, 5, 2), 40000u);
  EXPECT_EQ(striped_sw_score_avx2(s, s, mx, 5, 2), 32767u);
  EXPECT_EQ(detail::sw16_portable(s, s, mx, 5, 2), 32767u);
  if (detail::cpu_has_avx2()) {
    EXPECT_EQ(detail::sw16_avx2(s, s, mx, 5, 2), 32767u);
  }
}

TEST(StripedSw, KernelsAgreeWithEachOtherAndTheReference) {
  std::mt19937 rng(99);
  const ScoreMatrix prot = blosum62();
  const ScoreMatrix nuc = nucleotide_matrix(1, -2);
  const bool avx2 = detail::cpu_has_avx2();
  for (int it = 0; it < 400; ++it) {
    const bool protein = it % 2 == 0;
    const ScoreMatrix& mx = protein ? prot : nuc;
    const int lq = 1 + static_cast<int>(rng() % 90), ls = 1 + static_cast<int>(rng() % 90);
    std::vector<std::uint8_t> q(lq), s(ls);
    auto letter = [&] { return static_cast<std::uint8_t>(protein ? 1 + rng() % 25 : rng() % 4); };
    for (auto& c : q) c = letter();
    // Half the subjects share a piece of the query with long gaps on either side.
    for (int j = 0; j < ls; ++j) s[j] = (it % 4 < 2 && j < lq && rng() % 5) ? q[j] : letter();
    if (it % 4 == 0 && ls > 40) s.insert(s.begin() + 20, 18, letter());
    if (it % 4 == 1 && lq > 40) q.erase(q.begin() + 10, q.begin() + 30);
    const int open = protein ? 11 : 2, extend = 1;
    const long ref = reference(q, s, mx, open, extend);
    EXPECT_EQ(striped_sw_score(q, s, mx, open, extend), ref) << it;
    EXPECT_EQ(detail::sw16_portable(q, s, mx, static_cast<std::int16_t>(open), extend), ref) << it;
    if (avx2) {
      EXPECT_EQ(detail::sw16_avx2(q, s, mx, static_cast<std::int16_t>(open), extend), ref) << it;
    }
  }
}

TEST(PackedNucl, ForwardAndReverse) {
  const ScoreMatrix mx = nucleotide_matrix(2, -3);
  std::vector<LsearchGapDP> cells(10);
  // Forward: byte 0 is never read; byte 1 holds A, C, G, T (high bits first).
  const std::vector<std::uint8_t> a{0xFF, 0x1B};
  const std::vector<std::uint8_t> b{9, 0, 1, 2, 3};  // seed code, then A C G T
  EXPECT_EQ(lsearch_align_packed_nucl(b, 4, a, 4, mx, 5, 2, cells, false, 20), (std::tuple{8, 4, 4}));
  EXPECT_EQ(lsearch_align_packed_nucl(b, 0, a, 4, mx, 5, 2, cells, false, 20), (std::tuple{0, 0, 0}));
  // Reverse reads A backwards from its last base when M is a multiple of 4: with A holding
  // ACGT, the rows read T, G, C, A; B reversed from its end.
  const std::vector<std::uint8_t> ar{0x1B};
  const std::vector<std::uint8_t> br{0, 1, 2, 3};
  EXPECT_EQ(lsearch_align_packed_nucl(br, 4, ar, 4, mx, 5, 2, cells, true, 20), (std::tuple{8, 4, 4}));
  // The same extension over unpacked letters agrees.
  GapAlignContext ctx = GapAlignContext::create(10, 20);
  const std::vector<std::uint8_t> unpacked{9, 0, 1, 2, 3};
  const auto r = lsearch_semi_gapped_align(unpacked, 4, b, 4, mx, 5, 2, ctx, false);
  EXPECT_EQ(r.score, 8);
}

}  // namespace
}  // namespace orvan::search
