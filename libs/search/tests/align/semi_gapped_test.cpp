#include "orvan/search/align/semi_gapped.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "orvan/search/align/align_ex.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {
namespace {

std::vector<std::uint8_t> nt(const std::string& s) {
  std::vector<std::uint8_t> v;
  for (char c : s) v.push_back(static_cast<std::uint8_t>(std::string("ACGT").find(c)));
  return v;
}

// Seed letter first for forward extensions.
std::vector<std::uint8_t> seeded(const std::string& s) {
  auto v = nt(s);
  v.insert(v.begin(), 0);
  return v;
}

// Plain O(MN) reference: best score over all cells of an alignment that starts at the corner
// (global there, local at the far end); a gap of k letters costs open + k·extend.
int reference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, const ScoreMatrix& mx, int open,
              int extend) {
  const int m = static_cast<int>(a.size()), n = static_cast<int>(b.size());
  const int NEG = -1000000;
  std::vector<std::vector<int>> H(m + 1, std::vector<int>(n + 1, NEG)), E = H, F = H;
  H[0][0] = 0;
  int best = 0;
  for (int i = 0; i <= m; ++i)
    for (int j = 0; j <= n; ++j) {
      if (i == 0 && j == 0) continue;
      if (j > 0) E[i][j] = std::max(H[i][j - 1] - open - extend, E[i][j - 1] - extend);
      if (i > 0) F[i][j] = std::max(H[i - 1][j] - open - extend, F[i - 1][j] - extend);
      int h = std::max(E[i][j], F[i][j]);
      if (i > 0 && j > 0) h = std::max(h, H[i - 1][j - 1] + mx.score(a[i - 1], b[j - 1]));
      H[i][j] = h;
      best = std::max(best, h);
    }
  return best;
}

// Score of an operation list (far end first, as align_ex appends them) walked from the corner.
int rescore(const GapPrelimEditBlock& blk, const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
            const ScoreMatrix& mx, int open, int extend) {
  int i = 0, j = 0, s = 0;
  for (auto it = blk.ops.rbegin(); it != blk.ops.rend(); ++it) {
    if (it->op == GapEditOp::Substitution) {
      for (int k = 0; k < it->count; ++k, ++i, ++j) s += mx.score(a[i], b[j]);
    } else if (it->op == GapEditOp::Insertion) {
      s -= open + extend * it->count;
      i += it->count;
    } else {
      s -= open + extend * it->count;
      j += it->count;
    }
  }
  return s;
}

TEST(SemiGapped, WorkedExample) {
  const ScoreMatrix mx = nucleotide_matrix(2, -3);
  GapAlignContext ctx = GapAlignContext::create(1000, 20);
  const auto a = seeded("ACGTACGTAC"), b = seeded("ACGTCGTAC");
  EXPECT_EQ(lsearch_semi_gapped_align(a, 10, b, 9, mx, 5, 2, ctx, false), (ExtensionResult{11, 10, 9, false}));
  GapPrelimEditBlock blk = GapPrelimEditBlock::create();
  EXPECT_EQ(align_ex(a, 10, b, 9, mx, 5, 2, ctx, false, blk), (ExtensionResult{11, 10, 9, false}));
  EXPECT_EQ(rescore(blk, nt("ACGTACGTAC"), nt("ACGTCGTAC"), mx, 5, 2), 11);
}

TEST(SemiGapped, EdgeCases) {
  const ScoreMatrix mx = nucleotide_matrix(2, -3);
  GapAlignContext ctx = GapAlignContext::create(10, 20);
  const auto a = seeded("ACGT");
  EXPECT_EQ(lsearch_semi_gapped_align(a, 0, a, 4, mx, 5, 2, ctx, false), ExtensionResult{});
  EXPECT_EQ(lsearch_semi_gapped_align(a, 4, a, 0, mx, 5, 2, ctx, false), ExtensionResult{});
  EXPECT_EQ(ctx.cells.size(), 10u);
  EXPECT_EQ(lsearch_semi_gapped_align(a, 4, a, 4, mx, 5, 2, ctx, false), (ExtensionResult{8, 4, 4, false}));
  std::vector<std::uint8_t> fence{0, kFenceLetter, 1, 2};
  EXPECT_EQ(lsearch_semi_gapped_align(a, 4, fence, 3, mx, 5, 2, ctx, false), (ExtensionResult{0, 0, 0, true}));
  // X-drop 6 is raised to open + extend = 7; the mismatches stop the extension.
  ctx.x_dropoff = 6;
  const auto p = nt("AACGTTTTTT"), q = nt("AACGAAAAAA");  // element 0 is the seed letter
  EXPECT_EQ(lsearch_semi_gapped_align(p, 9, q, 9, mx, 5, 2, ctx, false), (ExtensionResult{6, 3, 3, false}));
  // Reverse: the slices end at the seed letters.
  ctx.x_dropoff = 20;
  const auto r = nt("ACGTA");
  EXPECT_EQ(lsearch_semi_gapped_align(r, 5, r, 5, mx, 5, 2, ctx, true), (ExtensionResult{10, 5, 5, false}));
}

TEST(SemiGapped, TiesKeepTheFirstBestCell) {
  // Match 1, mismatch −1: scores 1, 0, 1 along the diagonal; the first best cell is kept.
  const ScoreMatrix mx = nucleotide_matrix(1, -1);
  GapAlignContext ctx = GapAlignContext::create(100, 10);
  const auto a = seeded("ACA"), b = seeded("AGA");
  EXPECT_EQ(lsearch_semi_gapped_align(a, 3, b, 3, mx, 5, 2, ctx, false), (ExtensionResult{1, 1, 1, false}));
  GapPrelimEditBlock blk = GapPrelimEditBlock::create();
  EXPECT_EQ(align_ex(a, 3, b, 3, mx, 5, 2, ctx, false, blk), (ExtensionResult{1, 1, 1, false}));
  ASSERT_EQ(blk.ops.size(), 1u);
  EXPECT_EQ(blk.ops[0], (PrelimOp{1, GapEditOp::Substitution}));
}

TEST(SemiGapped, AlignExTraceback) {
  const ScoreMatrix mx = nucleotide_matrix(2, -3);
  GapAlignContext ctx = GapAlignContext::create(100, 30);
  const std::uint64_t calls = PROFILE_ALIGNEX_CALLS.load(), cells = PROFILE_ALIGNEX_CELLS.load();
  GapPrelimEditBlock blk = GapPrelimEditBlock::create();
  const auto a = seeded("ACGTA");
  EXPECT_EQ(align_ex(a, 0, a, 5, mx, 5, 2, ctx, false, blk), ExtensionResult{});
  EXPECT_EQ(PROFILE_ALIGNEX_CALLS.load(), calls + 1);
  EXPECT_EQ(PROFILE_ALIGNEX_CELLS.load(), cells);
  EXPECT_TRUE(blk.ops.empty());
  EXPECT_EQ(align_ex(a, 5, a, 5, mx, 5, 2, ctx, false, blk), (ExtensionResult{10, 5, 5, false}));
  ASSERT_EQ(blk.ops.size(), 1u);
  EXPECT_EQ(blk.ops[0], (PrelimOp{5, GapEditOp::Substitution}));
  EXPECT_GT(PROFILE_ALIGNEX_CELLS.load(), cells);
  // One extra letter in A: from the far end 3 × k, 6 × 1, 3 × j.
  blk.reset();
  const auto p = seeded("ACGTACGTTACGTACGTACG"), q = seeded("ACGTACGTACGTACGTACG");
  const auto res = align_ex(p, 20, q, 19, mx, 5, 2, ctx, false, blk);
  EXPECT_EQ(res.score, 19 * 2 - 7);
  ASSERT_EQ(blk.ops.size(), 3u);
  EXPECT_EQ(blk.ops[1], (PrelimOp{1, GapEditOp::Insertion}));
  EXPECT_EQ(blk.ops[0].op, GapEditOp::Substitution);
  EXPECT_EQ(blk.ops[0].count + blk.ops[2].count, 19);
  // A fence in the first row: fence_hit and an empty block.
  blk.reset();
  std::vector<std::uint8_t> fence{0, kFenceLetter, 1};
  EXPECT_EQ(align_ex(a, 5, fence, 2, mx, 5, 2, ctx, false, blk), (ExtensionResult{0, 0, 0, true}));
  EXPECT_TRUE(blk.ops.empty());
}

TEST(SemiGapped, RandomAgainstReference) {
  std::mt19937 rng(7);
  const ScoreMatrix prot = blosum62();
  const ScoreMatrix nuc = nucleotide_matrix(1, -2);
  GapAlignContext ctx = GapAlignContext::create(1000, 100000);
  for (int iter = 0; iter < 300; ++iter) {
    const bool protein = iter % 2 == 0;
    const ScoreMatrix& mx = protein ? prot : nuc;
    const int alphabet = protein ? 24 : 4;
    const int m = 1 + static_cast<int>(rng() % 60), n = 1 + static_cast<int>(rng() % 60);
    std::vector<std::uint8_t> a(m), b(n);
    for (auto& c : a) c = static_cast<std::uint8_t>(protein ? 1 + rng() % alphabet : rng() % alphabet);
    // Related sequences: b copies a with mutations and indels.
    for (int j = 0; j < n; ++j)
      b[j] = (j < m && rng() % 4 != 0) ? a[j]
                                       : static_cast<std::uint8_t>(protein ? 1 + rng() % alphabet : rng() % alphabet);
    if (n > 5 && rng() % 2) b.erase(b.begin() + 2 + static_cast<long>(rng() % (n - 4)));
    const int nn = static_cast<int>(b.size());
    const int open = protein ? 11 : 2, extend = protein ? 1 : 1;
    const int ref = reference(a, b, mx, open, extend);
    std::vector<std::uint8_t> fa(a), fb(b);
    fa.insert(fa.begin(), 0);
    fb.insert(fb.begin(), 0);
    const auto fwd = lsearch_semi_gapped_align(fa, m, fb, nn, mx, open, extend, ctx, false);
    EXPECT_EQ(fwd.score, ref) << iter;
    GapPrelimEditBlock blk = GapPrelimEditBlock::create();
    const auto tb = align_ex(fa, m, fb, nn, mx, open, extend, ctx, false, blk);
    EXPECT_EQ(tb, fwd) << iter;
    EXPECT_EQ(rescore(blk, a, b, mx, open, extend), ref) << iter;
    // Reverse over the reversed sequences gives the same score.
    std::vector<std::uint8_t> ra(a.rbegin(), a.rend()), rb(b.rbegin(), b.rend());
    EXPECT_EQ(lsearch_semi_gapped_align(ra, m, rb, nn, mx, open, extend, ctx, true).score, ref) << iter;
    // The restricted kernel is a lower estimate.
    EXPECT_LE(lsearch_restricted_gapped_align(fa, m, fb, nn, mx, open, extend, ctx, false).score, ref);
  }
}

TEST(SemiGapped, BufferedTracebackIsThePlainOne) {
  // Both directions, x-drops that stop the band early and late, subjects longer than the band
  // reaches, lengths past a slice's end and fences: the buffered letters must give the plain
  // kernel's result and edit operations.
  std::mt19937 rng(11);
  const ScoreMatrix prot = blosum62();
  for (int iter = 0; iter < 2000; ++iter) {
    const int m = 1 + static_cast<int>(rng() % 120), n = 1 + static_cast<int>(rng() % 400);
    std::vector<std::uint8_t> a(static_cast<std::size_t>(m) + 1), b(static_cast<std::size_t>(n) + 1);
    for (auto& c : a) c = static_cast<std::uint8_t>(1 + rng() % 24);
    for (std::size_t j = 0; j < b.size(); ++j)
      b[j] = (j < a.size() && rng() % 3 != 0) ? a[j] : static_cast<std::uint8_t>(1 + rng() % 24);
    if (iter % 7 == 0) b[rng() % b.size()] = kFenceLetter;
    // Now and then a length past the slice: the letters beyond read as 0.
    const int nn = iter % 11 == 0 ? n + 5 : n;
    const int xdrop = iter % 3 == 0 ? 15 : (iter % 3 == 1 ? 60 : 400);
    const bool reverse = iter % 2 == 1;
    GapAlignContext c1 = GapAlignContext::create(1000, xdrop), c2 = GapAlignContext::create(1000, xdrop);
    GapPrelimEditBlock b1 = GapPrelimEditBlock::create(), b2 = GapPrelimEditBlock::create();
    const auto plain = align_ex_plain(a, m, b, nn, prot, 11, 1, c1, reverse, b1);
    const auto fast = align_ex(a, m, b, nn, prot, 11, 1, c2, reverse, b2);
    ASSERT_EQ(fast, plain) << iter;
    ASSERT_EQ(b2.ops.size(), b1.ops.size()) << iter;
    for (std::size_t k = 0; k < b1.ops.size(); ++k) {
      ASSERT_EQ(b2.ops[k].op, b1.ops[k].op) << iter;
      ASSERT_EQ(b2.ops[k].count, b1.ops[k].count) << iter;
    }
  }
}

TEST(SemiGapped, RestrictedGapsOnlyOnTenthRowsAndColumns) {
  const ScoreMatrix mx = nucleotide_matrix(2, -3);
  GapAlignContext ctx = GapAlignContext::create(100, 50);
  // An extra letter in A after 4 matches: the full kernel opens a vertical gap at column 4,
  // the restricted one only at column 10 or 0.
  const auto a = seeded("ACGTTACGTACGTACGTACG"), b = seeded("ACGTACGTACGTACGTACG");
  const auto full = lsearch_semi_gapped_align(a, 20, b, 19, mx, 5, 2, ctx, false);
  const auto restricted = lsearch_restricted_gapped_align(a, 20, b, 19, mx, 5, 2, ctx, false);
  EXPECT_EQ(full.score, 38 - 7);
  EXPECT_LT(restricted.score, full.score);
  EXPECT_FALSE(restricted.fence_hit);
  // Without gaps both agree.
  const auto same = seeded("ACGTACGTACGT");
  EXPECT_EQ(lsearch_restricted_gapped_align(same, 12, same, 12, mx, 5, 2, ctx, false).score, 24);
}

}  // namespace
}  // namespace orvan::search

namespace orvan::search {
namespace {

// The lane kernel and its one-cell twin: same result, same cells left behind.
void expect_twins_agree(const std::vector<std::uint8_t>& a, int m, const std::vector<std::uint8_t>& b, int n,
                        const ScoreMatrix& mx, int open, int extend, int xdrop, bool reverse, const std::string& what) {
  GapAlignContext lanes = GapAlignContext::create(1000, xdrop), single = GapAlignContext::create(1000, xdrop);
  const ExtensionResult got = lsearch_semi_gapped_align(a, m, b, n, mx, open, extend, lanes, reverse);
  const ExtensionResult want = lsearch_semi_gapped_align_scalar(a, m, b, n, mx, open, extend, single, reverse);
  EXPECT_EQ(got, want) << what;
  ASSERT_EQ(lanes.cells.size(), single.cells.size()) << what;
  for (std::size_t i = 0; i < lanes.cells.size(); ++i) {
    if (lanes.cells[i].score != single.cells[i].score || lanes.cells[i].gap_score != single.cells[i].gap_score) {
      ADD_FAILURE() << what << ": cell " << i << " differs";
      return;
    }
  }
}

std::vector<std::uint8_t> random_letters(std::mt19937& rng, int len, int alphabet, int low) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(len));
  for (auto& c : v) c = static_cast<std::uint8_t>(low + static_cast<int>(rng() % static_cast<unsigned>(alphabet)));
  return v;
}

// A copy of `a` with substitutions at `change` rate and insertions and deletions at a tenth of it.
std::vector<std::uint8_t> mutate(std::mt19937& rng, const std::vector<std::uint8_t>& a, double change, int alphabet,
                                 int low) {
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<std::uint8_t> b;
  for (std::uint8_t c : a) {
    const double r = u(rng);
    if (r < change / 10) continue;
    if (r < change / 5)
      b.push_back(static_cast<std::uint8_t>(low + static_cast<int>(rng() % static_cast<unsigned>(alphabet))));
    b.push_back(u(rng) < change
                    ? static_cast<std::uint8_t>(low + static_cast<int>(rng() % static_cast<unsigned>(alphabet)))
                    : c);
  }
  return b;
}

TEST(SemiGappedLanes, RandomPairsAgreeWithTheTwin) {
  struct Case {
    const char* name;
    bool protein;
    double change;  // 1 = unrelated
    int open, extend, xdrop;
    bool fence;
  };
  const std::vector<Case> cases = {
      {"unrelated nucleotides", false, 1.0, 5, 2, 22, false},
      {"distant nucleotides", false, 0.4, 5, 2, 30, false},
      {"close nucleotides", false, 0.1, 5, 2, 30, false},
      {"identical nucleotides", false, 0.0, 5, 2, 30, false},
      {"free gap opening", false, 0.3, 0, 2, 25, false},
      {"cheap gaps", false, 0.3, 1, 1, 40, false},
      {"wide band", false, 0.3, 5, 2, 200, false},
      {"fence letters", false, 0.1, 5, 2, 30, true},
      {"unrelated proteins", true, 1.0, 11, 1, 38, false},
      {"related proteins", true, 0.3, 11, 1, 38, false},
      {"related proteins with fences", true, 0.2, 11, 1, 60, true},
      // Narrow X-drops: cells fail inside groups, right after a new best.
      {"narrow nucleotides", false, 0.3, 2, 1, 4, false},
      {"narrow proteins", true, 0.4, 3, 1, 5, false},
      {"narrow unrelated proteins", true, 1.0, 2, 1, 6, false},
  };
  const ScoreMatrix nuc = nucleotide_matrix(2, -3), prot = blosum62();
  std::mt19937 rng(2026);
  for (const Case& c : cases) {
    const ScoreMatrix& mx = c.protein ? prot : nuc;
    const int alphabet = c.protein ? 22 : 4, low = c.protein ? 1 : 0;
    for (int iter = 0; iter < 60; ++iter) {
      const int len = 1 + static_cast<int>(rng() % (iter < 20 ? 9 : 400));
      std::vector<std::uint8_t> a = random_letters(rng, len, alphabet, low);
      std::vector<std::uint8_t> b = c.change >= 1.0
                                        ? random_letters(rng, 1 + static_cast<int>(rng() % 400), alphabet, low)
                                        : mutate(rng, a, c.change, alphabet, low);
      if (b.empty()) b.push_back(static_cast<std::uint8_t>(low));
      // A short exact seed so that unrelated pairs extend a little before they die.
      for (std::size_t i = 0; i < std::min<std::size_t>({a.size(), b.size(), 12}); ++i) b[i] = a[i];
      if (c.fence) b[rng() % b.size()] = kFenceLetter;
      const int m = static_cast<int>(a.size()), n = static_cast<int>(b.size());
      const std::string what = std::string(c.name) + " #" + std::to_string(iter);
      std::vector<std::uint8_t> fa(a), fb(b);
      fa.insert(fa.begin(), 0);
      fb.insert(fb.begin(), 0);
      expect_twins_agree(fa, m, fb, n, mx, c.open, c.extend, c.xdrop, false, what + " forward");
      expect_twins_agree(a, m, b, n, mx, c.open, c.extend, c.xdrop, true, what + " reverse");
    }
  }
}

// The restricted kernel with its column letters buffered and its gap rows and columns counted
// gives the plain kernel's result: both directions, bands that start past column 0 (so the
// count of gap columns starts mid-way), lengths past a slice's end, bands far wider than the
// subject, narrow X-drops, gap costs of 2^24, and a thread buffer left longer by an earlier,
// longer call; and it leaves the plain kernel's cells.
TEST(SemiGappedRestricted, BufferedIsThePlainOne) {
  struct Case {
    const char* name;
    bool protein;
    double change;  // 1 = unrelated
    int open, extend, xdrop;
    int past_end;  // letters asked for beyond the slice
  };
  const std::vector<Case> cases = {
      {"related proteins", true, 0.3, 11, 1, 38, 0},
      {"close proteins", true, 0.05, 11, 1, 60, 0},
      {"unrelated proteins", true, 1.0, 11, 1, 38, 0},
      {"narrow X-drop", true, 0.4, 3, 1, 5, 0},
      {"wide band", true, 0.3, 11, 1, 400, 0},
      {"free gap opening", false, 0.3, 0, 2, 25, 0},
      {"nucleotides", false, 0.2, 5, 2, 30, 0},
      {"past the slice", true, 0.2, 11, 1, 60, 7},
      {"narrow unrelated proteins", true, 1.0, 2, 1, 6, 0},
      {"narrow nucleotides", false, 0.3, 2, 1, 4, 0},
      {"gap extensions of 2^24", true, 0.3, 0, 1 << 24, 1, 0},
      {"gap extensions of 2^24 and an opening", true, 0.3, 1, 1 << 24, 1, 0},
  };
  const ScoreMatrix nuc = nucleotide_matrix(2, -3), prot = blosum62();
  std::mt19937 rng(4242);
  for (const Case& c : cases) {
    const ScoreMatrix& mx = c.protein ? prot : nuc;
    const int alphabet = c.protein ? 22 : 4, low = c.protein ? 1 : 0;
    for (int iter = 0; iter < 80; ++iter) {
      const int len = 1 + static_cast<int>(rng() % (iter < 20 ? 12 : 500));
      std::vector<std::uint8_t> a = random_letters(rng, len, alphabet, low);
      std::vector<std::uint8_t> b = c.change >= 1.0
                                        ? random_letters(rng, 1 + static_cast<int>(rng() % 500), alphabet, low)
                                        : mutate(rng, a, c.change, alphabet, low);
      if (b.empty()) b.push_back(static_cast<std::uint8_t>(low));
      for (std::size_t i = 0; i < std::min<std::size_t>({a.size(), b.size(), 12}); ++i) b[i] = a[i];
      const int m = static_cast<int>(a.size()), n = static_cast<int>(b.size()) + c.past_end;
      for (const bool reverse : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(iter) + (reverse ? " reverse" : " forward"));
        GapAlignContext c1 = GapAlignContext::create(1000, c.xdrop), c2 = GapAlignContext::create(1000, c.xdrop);
        const auto plain = lsearch_restricted_gapped_align_plain(a, m, b, n, mx, c.open, c.extend, c1, reverse);
        const auto fast = lsearch_restricted_gapped_align(a, m, b, n, mx, c.open, c.extend, c2, reverse);
        ASSERT_EQ(fast, plain);
        ASSERT_EQ(c2.cells.size(), c1.cells.size());
        for (std::size_t i = 0; i < c1.cells.size(); ++i) {
          ASSERT_EQ(c2.cells[i].score, c1.cells[i].score) << "cell " << i;
          ASSERT_EQ(c2.cells[i].gap_score, c1.cells[i].gap_score) << "cell " << i;
        }
      }
    }
  }
}

// The reusing kernel gives what a fresh run gives, whatever it met before on the thread:
// pairs met again, pairs equal near their corner and different further on, bounds that
// stopped an earlier run (rows run out, the column bound met) moved, other X-drops, costs
// and matrices, and fences.
TEST(SemiGappedReuse, GivesWhatAFreshRunGives) {
  std::mt19937 rng(77);
  const ScoreMatrix nuc = nucleotide_matrix(2, -3), other = nucleotide_matrix(1, -2);
  // A family of related stretches: a chance pair and variants of a related one, as a genome
  // region meets the alleles of one gene family.
  const std::vector<std::uint8_t> genome = random_letters(rng, 700, 4, 0);
  std::vector<std::vector<std::uint8_t>> family{random_letters(rng, 700, 4, 0), mutate(rng, genome, 0.05, 4, 0)};
  for (int k = 0; k < 6; ++k) {
    auto v = family[1];
    v[static_cast<std::size_t>(20 + rng() % 600)] ^= 1;  // one change somewhere past the corner
    family.push_back(v);
  }
  family.push_back(family[1]);
  family.back()[37] = kFenceLetter;
  struct Setting {
    const ScoreMatrix* mx;
    int open, extend, xdrop;
  };
  const Setting settings[] = {{&nuc, 5, 2, 30}, {&nuc, 5, 2, 12}, {&other, 5, 2, 30}, {&nuc, 2, 1, 30}};
  GapAlignContext fresh = GapAlignContext::create(1000, 30), reused = GapAlignContext::create(1000, 30);
  for (int round = 0; round < 400; ++round) {
    const Setting& st = settings[rng() % 4];
    const auto& b = family[rng() % family.size()];
    const bool reverse = rng() % 2 != 0;
    // Bounds: whole stretches, or cut short so that rows run out or the window meets them.
    const int m = rng() % 3 == 0 ? 5 + static_cast<int>(rng() % 60) : static_cast<int>(genome.size()) - 1;
    const int n = rng() % 3 == 0 ? 5 + static_cast<int>(rng() % 60) : static_cast<int>(b.size()) - 1;
    fresh.x_dropoff = reused.x_dropoff = st.xdrop;
    const ExtensionResult want = lsearch_semi_gapped_align(genome, m, b, n, *st.mx, st.open, st.extend, fresh, reverse);
    const ExtensionResult got =
        lsearch_semi_gapped_align_reusing(genome, m, b, n, *st.mx, st.open, st.extend, reused, reverse);
    ASSERT_EQ(got, want) << "round " << round << " m " << m << " n " << n << (reverse ? " reverse" : " forward");
  }
}

// Related genes of one resistance family, each against the others from both ends.
TEST(SemiGappedLanes, RealGenesAgreeWithTheTwin) {
  const std::filesystem::path fsa = "/usr/share/resfinder/db/beta-lactam.fsa";
  std::ifstream in(fsa);
  if (!in) GTEST_SKIP() << "no " << fsa;
  std::vector<std::vector<std::uint8_t>> genes;
  std::string line;
  while (std::getline(in, line) && genes.size() < 40) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      genes.emplace_back();
      continue;
    }
    if (genes.empty()) continue;
    for (char ch : line) {
      const auto p = std::string("ACGT").find(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
      genes.back().push_back(static_cast<std::uint8_t>(p == std::string::npos ? 0 : p));
    }
  }
  ASSERT_GE(genes.size(), 10u);
  const ScoreMatrix nuc = nucleotide_matrix(2, -3);
  for (std::size_t i = 0; i + 1 < genes.size(); ++i) {
    const auto& a = genes[i];
    const auto& b = genes[i + 1];
    if (a.empty() || b.empty()) continue;
    const int m = static_cast<int>(a.size()), n = static_cast<int>(b.size());
    const std::string what = "genes " + std::to_string(i) + " and " + std::to_string(i + 1);
    expect_twins_agree(a, m - 1, b, n - 1, nuc, 5, 2, 30, false, what + " forward");
    expect_twins_agree(a, m, b, n, nuc, 5, 2, 30, true, what + " reverse");
    // From the middle of both, as a seed found there would start.
    const int half_a = m / 2, half_b = n / 2;
    const std::vector<std::uint8_t> ra(a.begin() + half_a, a.end()), rb(b.begin() + half_b, b.end());
    expect_twins_agree(ra, static_cast<int>(ra.size()) - 1, rb, static_cast<int>(rb.size()) - 1, nuc, 5, 2, 30, false,
                       what + " from the middle");
  }
}

}  // namespace
}  // namespace orvan::search

namespace orvan::search {
namespace {

// The traceback kernel's rows taken four cells at a time give the plain kernel's result, edit
// operations and cells left behind: cells that fail the X-drop inside a group (narrow X-drops,
// unrelated pairs), free gap openings and extensions, bands wider than the subject, fences, and
// both directions.
TEST(TracebackLanes, RandomPairsGiveThePlainEditScript) {
  struct Case {
    const char* name;
    bool protein;
    double change;  // 1 = unrelated
    int open, extend, xdrop;
    bool fence;
  };
  const std::vector<Case> cases = {
      {"related proteins", true, 0.3, 11, 1, 38, false},
      {"close proteins", true, 0.05, 11, 1, 100, false},
      {"unrelated proteins", true, 1.0, 11, 1, 38, false},
      {"proteins with fences", true, 0.2, 11, 1, 60, true},
      {"wide band", true, 0.3, 11, 1, 400, false},
      {"narrow proteins", true, 0.4, 3, 1, 5, false},
      {"narrow unrelated proteins", true, 1.0, 2, 1, 6, false},
      {"free gap extension", true, 0.3, 10, 0, 30, false},
      {"free gap opening", false, 0.3, 0, 2, 25, false},
      {"nucleotides", false, 0.2, 5, 2, 30, false},
      {"narrow nucleotides", false, 0.3, 2, 1, 4, false},
  };
  const ScoreMatrix nuc = nucleotide_matrix(2, -3), prot = blosum62();
  std::mt19937 rng(1229);
  for (const Case& c : cases) {
    const ScoreMatrix& mx = c.protein ? prot : nuc;
    const int alphabet = c.protein ? 22 : 4, low = c.protein ? 1 : 0;
    for (int iter = 0; iter < 80; ++iter) {
      const int len = 1 + static_cast<int>(rng() % (iter < 20 ? 9 : 400));
      std::vector<std::uint8_t> a = random_letters(rng, len, alphabet, low);
      std::vector<std::uint8_t> b = c.change >= 1.0
                                        ? random_letters(rng, 1 + static_cast<int>(rng() % 400), alphabet, low)
                                        : mutate(rng, a, c.change, alphabet, low);
      if (b.empty()) b.push_back(static_cast<std::uint8_t>(low));
      for (std::size_t i = 0; i < std::min<std::size_t>({a.size(), b.size(), 12}); ++i) b[i] = a[i];
      if (c.fence) b[rng() % b.size()] = kFenceLetter;
      const int m = static_cast<int>(a.size()), n = static_cast<int>(b.size());
      for (const bool reverse : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(iter) + (reverse ? " reverse" : " forward"));
        GapAlignContext c1 = GapAlignContext::create(1000, c.xdrop), c2 = GapAlignContext::create(1000, c.xdrop);
        GapPrelimEditBlock b1 = GapPrelimEditBlock::create(), b2 = GapPrelimEditBlock::create();
        const auto plain = align_ex_plain(a, m, b, n, mx, c.open, c.extend, c1, reverse, b1);
        const auto lanes = align_ex(a, m, b, n, mx, c.open, c.extend, c2, reverse, b2);
        ASSERT_EQ(lanes, plain);
        ASSERT_EQ(b2.ops.size(), b1.ops.size());
        for (std::size_t k = 0; k < b1.ops.size(); ++k) {
          ASSERT_EQ(b2.ops[k].op, b1.ops[k].op) << k;
          ASSERT_EQ(b2.ops[k].count, b1.ops[k].count) << k;
        }
        ASSERT_EQ(c2.cells.size(), c1.cells.size());
        for (std::size_t i = 0; i < c1.cells.size(); ++i) {
          ASSERT_EQ(c2.cells[i].score, c1.cells[i].score) << "cell " << i;
          ASSERT_EQ(c2.cells[i].gap_score, c1.cells[i].gap_score) << "cell " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvan::search
