#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "orvan/refhits/align.hpp"
#include "orvan/refhits/compdna.hpp"

namespace orvan::refhits::align {
namespace {

std::vector<std::uint64_t> pack(const std::vector<std::uint8_t>& codes) {
  std::vector<std::uint64_t> w(codes.size() / 32 + 1, 0);
  for (std::size_t i = 0; i < codes.size(); ++i) w[i / 32] |= std::uint64_t(codes[i] & 3) << (62 - 2 * (i % 32));
  return w;
}

std::vector<std::uint8_t> random_codes(std::mt19937& rng, std::size_t n, int alphabet = 4) {
  std::vector<std::uint8_t> v(n);
  for (auto& c : v) c = static_cast<std::uint8_t>(rng() % alphabet);
  return v;
}

// Textbook affine-gap dynamic program over suffixes with the same free ends, without traceback.
std::int32_t reference_score(const std::vector<std::uint8_t>& T, const std::vector<std::uint8_t>& Q, int mode,
                             const ScoreParams& sc) {
  const int t = static_cast<int>(T.size()), q = static_cast<int>(Q.size());
  const int O = sc.gap_open, E = sc.gap_extend;
  const long NEG = -1000000;
  std::vector<std::vector<long>> A(t + 1, std::vector<long>(q + 1)), V = A, H = A;
  for (int m = t; m >= 0; --m)
    for (int n = q; n >= 0; --n) {
      V[m][n] = H[m][n] = NEG;
      if (m == t && n == q) {
        A[m][n] = 0;
      } else if (m == t) {
        A[m][n] = mode == 2 ? 0 : O + (q - 1 - n) * E;
      } else if (n == q) {
        A[m][n] = mode <= 0 ? O + (t - 1 - m) * E : 0;
      } else {
        V[m][n] = std::max(A[m + 1][n] + O, V[m + 1][n] + E);
        H[m][n] = std::max(A[m][n + 1] + O, H[m][n + 1] + E);
        A[m][n] = std::max({A[m + 1][n + 1] + sc.matrix[T[m]][Q[n]], V[m][n], H[m][n]});
      }
    }
  long best = A[0][0];
  if (mode < 0) {
    best = NEG;
    for (int m = 0; m < t; ++m) best = std::max(best, A[m][0]);
    if (mode == -2)
      for (int n = 0; n < q; ++n) best = std::max(best, A[0][n]);
  }
  return static_cast<std::int32_t>(best);
}

// Score of the text rows: substitution scores plus one gap cost per run of gaps of one kind.
std::int32_t rescore(const Alignment& a, std::int32_t len, const ScoreParams& sc) {
  std::int32_t s = 0;
  int prev = 0;  // 1 gap in query row, 2 gap in template row
  for (std::int32_t c = 0; c < len; ++c) {
    const int kind = a.q[c] == 5 ? 1 : a.t[c] == 5 ? 2 : 0;
    if (kind == 0)
      s += sc.matrix[a.t[c]][a.q[c]];
    else
      s += kind == prev ? sc.gap_extend : sc.gap_open;
    prev = kind;
  }
  return s;
}

struct RowsCheck {
  std::vector<std::uint8_t> trow, qrow;
};

RowsCheck strip(const Alignment& a, std::int32_t len) {
  RowsCheck r;
  for (std::int32_t c = 0; c < len; ++c) {
    if (a.t[c] != 5) r.trow.push_back(a.t[c]);
    if (a.q[c] != 5) r.qrow.push_back(a.q[c]);
    EXPECT_EQ(a.s[c], a.t[c] == a.q[c] && a.t[c] < 4 ? '|' : '_') << "column " << c;
  }
  EXPECT_EQ(a.s[len], 0);
  return r;
}

TEST(GlobalAlignment, MatchesTextbookScoreInEveryModeFullAndBanded) {
  const ScoreParams sc = ScoreParams::defaults();
  std::mt19937 rng(1234);
  NwMatrices mx(sc);
  Alignment aln = Alignment::with_capacity(16);
  struct Sizes {
    int t, q, alphabet;
  };
  const Sizes sizes[] = {{1, 1, 4}, {1, 7, 4}, {9, 1, 4}, {12, 12, 2}, {30, 25, 4}, {25, 40, 3}, {57, 57, 4}};
  for (const auto& sz : sizes)
    for (int trial = 0; trial < 40; ++trial) {
      auto tcodes = random_codes(rng, sz.t, sz.alphabet);
      auto qcodes = random_codes(rng, sz.q, sz.alphabet);
      // Half of the queries are mutated copies of the template, so the best paths are not all gaps.
      if (trial % 2 == 0)
        for (int i = 0; i < sz.q; ++i) qcodes[i] = rng() % 5 == 0 ? rng() % 4 : tcodes[std::min<int>(i, sz.t - 1)];
      if (trial % 7 == 3) qcodes[rng() % sz.q] = 4;
      // The spans sit inside longer sequences to test the offsets.
      std::vector<std::uint8_t> tfull = random_codes(rng, 5);
      tfull.insert(tfull.end(), tcodes.begin(), tcodes.end());
      std::vector<std::uint8_t> qfull = random_codes(rng, 3);
      qfull.insert(qfull.end(), qcodes.begin(), qcodes.end());
      qfull.push_back(2);
      const auto words = pack(tfull);
      NwSpan span{words.data(), words.size(), static_cast<std::int32_t>(tfull.size() + 4), qfull.data(), 5, 5 + sz.t, 3,
                  3 + sz.q};
      for (int mode : {-2, -1, 0, 1, 2}) {
        SCOPED_TRACE("t=" + std::to_string(sz.t) + " q=" + std::to_string(sz.q) + " trial " + std::to_string(trial) +
                     " mode " + std::to_string(mode));
        const std::int32_t want = reference_score(tcodes, qcodes, mode, sc);
        const AlignmentScore full = nw_align(span, mode, aln, mx);
        EXPECT_EQ(full.score, want);
        EXPECT_EQ(full.len, full.match + full.q_gaps + full.t_gaps);
        EXPECT_EQ(rescore(aln, full.len, sc), full.score);
        const RowsCheck rows = strip(aln, full.len);
        // The query row is the span minus the bases left before and after.
        ASSERT_LE(aln.start + aln.end, sz.q);
        EXPECT_EQ(rows.qrow, std::vector<std::uint8_t>(qcodes.begin() + aln.start, qcodes.end() - aln.end));
        if (mode != 2) {
          EXPECT_EQ(aln.end, 0);
        }
        if (mode >= 0) {
          EXPECT_EQ(aln.start, 0);
        }
        // The template row is one stretch of the span, whole in mode 0.
        const auto at = std::search(tcodes.begin(), tcodes.end(), rows.trow.begin(), rows.trow.end());
        EXPECT_TRUE(at != tcodes.end() || rows.trow.empty());
        if (mode == 0) {
          EXPECT_EQ(rows.trow, tcodes);
        }
        const auto first_start = aln.start;
        const auto first_rows = rows;
        EXPECT_EQ(nw_score(span, mode, mx).score, want);

        // A band wider than both spans is the full matrix, rows included.
        const AlignmentScore wide = nw_band_align(span, mode, sz.t + sz.q + 8, aln, mx);
        EXPECT_EQ(wide.score, full.score);
        EXPECT_EQ(wide.len, full.len);
        EXPECT_EQ(aln.start, first_start);
        const RowsCheck wide_rows = strip(aln, wide.len);
        EXPECT_EQ(wide_rows.trow, first_rows.trow);
        EXPECT_EQ(wide_rows.qrow, first_rows.qrow);
        EXPECT_EQ(nw_band_score(span, mode, sz.t + sz.q + 8, mx).score, want);
      }
    }
}

TEST(GlobalAlignment, NarrowBandStaysConsistentAndNeverBeatsTheFullMatrix) {
  const ScoreParams sc = ScoreParams::defaults();
  std::mt19937 rng(77);
  NwMatrices mx(sc);
  Alignment aln = Alignment::with_capacity(16);
  for (int trial = 0; trial < 30; ++trial) {
    const int t = 150 + static_cast<int>(rng() % 60);
    auto tcodes = random_codes(rng, t);
    std::vector<std::uint8_t> qcodes;
    for (int i = 0; i < t; ++i) {
      const unsigned r = rng() % 40;
      if (r == 0) continue;                                                // deletion
      if (r == 1) qcodes.push_back(static_cast<std::uint8_t>(rng() % 4));  // insertion
      qcodes.push_back(r == 2 ? static_cast<std::uint8_t>(rng() % 4) : tcodes[i]);
    }
    const auto words = pack(tcodes);
    NwSpan span{words.data(), words.size(), t, qcodes.data(), 0, t, 0, static_cast<std::int32_t>(qcodes.size())};
    const std::int32_t band = std::abs(static_cast<int>(qcodes.size()) - t) + 24;
    for (int mode : {-1, 0, 1, 2}) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " mode " + std::to_string(mode));
      const std::int32_t full = reference_score(tcodes, qcodes, mode, sc);
      const AlignmentScore b = nw_band_align(span, mode, band, aln, mx);
      EXPECT_LE(b.score, full);
      EXPECT_EQ(b.len, b.match + b.q_gaps + b.t_gaps);
      EXPECT_EQ(rescore(aln, b.len, sc), b.score);
      const RowsCheck rows = strip(aln, b.len);
      EXPECT_EQ(rows.qrow, std::vector<std::uint8_t>(qcodes.begin(), qcodes.end() - aln.end));
      // Sparse edits stay near the diagonal, so the band finds the optimum.
      EXPECT_EQ(b.score, full);
      EXPECT_EQ(nw_band_score(span, mode, band, mx).score, b.score);
    }
  }
}

TEST(GlobalAlignment, EmptySpansAndWrappingTemplate) {
  const ScoreParams sc = ScoreParams::defaults();
  NwMatrices mx(sc);
  Alignment aln = Alignment::with_capacity(4);
  const std::vector<std::uint8_t> tcodes = {0, 1, 2, 3, 3, 2, 1, 0, 0, 2};
  const auto words = pack(tcodes);
  const std::vector<std::uint8_t> query = {1, 2, 3, 0, 0, 1};
  // Template only: one gap run, template bases in order.
  NwSpan span{words.data(), words.size(), 10, query.data(), 2, 6, 1, 1};
  AlignmentScore r = nw_align(span, 0, aln, mx);
  EXPECT_EQ(r.score, sc.gap_open + 3 * sc.gap_extend);
  EXPECT_EQ(r.t_gaps, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(aln.t.begin(), aln.t.begin() + 4), (std::vector<std::uint8_t>{2, 3, 3, 2}));
  // Query only.
  span = NwSpan{words.data(), words.size(), 10, query.data(), 3, 3, 0, 3};
  r = nw_align(span, 0, aln, mx);
  EXPECT_EQ(r.score, sc.gap_open + 2 * sc.gap_extend);
  EXPECT_EQ(r.q_gaps, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(aln.q.begin(), aln.q.begin() + 3), (std::vector<std::uint8_t>{1, 2, 3}));
  // Both empty.
  span = NwSpan{words.data(), words.size(), 10, query.data(), 3, 3, 2, 2};
  r = nw_align(span, 0, aln, mx);
  EXPECT_EQ(r.len, 0);
  EXPECT_EQ(aln.s[0], 0);
  // Span 8..2 wraps: template 0 2 | 0 1 against query 0 2 0 1.
  const std::vector<std::uint8_t> wrapq = {0, 2, 0, 1};
  span = NwSpan{words.data(), words.size(), 10, wrapq.data(), 8, 2, 0, 4};
  r = nw_align(span, 0, aln, mx);
  EXPECT_EQ(r.score, 4);
  EXPECT_EQ(r.match, 4);
  EXPECT_EQ(std::string(aln.s.begin(), aln.s.begin() + 4), "||||");
}

// Ties between the moves of one cell: a diagonal as good as a gap is taken; of two equal gap
// openings the horizontal one (a query base against a gap) comes first, in the full matrix and
// in the band alike.
TEST(GlobalAlignment, TiesTakeTheDiagonalThenTheHorizontalOpening) {
  const std::vector<std::uint8_t> tcodes = {0};
  const std::vector<std::uint8_t> query = {1};
  const auto words = pack(tcodes);
  const NwSpan span{words.data(), words.size(), 1, query.data(), 0, 1, 0, 1};
  for (const bool band : {false, true}) {
    SCOPED_TRACE(band ? "band" : "full");
    ScoreParams sc = ScoreParams::defaults();
    // A-C scores as much as the two openings of the gapped path (-3 each).
    sc.matrix[0][1] = 2 * sc.gap_open;
    NwMatrices mx(sc);
    Alignment aln = Alignment::with_capacity(4);
    AlignmentScore r = band ? nw_band_align(span, 0, 8, aln, mx) : nw_align(span, 0, aln, mx);
    EXPECT_EQ(r.score, 2 * sc.gap_open);
    EXPECT_EQ(r.len, 1);
    EXPECT_EQ(r.match, 1);
    // Worse than the gaps: the query base against a gap first, then the template base.
    sc.matrix[0][1] = 2 * sc.gap_open - 1;
    NwMatrices mx2(sc);
    r = band ? nw_band_align(span, 0, 8, aln, mx2) : nw_align(span, 0, aln, mx2);
    EXPECT_EQ(r.score, 2 * sc.gap_open);
    ASSERT_EQ(r.len, 2);
    EXPECT_EQ(aln.t[0], 5);
    EXPECT_EQ(aln.q[0], 1);
    EXPECT_EQ(aln.t[1], 0);
    EXPECT_EQ(aln.q[1], 5);
  }
}

// Brute force: the smallest position below the bound, negative when the k-mer occurs twice.
std::int32_t brute_get(const std::vector<std::uint8_t>& T, int k, std::uint64_t key, std::int32_t max_pos) {
  std::int32_t first = 0;
  int count = 0;
  for (int m = 0; m + k <= static_cast<int>(T.size()); ++m) {
    std::uint64_t v = 0;
    for (int i = 0; i < k; ++i) v = (v << 2) | T[m + i];
    if (v != key || v == 0) continue;
    ++count;
    if (first == 0 && m + 1 < max_pos) first = m + 1;
  }
  return count > 1 ? -first : first;
}

TEST(TemplateKmerIndex, LookupsAgreeWithBruteForce) {
  std::mt19937 rng(5);
  struct Case {
    int len, k, alphabet;
  };
  const Case cases[] = {{300, 5, 2}, {400, 7, 4}, {1000, 16, 4}, {90, 32, 2}, {64, 3, 3}, {4, 5, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE("len " + std::to_string(c.len) + " k " + std::to_string(c.k));
    auto T = random_codes(rng, c.len, c.alphabet);
    if (c.len > 200)  // a copied stretch makes repeats of every size
      std::copy(T.begin() + 10, T.begin() + 60, T.begin() + 120);
    const auto words = pack(T);
    const auto index = HashMapCci::build(c.len, c.k, words.data(), words.size());
    std::vector<std::uint64_t> keys;
    for (int m = 0; m + c.k <= c.len; ++m) keys.push_back(index->kmer_at(m + 1));
    for (int i = 0; i < 200; ++i) keys.push_back(rng() & ((c.k == 32 ? ~0ULL : (1ULL << (2 * c.k)) - 1)));
    for (std::uint64_t key : keys)
      for (std::int32_t bound : {c.len, c.len / 2, 3}) {
        const auto want = brute_get(T, c.k, key, bound);
        // A repeat whose first copy lies at or past the bound comes back as the later one, if any.
        const auto got = index->get(key, bound, 64 - 2 * c.k);
        if (want != 0 || brute_get(T, c.k, key, c.len + 1) == 0) {
          EXPECT_EQ(got, want) << key << " below " << bound;
        }
        if (got != 0) {
          EXPECT_LT(std::abs(got), bound);
          EXPECT_EQ(index->kmer_at(std::abs(got)), key);
        }
      }
  }
}

TEST(TemplateKmerIndex, PolyATemplateIndexesNothing) {
  const std::vector<std::uint8_t> T(100, 0);
  const auto words = pack(T);
  const auto index = HashMapCci::build(100, 8, words.data(), words.size());
  EXPECT_EQ(index->get(0, 100, 48), 0);
  EXPECT_EQ(index->slot_value(0), 0);
}

TEST(SeedChaining, SingleSeedAndTwoSeedsOnOneDiagonal) {
  const ScoreParams sc = ScoreParams::defaults();
  SeedTable st(sc);
  st.push(101, 151, 20, 70);
  ChainStart c = chain_seeds(st, 100, 1000, 16);
  EXPECT_EQ(c.start, 0);
  EXPECT_EQ(st.next[0], 0);
  EXPECT_EQ(st.weight[0], 35);
  EXPECT_EQ(st.score[0], 46);
  EXPECT_EQ(c.mapq, static_cast<std::int64_t>(std::ceil(std::log(46.0) * 40)));

  st.count = 0;
  st.push(1, 31, 0, 30);
  st.push(41, 71, 40, 70);
  c = chain_seeds(st, 70, 71, 16);
  EXPECT_EQ(c.start, 0);
  EXPECT_EQ(st.next[0], 1);
  EXPECT_EQ(st.score[0], 56);
  EXPECT_EQ(st.weight[0], 30);
  EXPECT_EQ(c.mapq, static_cast<std::int64_t>(std::ceil(std::log(56.0) * 40)));
}

TEST(SeedChaining, NoLinkBeyondTheWindowOrBackwardsWithoutCircularFlag) {
  const ScoreParams sc = ScoreParams::defaults();
  SeedTable st(sc);
  // 129 seeds of 20 bases, each 30 apart on both sequences: each links to its neighbour only.
  for (int i = 0; i < 129; ++i) st.push(1 + 30 * i, 21 + 30 * i, 30 * i, 30 * i + 20);
  chain_seeds(st, 30 * 129, 30 * 129, 16);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(st.next[i], i + 1);
  // Seed 1 lies before seed 0 on the template: linked only on a circular template.
  for (bool circular : {false, true}) {
    st.count = 0;
    st.circular = circular;
    st.push(500, 540, 0, 40);
    st.push(1, 41, 50, 90);
    chain_seeds(st, 90, 560, 16);
    EXPECT_EQ(st.next[0], circular ? 1 : 0) << circular;
  }
}

// Ties between successors and the second-best chain. A successor apart on both sequences wins a
// tie when it comes later in the list; one that overlaps the chain on the template must do better
// to win. The mapping quality weighs the best chain's total against the best total of a chain
// that does not run into it: with two separate chains it is ceil(ln(best) (1 - second/best) 40).
TEST(SeedChaining, TiesAndTheSecondBestChain) {
  const ScoreParams sc = ScoreParams::defaults();
  struct Seed {
    std::int32_t ts, te, qs, qe;
  };
  struct Case {
    const char* what;
    std::vector<Seed> seeds;
    std::int32_t q_len, start, next, total;
    std::int64_t mapq;
  };
  const auto quality = [](double best, double second) {
    return static_cast<std::int64_t>(std::ceil(std::log(best) * (1 - second / best) * 40));
  };
  const Case cases[] = {
      // Seeds 1 and 2 follow seed 0 at 20 bases on the query and 22 and 18 on the template: the
      // same score (32), the later one is taken; seed 1 stays a chain of its own (15).
      {"tie apart: the later", {{1, 21, 0, 20}, {43, 63, 40, 60}, {39, 59, 40, 60}}, 60, 0, 2, 32, quality(32, 15)},
      // Seeds 1 and 2 overlap seed 0 on the template and score alike (56): the first is kept.
      {"tie overlapping: the earlier", {{1, 31, 0, 30}, {21, 51, 40, 70}, {19, 48, 41, 70}}, 70, 0, 1, 56, -1},
      // Seed 1 lies before seed 0 on the template: two chains, 27 (the best, found last) and 25.
      {"second found first", {{501, 531, 0, 30}, {1, 31, 40, 70}}, 70, 0, 0, 27, quality(27, 25)},
      // The same with the best chain (35) found first and the second (26) after it.
      {"second found after", {{501, 531, 0, 30}, {1, 41, 40, 80}}, 80, 1, 0, 35, quality(35, 26)},
      // One chain of two seeds: the best chain (32) grows out of the one found before it (15),
      // which runs into it and so is no second chain.
      {"one chain: no second", {{1, 21, 0, 20}, {43, 63, 40, 60}}, 60, 0, 1, 32, quality(32, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeedTable st(sc);
    for (const Seed& s : c.seeds) st.push(s.ts, s.te, s.qs, s.qe);
    const ChainStart r = chain_seeds(st, c.q_len, 1000, 16);
    EXPECT_EQ(r.start, c.start);
    EXPECT_EQ(st.next[0], c.next);
    EXPECT_EQ(st.score[r.start], c.total);
    if (c.mapq >= 0) {
      EXPECT_EQ(r.mapq, c.mapq);
    }
  }
}

// A seed looks at the 127 seeds after it for its successor: seed 1 links to seed 128 on its
// diagonal, seed 0 (128 seeds before it) does not, the seeds between overlapping it on the query.
TEST(SeedChaining, SuccessorsLieWithinTheNext127Seeds) {
  const ScoreParams sc = ScoreParams::defaults();
  SeedTable st(sc);
  st.push(1, 21, 0, 20);
  for (int i = 1; i < 128; ++i) st.push(6, 26, 5, 25);
  st.push(41, 61, 40, 60);
  chain_seeds(st, 60, 100, 16);
  EXPECT_EQ(st.next[0], 0);
  EXPECT_EQ(st.next[1], 128);
}

struct Read {
  std::vector<std::uint8_t> codes;
};

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& v, int from, int to) {
  return {v.begin() + from, v.begin() + to};
}

TEST(ReadAgainstTemplateScoring, ExactSubstitutedDeletedAndReverseReads) {
  const ScoreParams sc = ScoreParams::defaults();
  std::mt19937 rng(99);
  const auto T = random_codes(rng, 2000);
  const auto words = pack(T);
  const auto index = HashMapCci::build(2000, 16, words.data(), words.size());
  SeedTable st(sc);
  NwMatrices mx(sc);

  auto exact = slice(T, 200, 300);
  auto substituted = exact;
  substituted[50] = static_cast<std::uint8_t>((substituted[50] + 1) % 4);
  auto deleted = slice(T, 200, 250);
  const auto tail = slice(T, 253, 303);
  deleted.insert(deleted.end(), tail.begin(), tail.end());
  auto with_n = exact;
  with_n[40] = 4;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> read;
    std::int32_t score, len, pos, t_gaps;
  };
  const Case cases[] = {
      {"exact", exact, 100, 100, 200, 0},
      {"one substitution", substituted, 99 + sc.matrix[T[250]][substituted[50]], 100, 200, 0},
      {"three-base deletion", deleted, 100 + sc.gap_open + 2 * sc.gap_extend, 103, 200, 3},
      {"N in the middle", with_n, 99 + sc.n_penalty, 100, 200, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto q = static_cast<std::int32_t>(c.read.size());
    auto rev = c.read;
    reverse_complement_codes(rev.data(), rev.size());
    for (bool reversed : {false, true}) {
      const auto& fwd = reversed ? rev : c.read;
      const auto& back = reversed ? c.read : rev;
      const std::int32_t strand = seed_strands(*index, fwd.data(), back.data(), q, 0, q, st, false, false);
      if (reversed)
        EXPECT_LT(strand, 0);
      else
        EXPECT_GT(strand, 0);
      for (std::uint32_t i = 0; i < st.count; ++i)
        for (std::int32_t x = st.q_start[i]; x < st.q_end[i]; ++x) EXPECT_NE((strand > 0 ? fwd : back)[x], 4);
      const AlignmentScore r = score_alignment(*index, c.read.data(), q, 0, q, 0, st, mx);
      EXPECT_EQ(st.count, 0u);
      EXPECT_EQ(r.score, c.score);
      EXPECT_EQ(r.len, c.len);
      EXPECT_EQ(r.pos, c.pos);
      EXPECT_EQ(r.t_gaps, c.t_gaps);
      // Searching afresh on the fixed strand gives the same score.
      EXPECT_EQ(score_alignment(*index, c.read.data(), q, 0, q, 0, st, mx).score, c.score);
    }
  }
}

TEST(ReadAgainstTemplateScoring, UnrelatedReadAndWeakQueryRejection) {
  const ScoreParams sc = ScoreParams::defaults();
  std::mt19937 rng(3);
  const auto T = random_codes(rng, 1000);
  const auto words = pack(T);
  const auto index = HashMapCci::build(1000, 16, words.data(), words.size());
  SeedTable st(sc);
  NwMatrices mx(sc);
  std::mt19937 other(8);
  const auto read = random_codes(other, 100);
  auto rev = read;
  reverse_complement_codes(rev.data(), rev.size());
  EXPECT_EQ(seed_strands(*index, read.data(), rev.data(), 100, 0, 100, st, false, true), 0);
  const AlignmentScore r = score_alignment(*index, read.data(), 100, 0, 100, 0, st, mx);
  EXPECT_EQ(r.score, 0);
  EXPECT_EQ(r.len, 1);
  // A read sharing exactly 20 bases with the template: one seed with k = 16, none with k = 32,
  // where the read is given up.
  auto part = random_codes(other, 100);
  std::copy(T.begin() + 500, T.begin() + 520, part.begin() + 40);
  part[39] = static_cast<std::uint8_t>((T[499] + 1) % 4);
  part[60] = static_cast<std::uint8_t>((T[520] + 1) % 4);
  auto prev = part;
  reverse_complement_codes(prev.data(), prev.size());
  const auto index32 = HashMapCci::build(1000, 32, words.data(), words.size());
  EXPECT_EQ(seed_strands(*index, part.data(), prev.data(), 100, 0, 100, st, true, true), 20);
  EXPECT_EQ(seed_strands(*index32, part.data(), prev.data(), 100, 0, 100, st, true, true), 0);
}

}  // namespace
}  // namespace orvan::refhits::align
