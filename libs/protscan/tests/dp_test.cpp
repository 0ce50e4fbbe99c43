// The alignment kernels against a plain full-matrix reference, and every traceback re-scored.
#include "orvan/protscan/dp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "orvan/protscan/sequence.hpp"
#include "protein_fixtures.hpp"

namespace orvan::protscan {
namespace {

using testing::mutate;
using testing::random_protein;

std::vector<std::int8_t> codes(std::string_view text) { return Sequence::from_string(text, amino_acid_traits()); }

// Best local score with three full matrices. A gap of k residues costs open + k * extend when
// open_plus_extend is set, open + (k - 1) * extend otherwise; masked pairs score `masked`.
std::int32_t reference_score(Residues q, Residues t, const ScoreMatrix& m, bool open_plus_extend, bool masked_zero) {
  const std::int32_t first = m.gap_open() + (open_plus_extend ? m.gap_extend() : 0), ext = m.gap_extend();
  const std::size_t Q = q.size(), T = t.size();
  const std::int32_t ninf = -1'000'000;
  std::vector<std::vector<std::int32_t>> H(Q + 1, std::vector<std::int32_t>(T + 1, 0)), E = H, F = H;
  for (auto& r : E) std::fill(r.begin(), r.end(), ninf);
  for (auto& r : F) std::fill(r.begin(), r.end(), ninf);
  std::int32_t best = 0;
  for (std::size_t i = 1; i <= Q; ++i)
    for (std::size_t j = 1; j <= T; ++j) {
      const bool masked = ((static_cast<std::uint8_t>(q[i - 1]) | static_cast<std::uint8_t>(t[j - 1])) & 0x80) != 0;
      const std::int32_t s = masked && masked_zero
                                 ? 0
                                 : m.row(static_cast<std::uint8_t>(q[i - 1]))[static_cast<std::uint8_t>(t[j - 1]) & 31];
      E[i][j] = std::max(E[i - 1][j] - ext, H[i - 1][j] - first);
      F[i][j] = std::max(F[i][j - 1] - ext, H[i][j - 1] - first);
      H[i][j] = std::max({H[i - 1][j - 1] + s, E[i][j], F[i][j], 0});
      best = std::max(best, H[i][j]);
    }
  return best;
}

// The transcript walks both sequences inside the reported ranges and its counts agree.
void check_alignment(const Hsp& h, Residues q, Residues t, const ScoreMatrix& m, bool open_plus_extend) {
  std::int32_t mq = 0, mt = 0, ident = 0, mism = 0, gaps = 0;
  for (auto op : h.transcript) {
    mq += op != 'I';
    mt += op != 'D';
    ident += op == 'M';
    mism += op == 'X';
    gaps += op == 'D' || op == 'I';
  }
  EXPECT_EQ(h.query_range.end - h.query_range.begin, mq);
  EXPECT_EQ(h.subject_range.end - h.subject_range.begin, mt);
  EXPECT_EQ(h.identities, ident);
  EXPECT_EQ(h.mismatches, mism);
  EXPECT_EQ(h.gaps, gaps);
  EXPECT_EQ(h.length, static_cast<std::int32_t>(h.transcript.size()));
  EXPECT_EQ(h.query_range2.begin, h.query_range.begin);
  EXPECT_EQ(rescore_transcript(h, q, t, m, open_plus_extend), h.score);
  ASSERT_FALSE(h.transcript.empty());
  EXPECT_TRUE(h.transcript.front() == 'M' || h.transcript.front() == 'X');
  EXPECT_TRUE(h.transcript.back() == 'M' || h.transcript.back() == 'X');
}

struct Pair {
  std::vector<std::int8_t> q, t;
};

std::vector<Pair> pairs() {
  std::mt19937 rng(42);
  std::vector<Pair> out;
  for (double identity : {30.0, 50.0, 70.0, 90.0, 100.0}) {
    for (int k = 0; k < 4; ++k) {
      auto q = random_protein(40 + 37 * k, rng);
      out.push_back({q, mutate(q, identity, rng)});
    }
  }
  out.push_back({random_protein(120, rng), random_protein(90, rng)});
  for (const auto& r : testing::resfinder_proteins("aminoglycoside.fsa", 6))
    out.push_back({r.sequence, mutate(r.sequence, 60, rng)});
  return out;
}

TEST(ScoreOnly, ScalarKernelMatchesTheReference) {
  const auto m = ScoreMatrix::default_blosum62();
  for (const auto& p : pairs())
    EXPECT_EQ(smith_waterman_scalar(p.q, p.t, m).score, reference_score(p.q, p.t, m, true, false));
  EXPECT_EQ(smith_waterman_scalar({}, codes("ACD"), m), ScalarSwResult{});
  const auto r = smith_waterman_scalar(codes("WWW"), codes("AWWWA"), m);
  EXPECT_EQ(r, (ScalarSwResult{33, 3, 4}));
}

TEST(ScoreOnly, EightBitKernelsAgreeAndSaturate) {
  const auto m = ScoreMatrix::default_blosum62();
  std::mt19937 rng(3);
  const auto all = pairs();
  for (std::size_t start = 0; start < all.size(); start += 5) {
    // One query against batches of 1 to 16 targets of different lengths (some saturate at 127).
    const auto& q = all[start].q;
    std::vector<std::vector<std::int8_t>> owned;
    for (std::size_t k = 0; k < 16; ++k)
      owned.push_back(k % 3 == 0 ? all[(start + k) % all.size()].t : mutate(q, 40 + 4.0 * k, rng));
    for (std::size_t n : {1u, 7u, 16u}) {
      std::vector<Residues> views(owned.begin(), owned.begin() + n);
      const auto portable = swipe8_portable(q, views, m);
      ASSERT_EQ(portable.size(), n);
      if (cpu_has_sse41()) {
        EXPECT_EQ(swipe8_sse41(q, views, m), portable);
        EXPECT_EQ(swipe_simd_batch(q, views, m), portable);
      } else {
        EXPECT_EQ(swipe_simd_batch(q, views, m), swipe_scalar_batch(q, views, m));
      }
      if (cpu_has_avx2()) {
        EXPECT_EQ(swipe8_avx2(q, views, m), portable);
      }
      for (std::size_t k = 0; k < n; ++k) {
        const std::int32_t full = smith_waterman_scalar(q, views[k], m).score;
        EXPECT_EQ(portable[k].score, std::min(full, 127));
        EXPECT_EQ(portable[k].saturated, full >= 127);
      }
      const auto wide = swipe16_portable(q, views, m);
      if (cpu_has_avx2()) {
        EXPECT_EQ(swipe16_avx2(q, views, m), wide);
      }
      for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(wide[k].score, smith_waterman_scalar(q, views[k], m).score);
    }
  }
}

// The portable kernel's scores of the targets, sixteen at a time (its widest batch).
std::vector<SwipeScore> portable_by_sixteen(Residues q, std::span<const Residues> views, const ScoreMatrix& m) {
  std::vector<SwipeScore> out;
  for (std::size_t begin = 0; begin < views.size(); begin += 16) {
    const auto part = swipe8_portable(q, views.subspan(begin, std::min<std::size_t>(16, views.size() - begin)), m);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// The 32-lane form scores every target of a batch as the sixteen-lane one does, whatever its
// neighbours' lengths, the lanes past sixteen and a partly empty last register included.
TEST(ScoreOnly, ThirtyTwoLaneBatchesScoreAsSixteen) {
  const auto m = ScoreMatrix::default_blosum62();
  std::mt19937 rng(8);
  const auto all = pairs();
  const auto& q = all[2].q;
  std::vector<std::vector<std::int8_t>> owned;
  for (std::size_t k = 0; k < 32; ++k) {
    auto t = k % 4 == 0 ? all[(3 * k) % all.size()].t : mutate(q, 35 + 2.0 * k, rng);
    if (k % 5 == 1) t[t.size() / 2] = static_cast<std::int8_t>(t[t.size() / 2] | 0x80);
    owned.push_back(std::move(t));
  }
  owned.push_back(std::vector<std::int8_t>(900, 3));  // one long neighbour pads all the others
  for (std::size_t n : {1u, 16u, 17u, 25u, 32u, 33u}) {
    std::vector<Residues> views;
    for (std::size_t k = 0; k < n; ++k) views.emplace_back(owned[(k + 32 * (n == 33)) % owned.size()]);
    if (n == 33) views.resize(32);
    const std::vector<SwipeScore> expected = portable_by_sixteen(q, views, m);
    if (cpu_has_sse41()) {
      EXPECT_EQ(swipe_simd_batch32(q, views, m), expected) << n;
    }
    if (cpu_has_avx2()) {
      EXPECT_EQ(swipe8_avx2(q, views, m), expected) << n;
    }
  }
}

// The 32-lane kernel walks the targets a few positions at a time and looks each position's
// scores up once per query letter: masked query residues (which score as their letter), queries
// of one residue and of few distinct letters, and target lengths that leave a partial last group
// must give what the sixteen-lane arithmetic gives.
TEST(ScoreOnly, ThirtyTwoLaneKernelOnMaskedQueriesAndShortTargets) {
  if (!cpu_has_avx2()) GTEST_SKIP() << "no AVX2";
  const auto m = ScoreMatrix::default_blosum62();
  std::mt19937 rng(11);
  auto masked_every = [](std::vector<std::int8_t> s, std::size_t step) {
    for (std::size_t i = 1; i < s.size(); i += step) s[i] = static_cast<std::int8_t>(s[i] | 0x80);
    return s;
  };
  const auto base = random_protein(150, rng);
  const std::vector<std::vector<std::int8_t>> queries = {
      base, masked_every(base, 3), masked_every(base, 1), codes("W"), codes("WWWWWWWWWWWWWWWWWWWW"), codes("ACACACAC")};
  std::vector<std::vector<std::int8_t>> owned;
  for (std::size_t k = 0; k < 32; ++k) {
    // Lengths 1 to 7 and around a few multiples of four, and homologs that saturate.
    auto t = k < 7 ? random_protein(k + 1, rng) : mutate(base, 30 + 2.0 * k, rng);
    if (k >= 7) t.resize(std::min(t.size(), 60 + 4 * (k % 5) + k % 4));
    if (k % 6 == 2) t[t.size() / 2] = static_cast<std::int8_t>(t[t.size() / 2] | 0x80);
    owned.push_back(std::move(t));
  }
  for (const auto& q : queries) {
    for (std::size_t n : {17u, 29u, 32u}) {
      std::vector<Residues> views(owned.end() - static_cast<std::ptrdiff_t>(n), owned.end());
      const std::vector<SwipeScore> expected = portable_by_sixteen(q, views, m);
      EXPECT_EQ(swipe8_avx2(q, views, m), expected) << q.size() << " " << n;
    }
  }
}

// The 32-lane kernel keeps its gaps floored at zero: under every gap cost the matrix takes, the
// cheapest ones (whose scores saturate soonest) included, it must score as the sixteen-lane
// arithmetic does.
TEST(ScoreOnly, ThirtyTwoLaneKernelUnderOtherGapCosts) {
  if (!cpu_has_avx2()) GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(12);
  const auto base = random_protein(140, rng);
  std::vector<std::vector<std::int8_t>> owned;
  for (std::size_t k = 0; k < 20; ++k) {
    // Homologs with insertions and deletions, so that the gaps decide the scores.
    auto t = mutate(base, 30 + 3.0 * k, rng);
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(10 + k), t.begin() + static_cast<std::ptrdiff_t>(14 + 2 * k));
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(t.size() / 2), k % 7 + 1, static_cast<std::int8_t>(k % 20));
    owned.push_back(std::move(t));
  }
  owned.push_back(random_protein(3, rng));
  for (const auto& [open, ext] :
       {std::pair{6, 2}, std::pair{8, 2}, std::pair{11, 2}, std::pair{9, 1}, std::pair{11, 1}, std::pair{13, 1}}) {
    const auto m = ScoreMatrix::create("BLOSUM62", open, ext, 0, 1, 0, 1);
    for (const auto& q : {base, mutate(base, 50, rng)}) {
      for (std::size_t n : {1u, 9u, 21u}) {
        std::vector<Residues> views(owned.end() - static_cast<std::ptrdiff_t>(n), owned.end());
        const std::vector<SwipeScore> expected = portable_by_sixteen(q, views, m);
        EXPECT_EQ(swipe8_avx2(q, views, m), expected) << open << "/" << ext << " " << n;
        EXPECT_EQ(swipe_simd_batch32(q, views, m), expected) << open << "/" << ext << " " << n;
      }
    }
  }
}

TEST(ScoreOnly, WholeListDriversRescoreSaturatedTargets) {
  const auto m = ScoreMatrix::default_blosum62();
  const auto all = pairs();
  std::vector<SwipeTarget> targets;
  for (std::size_t k = 0; k < 20; ++k)
    targets.push_back({all[k].t, 0, static_cast<std::uint32_t>(all[k].t.size()), static_cast<std::uint32_t>(100 + k)});
  const auto& q = all[19].q;
  const SwipeResult simd = swipe_simd(q, targets, m), scalar = swipe_scalar(q, targets, m);
  EXPECT_TRUE(scalar.saturated_targets.empty());
  ASSERT_EQ(simd.hsps.size(), scalar.hsps.size());
  for (std::size_t k = 0; k < simd.hsps.size(); ++k) {
    EXPECT_EQ(simd.hsps[k].score, scalar.hsps[k].score);
    EXPECT_EQ(simd.hsps[k].subject_id, scalar.hsps[k].subject_id);
    EXPECT_EQ(simd.hsps[k].evalue, scalar.hsps[k].evalue);
  }
  for (std::uint32_t k : simd.saturated_targets) EXPECT_GE(smith_waterman_scalar(q, targets[k].seq, m).score, 127);
  EXPECT_EQ(simd.saturated_targets.empty(), !cpu_has_sse41());
}

// Without SSE4.1 the batch is scored at full width, one target after the other: a self-alignment
// above the 8-bit ceiling keeps its score and is not saturated.
TEST(ScoreOnly, WithoutTheVectorKernelTheBatchIsScoredAtFullWidth) {
  const auto m = ScoreMatrix::default_blosum62();
  const auto q = codes("MKWWLLAAGIVGCCHHEEKTPVTGEALMKWWLLAAGIVGC");
  const auto other = codes("DEKRHNQSTY");
  const std::vector<Residues> views{q, other, Residues()};
  const auto r = swipe_scalar_batch(q, views, m);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], (SwipeScore{smith_waterman_scalar(q, q, m).score, false}));
  EXPECT_GT(r[0].score, 127);
  EXPECT_EQ(r[1], (SwipeScore{smith_waterman_scalar(q, other, m).score, false}));
  EXPECT_EQ(r[2], (SwipeScore{0, false}));
  if (!cpu_has_sse41()) {
    EXPECT_EQ(swipe_simd_batch(q, views, m), r);
  } else {
    EXPECT_EQ(swipe_simd_batch(q, views, m)[0], (SwipeScore{127, true}));
  }
}

TEST(ScoreOnly, MaskedTargetResiduesScoreAsPadding) {
  const auto m = ScoreMatrix::default_blosum62();
  auto t = codes("MKWWWWCCHHK");
  auto masked = t;
  for (std::size_t i = 2; i < 6; ++i) masked[i] = static_cast<std::int8_t>(masked[i] | 0x80);
  const std::vector<Residues> views{t, masked};
  const auto r = swipe8_portable(codes("WWWWCCHH"), views, m);
  EXPECT_GT(r[0].score, r[1].score);
  EXPECT_EQ(swipe_simd_batch({}, views, m), std::vector<SwipeScore>(2));
}

TEST(Traceback, FullMatrixKernelFindsTheReferenceScoreAndAConsistentPath) {
  const auto m = ScoreMatrix::default_blosum62();
  for (const auto& p : pairs()) {
    const auto h = smith_waterman_traceback(p.q, p.t, m);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->score, reference_score(p.q, p.t, m, false, true));
    check_alignment(*h, p.q, p.t, m, false);
  }
  EXPECT_FALSE(smith_waterman_traceback(codes("AAAA"), {}, m).has_value());
}

TEST(Traceback, BandedKernelWithAWideBandIsTheFullMatrixAndBuffersAreReusable) {
  const auto m = ScoreMatrix::default_blosum62();
  BandedSwBuffers buffers;
  for (const auto& p : pairs()) {
    const auto full = smith_waterman_traceback(p.q, p.t, m);
    const auto banded = banded_sw_traceback_with_buffers(p.q, p.t, m, p.q.size() / 2, p.t.size() / 2, 400, buffers);
    ASSERT_TRUE(banded.has_value());
    EXPECT_EQ(banded->score, full->score);
    EXPECT_EQ(banded->transcript, full->transcript);
    check_alignment(*banded, p.q, p.t, m, false);
    const auto narrow = banded_sw_traceback_with_buffers(p.q, p.t, m, p.q.size() / 2, p.t.size() / 2, 8, buffers);
    if (narrow) check_alignment(*narrow, p.q, p.t, m, false);
    const auto fresh = banded_sw_traceback(p.q, p.t, m, p.q.size() / 2, p.t.size() / 2, 8);
    EXPECT_EQ(narrow.has_value(), fresh.has_value());
    if (narrow && fresh) {
      EXPECT_EQ(narrow->transcript, fresh->transcript);
    }
  }
}

TEST(Traceback, BandRowsAndFullMatrixBuffersGiveTheSameAlignments) {
  const auto m = ScoreMatrix::default_blosum62();
  BandedSwBuffers rows, full;
  full.layout = BandedSwBuffers::Layout::FullMatrix;
  std::size_t compared = 0;
  for (const auto& p : pairs()) {
    // Anchors on and off the main diagonal, bands from a single diagonal to the whole matrix.
    for (const auto& [qa, ta] : {std::pair{p.q.size() / 2, p.t.size() / 2}, std::pair{std::size_t{0}, p.t.size() - 1},
                                 std::pair{p.q.size() - 1, std::size_t{3}}}) {
      for (const std::size_t band : {0u, 3u, 12u, 400u}) {
        const auto a = banded_sw_traceback_with_buffers(p.q, p.t, m, qa, ta, band, rows);
        const auto b = banded_sw_traceback_with_buffers(p.q, p.t, m, qa, ta, band, full);
        ASSERT_EQ(a.has_value(), b.has_value()) << qa << " " << ta << " " << band;
        if (!a) continue;
        ++compared;
        EXPECT_EQ(a->score, b->score);
        EXPECT_EQ(a->transcript, b->transcript);
        EXPECT_EQ(a->query_range.begin, b->query_range.begin);
        EXPECT_EQ(a->query_range.end, b->query_range.end);
        EXPECT_EQ(a->subject_range.begin, b->subject_range.begin);
        EXPECT_EQ(a->subject_range.end, b->subject_range.end);
        EXPECT_EQ(a->gap_openings, b->gap_openings);
        check_alignment(*b, p.q, p.t, m, false);
      }
    }
  }
  EXPECT_GT(compared, 50u);
  // The matrices hold the whole last pair and never shrink.
  const std::size_t grown = full.capacity();
  full.ensure_size(3, 4);
  EXPECT_EQ(full.h, std::vector<std::int32_t>(20, 0));
  EXPECT_EQ(full.e, std::vector<std::int32_t>(20, -536'870'912));
  EXPECT_EQ(full.f, full.e);
  EXPECT_EQ(full.trace, std::vector<std::uint8_t>(20, 0));
  EXPECT_EQ(full.capacity(), grown);
  BandedSwBuffers fresh;
  EXPECT_EQ(fresh.capacity(), 0u);
}

// Where the processor has AVX2 the band-row form runs eight cells at a time: ties between the
// three states (repeats), masked residues, bands whose edges leave the target, band widths around
// the lane count and other gap costs must give the cell-by-cell alignment, field by field.
TEST(Traceback, BandRowsMatchTheFullMatrixOnTiesMasksAndBandEdges) {
  std::mt19937 rng(7);
  auto masked = [&](std::vector<std::int8_t> s) {
    for (std::size_t i = 3; i < s.size(); i += 11) s[i] = static_cast<std::int8_t>(s[i] | 0x80);
    return s;
  };
  std::vector<Pair> cases;
  const auto base = random_protein(150, rng);
  cases.push_back({base, mutate(base, 40, rng)});
  cases.push_back({masked(base), mutate(base, 60, rng)});
  cases.push_back({base, masked(mutate(base, 80, rng))});
  cases.push_back({codes("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
                   codes("AAAAAAAAAAAAAAAAAAAAAAGAAAAAAAAAAAAAAAAAAAAAAAAA")});
  cases.push_back(
      {codes("WCWCWCWCWCWCWCWCWCWCKKKKWCWCWCWCWCWCWCWCWCWC"), codes("WCWCWCWCWCWCWCWCWCWCWCWCWCWCWCWCWCWCWC")});
  cases.push_back({codes("MKVLAAGIVGLLLAHGSAQAQ"), codes("MKVLAGIVGLLLAHGSAQAQMKVLAAGIVGLLLAHGSAQAQ")});
  std::size_t compared = 0;
  for (const auto& [open, ext] : {std::pair{11, 1}, std::pair{6, 2}, std::pair{13, 1}}) {
    const auto m = ScoreMatrix::create("BLOSUM62", open, ext, 0, 1, 0, 1);
    BandedSwBuffers rows, full;
    full.layout = BandedSwBuffers::Layout::FullMatrix;
    for (const auto& p : cases) {
      const std::size_t qn = p.q.size(), tn = p.t.size();
      for (const auto& [qa, ta] : {std::pair{qn / 2, tn / 2}, std::pair{std::size_t{0}, tn - 1},
                                   std::pair{qn - 1, std::size_t{0}}, std::pair{qn / 3, tn - 2}}) {
        for (const std::size_t band : {0u, 1u, 3u, 4u, 5u, 8u, 13u, 64u}) {
          const auto a = banded_sw_traceback_with_buffers(p.q, p.t, m, qa, ta, band, rows);
          const auto b = banded_sw_traceback_with_buffers(p.q, p.t, m, qa, ta, band, full);
          ASSERT_EQ(a.has_value(), b.has_value()) << open << "/" << ext << " " << qa << " " << ta << " " << band;
          if (!a) continue;
          ++compared;
          EXPECT_EQ(a->score, b->score);
          EXPECT_EQ(a->transcript, b->transcript) << open << "/" << ext << " " << qa << " " << ta << " " << band;
          EXPECT_EQ(a->query_range.begin, b->query_range.begin);
          EXPECT_EQ(a->query_range.end, b->query_range.end);
          EXPECT_EQ(a->subject_range.begin, b->subject_range.begin);
          EXPECT_EQ(a->subject_range.end, b->subject_range.end);
          EXPECT_EQ(a->gap_openings, b->gap_openings);
          EXPECT_EQ(a->identities, b->identities);
          EXPECT_EQ(a->positives, b->positives);
        }
      }
    }
  }
  EXPECT_GT(compared, 400u);
}

TEST(Traceback, SmallCases) {
  const auto m = ScoreMatrix::default_blosum62();
  const auto q = codes("WCH");
  auto h = banded_sw_traceback(q, q, m, 1, 1, 64);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(std::string(h->transcript.begin(), h->transcript.end()), "MMM");
  EXPECT_EQ(h->query_range.begin, 0);
  EXPECT_EQ(h->query_range.end, 3);
  EXPECT_EQ(h->subject_range.end, 3);
  EXPECT_EQ(h->identities, 3);
  EXPECT_EQ(h->positives, 3);
  EXPECT_EQ(h->gap_openings, 0);
  EXPECT_FALSE(banded_sw_traceback(q, q, m, 3, 1, 64).has_value());  // anchor past the query
  EXPECT_FALSE(banded_sw_traceback(codes("WWW"), codes("GGG"), m, 1, 1, 64).has_value());

  // One gap residue costs open in the banded kernel, open + extend in the anchored extension.
  const auto a = codes("WWWWWWCCCCCC"), b = codes("WWWWWWHCCCCCC");
  const auto banded = banded_sw_traceback(a, b, m, 6, 6, 8);
  const auto anchored = anchored_extend_with_traceback(a, b, m, 6, 6, 8, 52);
  ASSERT_TRUE(banded && anchored);
  const std::int32_t matches = 6 * 11 + 6 * 9;
  EXPECT_EQ(banded->score, matches - 11);
  EXPECT_EQ(anchored->score, matches - 12);
  EXPECT_EQ(banded->gap_openings, 1);

  // A masked residue scores 0 but still compares by its letter.
  auto masked = q;
  masked[1] = static_cast<std::int8_t>(masked[1] | 0x80);
  h = banded_sw_traceback(masked, q, m, 1, 1, 64);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->score, 11 + 8);
  EXPECT_EQ(h->identities, 3);

  // Band half-width 0: only the anchor's diagonal, no gap.
  h = banded_sw_traceback(a, b, m, 6, 6, 0);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->gaps, 0);
}

TEST(Traceback, AnchoredExtensionRescoresToItsScore) {
  const auto m = ScoreMatrix::default_blosum62();
  for (const auto& p : pairs()) {
    // Anchor on the true diagonal: both midpoints of an identical copy.
    const auto h = anchored_extend_with_traceback(p.q, p.q, m, p.q.size() / 2, p.q.size() / 2, 64, 52);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->score, reference_score(p.q, p.q, m, true, true));
    check_alignment(*h, p.q, p.q, m, true);
    if (const auto g = anchored_extend_with_traceback(p.q, p.t, m, p.q.size() / 2, p.t.size() / 2, 64, 52))
      check_alignment(*g, p.q, p.t, m, true);
  }
  EXPECT_FALSE(anchored_extend_with_traceback(codes("WWW"), codes("WWW"), m, 3, 0, 8, 52).has_value());
}

// A strong block, a filler scoring -2 a column, then a stronger block that holds the anchor.
struct BlocksAroundAFiller {
  std::vector<std::int8_t> q, t;
  std::size_t second_block, anchor;  // where the second block starts, the anchor within it
};
BlocksAroundAFiller blocks_around_a_filler() {
  const auto block1 = codes("CCCCCCCCCC"), block2 = codes("WWWWWWWWWWWW");
  const std::vector<std::int8_t> filler_q = codes(std::string(60, 'P')), filler_t = codes(std::string(60, 'G'));
  BlocksAroundAFiller b;
  for (const auto* part : {&block1, &filler_q, &block2}) b.q.insert(b.q.end(), part->begin(), part->end());
  for (const auto* part : {&block1, &filler_t, &block2}) b.t.insert(b.t.end(), part->begin(), part->end());
  b.second_block = block1.size() + 60;
  b.anchor = b.second_block + 6;
  return b;
}

// The exact mode's extension: a strong block, a filler scoring -2 a column, then the block that
// holds the anchor. The X-drop counts rows from the anchor's on, so the filler before the anchor
// cannot end the extension before it reaches the seed; after the anchor it does.
TEST(Traceback, AnchoredExtensionDropsOnlyAfterTheAnchor) {
  const auto m = ScoreMatrix::default_blosum62();
  const auto [q, t, second_block, anchor] = blocks_around_a_filler();
  const auto h = anchored_extend_with_traceback(q, t, m, anchor, anchor, 4, 20);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->score, 12 * 11);
  EXPECT_EQ(h->query_range.begin, static_cast<std::int32_t>(second_block));
  EXPECT_EQ(h->query_range.end, static_cast<std::int32_t>(q.size()));
  check_alignment(*h, q, t, m, true);
  // Anchored in the first block, the filler after it ends the run: the second block is not reached.
  const auto early = anchored_extend_with_traceback(q, t, m, 5, 5, 4, 20);
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(early->score, 10 * 9);
  EXPECT_EQ(early->query_range.end, 10);
}

// The open-first kernels over whole matrices: the traced one and the one with a drop-off.
TEST(Traceback, TracedAndDropOffKernelsFindTheReferenceScore) {
  const auto m = ScoreMatrix::default_blosum62();
  TraceMaskBuffer trace;
  for (const auto& p : pairs()) {
    const std::size_t qa = p.q.size() / 2, ta = p.t.size() / 2;
    const std::int32_t want = reference_score(p.q, p.t, m, false, true);
    const auto traced = banded_sw_traceback_traced(p.q, p.t, m, qa, ta, 400, trace);
    ASSERT_TRUE(traced.has_value());
    EXPECT_EQ(traced->score, want);
    check_alignment(*traced, p.q, p.t, m, false);
    std::int32_t runs = 0;
    for (std::size_t k = 0; k < traced->transcript.size(); ++k) {
      const auto op = traced->transcript[k];
      runs += (op == 'D' || op == 'I') && (k == 0 || traced->transcript[k - 1] != op);
    }
    EXPECT_EQ(traced->gap_openings, runs);
    EXPECT_EQ(trace.rows, p.q.size() + 1);
    EXPECT_EQ(trace.cols, p.t.size() + 1);

    // Without a drop-off it is the default kernel, path for path.
    const auto wide = anchored_sw_traceback(p.q, p.t, m, qa, ta, 400, 1'000'000);
    const auto banded = banded_sw_traceback(p.q, p.t, m, qa, ta, 400);
    ASSERT_TRUE(wide && banded);
    EXPECT_EQ(wide->score, want);
    EXPECT_EQ(wide->transcript, banded->transcript);
    EXPECT_EQ(wide->gap_openings, banded->gap_openings);
    EXPECT_EQ(wide->query_range.begin, banded->query_range.begin);
    EXPECT_EQ(wide->subject_range.begin, banded->subject_range.begin);

    // Narrow bands and a strict drop-off still give paths that re-score to their score.
    for (std::size_t band : {0u, 3u, 16u}) {
      if (const auto h = banded_sw_traceback_traced(p.q, p.t, m, qa, ta, band, trace)) {
        check_alignment(*h, p.q, p.t, m, false);
        const auto same_band = banded_sw_traceback(p.q, p.t, m, qa, ta, band);
        ASSERT_TRUE(same_band.has_value());
        EXPECT_EQ(h->score, same_band->score);
      }
      if (const auto h = anchored_sw_traceback(p.q, p.t, m, qa, ta, band, 10)) check_alignment(*h, p.q, p.t, m, false);
    }
  }
}

TEST(Traceback, DropOffEndsTheRunOnlyAfterTheAnchor) {
  const auto m = ScoreMatrix::default_blosum62();
  // A strong block, a filler scoring -2 a column, then a stronger block holding the anchor: the
  // path through the filler scores less than the second block alone.
  const auto [q, t, second_block, anchor] = blocks_around_a_filler();
  // Anchor in the second block: the filler before it cannot end the run.
  const auto h = anchored_sw_traceback(q, t, m, anchor, anchor, 4, 20);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->score, 12 * 11);
  // Anchor in the first block: the filler after it does, so the second block is never reached.
  const auto early = anchored_sw_traceback(q, t, m, 5, 5, 4, 20);
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(early->score, 10 * 9);
  EXPECT_EQ(early->query_range.end, 10);
  EXPECT_FALSE(anchored_sw_traceback(q, t, m, q.size(), 0, 4, 20).has_value());
  TraceMaskBuffer trace;
  EXPECT_FALSE(banded_sw_traceback_traced(q, t, m, 0, t.size(), 4, trace).has_value());
  EXPECT_FALSE(banded_sw_traceback_traced(codes("WWW"), codes("GGG"), m, 1, 1, 4, trace).has_value());
}

TEST(Traceback, WorkSpaceRecords) {
  TraceMaskBuffer trace;
  trace.ensure_size(3, 4);
  trace.cells[5] = 7;
  trace.ensure_size(2, 2);
  EXPECT_EQ(trace.cells, std::vector<std::uint16_t>(4, 0));
  EXPECT_EQ(trace.rows, 2u);
  const BandedDpMatrix dp(3, 5);
  EXPECT_EQ(dp.cells, std::vector<std::int32_t>(18, 0));
  EXPECT_EQ(dp.gap_row, std::vector<std::int32_t>(4, -1'073'741'824));
  EXPECT_EQ(dp.rows, 3u);
  EXPECT_EQ(dp.width, 5u);
}

}  // namespace
}  // namespace orvan::protscan
