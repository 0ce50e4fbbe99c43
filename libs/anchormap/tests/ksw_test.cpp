// The banded alignment kernel: its vector copies agree byte for byte, its scores equal a plain
// full dynamic programme, and the CIGARs it returns score what it reports.
#include "orvan/anchormap/ksw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "align/ksw_kernels.hpp"

namespace orvan::anchormap {
namespace {

using detail::KernelKind;

// Match adds a, mismatch subtracts b, and a gap of l bases subtracts the cheaper of q + l*e and q2
// + l*e2. Penalties are stored as positive numbers. In the second set of kScores the pairs meet at
// 21 bases, 39 + 63 = 81 + 21 = 102, and longer gaps are cheaper under the second pair.
struct Scores {
  int8_t a, b, q, e, q2, e2;
};
// The mapper's default scores and two assembly settings.
const Scores kScores[] = {{2, 4, 4, 2, 24, 1}, {1, 19, 39, 3, 81, 1}, {1, 9, 16, 2, 41, 1}, {1, 4, 6, 2, 26, 1}};

// Codes 0 to 3 also index the score matrix rows; any other letter, lower case included, becomes
// the wildcard 4.
std::vector<uint8_t> codes(const std::string& s) {
  std::vector<uint8_t> c;
  for (const char ch : s) c.push_back(ch == 'A' ? 0 : ch == 'C' ? 1 : ch == 'G' ? 2 : ch == 'T' ? 3 : 4);
  return c;
}

// A random sequence and a copy with substitutions, indels (some long) and a few N.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> related_pair(std::mt19937& rng, int len, int edits) {
  // The target keeps plain bases; the edits, and so the wildcards, go into the query copy alone.
  // The result is query first, target second.
  std::vector<uint8_t> t(static_cast<size_t>(len));
  for (auto& c : t) c = static_cast<uint8_t>(rng() % 4);
  std::vector<uint8_t> q = t;
  for (int k = 0; k < edits && !q.empty(); ++k) {
    const size_t p = rng() % q.size();
    switch (rng() % 6) {
      case 0:
      case 1:
        // Adding 1 to 3 modulo 4 can't give the same base back: 2 with a step of 3 becomes 1. A
        // wildcard hit here turns into a base.
        q[p] = static_cast<uint8_t>((q[p] + 1 + rng() % 3) % 4);
        break;
      case 2:
        // The end is clamped to the query's size, so a deletion that starts near the end just
        // takes what is left.
        q.erase(q.begin() + static_cast<long>(p), q.begin() + static_cast<long>(std::min(q.size(), p + 1 + rng() % 3)));
        break;
      case 3:
        q.insert(q.begin() + static_cast<long>(p), 1 + rng() % 3, static_cast<uint8_t>(rng() % 4));
        break;
      case 4:
        // 15 to 44 bases, which lies on both sides of the length where the two gap pairs of
        // kScores cost the same (20 to 25), so both pairs get used.
        q.erase(q.begin() + static_cast<long>(p),
                q.begin() + static_cast<long>(std::min(q.size(), p + 15 + rng() % 30)));
        break;
      default:
        q[p] = 4;
    }
  }
  // Deletions can eat a short query whole. The kernel answers an empty one with its reset values,
  // and full_dp needs at least one row and column to read its corner.
  if (q.empty()) q.push_back(0);
  return {q, t};
}

// Full dynamic programme over all cells with gap cost min(q + l*e, q2 + l*e2); cell scores as
// the kernel's match/mismatch mode gives them.
struct Reference {
  // query_end is the best score in the last query column and target_end the best in the last
  // target row, whatever the position on the other sequence. best may lie anywhere.
  int32_t end_to_end = 0, best = 0, query_end = 0, target_end = 0;
};
// sc_n is added as it stands, so a wildcard penalty is passed as a negative number, unlike sc.b,
// which is subtracted.
Reference full_dp(const std::vector<uint8_t>& qs, const std::vector<uint8_t>& ts, const Scores& sc, int8_t sc_n) {
  const int n = static_cast<int>(ts.size()), m = static_cast<int>(qs.size());
  // Low enough to lose against real scores here, yet far enough from the int32_t minimum that
  // subtracting gap costs from it can't overflow.
  const int32_t NEG = -(1 << 28);
  const auto gap = [&](int l) { return std::min(sc.q + l * sc.e, sc.q2 + l * sc.e2); };
  const auto W = static_cast<size_t>(m + 1);
  // E1 and E2 hold paths ending in a gap that consumes query, F1 and F2 those that consume target.
  // They start at NEG because no gap is open on the border; the border costs sit in H.
  std::vector<int32_t> H((n + 1) * W), E1(H.size(), NEG), E2(H.size(), NEG), F1(H.size(), NEG), F2(H.size(), NEG);
  // Rows and columns are shifted by one so that index -1 names the border, the state before the
  // first base.
  const auto at = [&](int i, int j) { return static_cast<size_t>(i + 1) * W + static_cast<size_t>(j + 1); };
  H[at(-1, -1)] = 0;
  for (int j = 0; j < m; ++j) H[at(-1, j)] = -gap(j + 1);
  for (int i = 0; i < n; ++i) H[at(i, -1)] = -gap(i + 1);
  Reference ref;
  // Zero stands for aligning nothing, so best never goes negative. The two end scores start at NEG
  // instead, because the best cell of a last row or column may well be negative.
  ref.best = 0;
  ref.query_end = ref.target_end = NEG;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) {
      const uint8_t a = ts[static_cast<size_t>(i)], b = qs[static_cast<size_t>(j)];
      const int32_t s = a == 4 || b == 4 ? sc_n : a == b ? sc.a : -sc.b;
      // A gap is either opened from H, paying q + e for its first base, or extended for e. The
      // pairs need separate states because the cheaper one depends on the final length: with 4,2
      // and 24,1 a gap of 10 costs 24 under the first pair and 34 under the second, but one of 30
      // costs 64 against 54.
      E1[at(i, j)] = std::max(H[at(i, j - 1)] - sc.q - sc.e, E1[at(i, j - 1)] - sc.e);
      E2[at(i, j)] = std::max(H[at(i, j - 1)] - sc.q2 - sc.e2, E2[at(i, j - 1)] - sc.e2);
      F1[at(i, j)] = std::max(H[at(i - 1, j)] - sc.q - sc.e, F1[at(i - 1, j)] - sc.e);
      F2[at(i, j)] = std::max(H[at(i - 1, j)] - sc.q2 - sc.e2, F2[at(i - 1, j)] - sc.e2);
      const int32_t h = std::max({H[at(i - 1, j - 1)] + s, E1[at(i, j)], E2[at(i, j)], F1[at(i, j)], F2[at(i, j)]});
      H[at(i, j)] = h;
      ref.best = std::max(ref.best, h);
      if (j == m - 1) ref.query_end = std::max(ref.query_end, h);
      if (i == n - 1) ref.target_end = std::max(ref.target_end, h);
    }
  ref.end_to_end = H[at(n - 1, m - 1)];
  return ref;
}

// Score of a CIGAR path from the sequences' first bases; also reports how far it reaches.
int32_t rescore(const std::vector<uint32_t>& cigar, const std::vector<uint8_t>& qs, const std::vector<uint8_t>& ts,
                const Scores& sc, int8_t sc_n, size_t& q_used, size_t& t_used) {
  // A CIGAR word holds the operation in its low four bits and the length above them. The path is
  // scored from the bases alone, so it checks the traceback independently of the kernel's own
  // scores.
  int32_t total = 0;
  size_t i = 0, j = 0;
  for (const uint32_t w : cigar) {
    const uint32_t op = w & 0xf, len = w >> 4;
    if (op == CIGAR_M) {
      for (uint32_t k = 0; k < len; ++k, ++i, ++j) {
        // The checked at() makes a CIGAR that runs past either sequence throw, which fails the
        // test, instead of reading beyond the end.
        const uint8_t a = ts.at(i), b = qs.at(j);
        total += a == 4 || b == 4 ? sc_n : a == b ? sc.a : -sc.b;
      }
    } else {
      // A run is charged as one gap under the cheaper pair. An insertion next to a deletion pays
      // two openings, as in full_dp, where a change of gap direction passes through H.
      total -= std::min(sc.q + static_cast<int32_t>(len) * sc.e, sc.q2 + static_cast<int32_t>(len) * sc.e2);
      (op == CIGAR_I ? j : i) += len;
    }
  }
  // Assigned, not added, so callers can reuse the same two variables for several paths.
  q_used = j, t_used = i;
  return total;
}

void run(KernelKind kind, const std::vector<uint8_t>& qs, const std::vector<uint8_t>& ts, const Scores& sc, int32_t bw,
         int32_t zdrop, int32_t end_bonus, uint32_t flags, ExtensionResult& ez) {
  // An ambiguity score of 1 makes wildcard cells score -1, which is why the tests pass -1 as sc_n
  // to full_dp and rescore. The two must change together.
  const std::vector<int8_t> mat = ksw_gen_simple_mat(5, sc.a, sc.b, 1);
  detail::ksw_extd2_with(detail::kernels(kind), static_cast<int32_t>(qs.size()), qs.data(),
                         static_cast<int32_t>(ts.size()), ts.data(), 5, mat.data(), sc.q, sc.e, sc.q2, sc.e2, bw, zdrop,
                         end_bonus, flags, ez);
}

// Positions and CIGAR are compared as well as scores, so two kernels must also break ties alike.
// The checks don't abort, and one failing round shows all the fields that differ.
void expect_same(const ExtensionResult& a, const ExtensionResult& b) {
  EXPECT_EQ(a.cigar, b.cigar);
  EXPECT_EQ(a.best_score, b.best_score);
  EXPECT_EQ(a.best_query_end, b.best_query_end);
  EXPECT_EQ(a.best_target_end, b.best_target_end);
  EXPECT_EQ(a.query_end_score, b.query_end_score);
  EXPECT_EQ(a.query_end_target_end, b.query_end_target_end);
  EXPECT_EQ(a.target_end_score, b.target_end_score);
  EXPECT_EQ(a.target_end_query_end, b.target_end_query_end);
  EXPECT_EQ(a.end_to_end_score, b.end_to_end_score);
  EXPECT_EQ(a.dropped, b.dropped);
  EXPECT_EQ(a.reached_query_end, b.reached_query_end);
}

std::string cigar_text(const std::vector<uint32_t>& c) {
  std::string s;
  // The operation code indexes the string, so 321, which is 20 * 16 + 1, prints as 20I.
  for (const uint32_t w : c) s += std::to_string(w >> 4) + "MID"[w & 0xf];
  return s;
}

TEST(Ksw, VectorCopiesAgreeWithThePlainOne) {
  std::mt19937 rng(7);
  // The SSE4.1 copy runs only where the dispatcher itself would choose it, since a processor
  // without those instructions can't execute it.
  const bool sse41 = detail::best_kernel() == KernelKind::Sse41;
  const uint32_t flag_sets[] = {0,
                                KSW_RIGHT_ALIGN_GAPS,
                                KSW_EXTENSION_ONLY,
                                KSW_EXTENSION_ONLY | KSW_RIGHT_ALIGN_GAPS | KSW_REVERSE_CIGAR,
                                KSW_APPROX_MAX,
                                KSW_APPROX_MAX | KSW_APPROX_DROP,
                                KSW_SCORE_ONLY,
                                KSW_GENERAL_MATRIX};
  // The round number picks the settings by its remainders. Round 9, for example, has a random band
  // below 40, a Z-drop of 30 to 129, the second score set and the right-aligning flag. Inserting a
  // flag set shifts these pairings.
  for (int round = 0; round < 120; ++round) {
    const int len = 1 + static_cast<int>(rng() % 400);
    auto [qs, ts] = related_pair(rng, len, static_cast<int>(rng() % 20));
    // The + 1 keeps at least one target base, and for a length of 1 or 2 the target stays as it
    // is.
    if (round % 7 == 0) ts.resize(ts.size() / 2 + 1);  // one side much shorter
    const Scores& sc = kScores[round % 4];
    const int32_t bw = round % 3 == 0 ? static_cast<int32_t>(rng() % 40) : -1;
    const int32_t zdrop = round % 2 ? 30 + static_cast<int32_t>(rng() % 100) : -1;
    const uint32_t flags = flag_sets[round % 8];
    SCOPED_TRACE(testing::Message() << "round " << round << " bw " << bw << " flags " << flags);
    ExtensionResult plain, sse2, wide;
    run(KernelKind::Plain, qs, ts, sc, bw, zdrop, 5, flags, plain);
    run(KernelKind::Sse2, qs, ts, sc, bw, zdrop, 5, flags, sse2);
    expect_same(plain, sse2);
    if (sse41) {
      run(KernelKind::Sse41, qs, ts, sc, bw, zdrop, 5, flags, wide);
      expect_same(plain, wide);
    }
  }
}

TEST(Ksw, GlobalScoresEqualTheFullDynamicProgramme) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    auto [qs, ts] = related_pair(rng, 20 + static_cast<int>(rng() % 250), 1 + static_cast<int>(rng() % 12));
    const Scores& sc = kScores[round % 4];
    SCOPED_TRACE(testing::Message() << "round " << round);
    // With band and Z-drop both off at -1 the kernel covers the whole matrix, which is what makes
    // exact equality with full_dp a fair demand.
    const Reference ref = full_dp(qs, ts, sc, -1);
    ExtensionResult ez;
    // Gap placement alternates between rounds. It may change which of several equal paths is
    // returned, but not the scores.
    run(detail::best_kernel(), qs, ts, sc, -1, -1, -1, round % 2 ? KSW_RIGHT_ALIGN_GAPS : 0, ez);
    EXPECT_FALSE(ez.dropped);
    EXPECT_EQ(ez.end_to_end_score, ref.end_to_end);
    EXPECT_EQ(ez.best_score, ref.best);
    EXPECT_EQ(ez.query_end_score, ref.query_end);
    EXPECT_EQ(ez.target_end_score, ref.target_end);
    size_t qu = 0, tu = 0;
    EXPECT_EQ(rescore(ez.cigar, qs, ts, sc, -1, qu, tu), ref.end_to_end) << cigar_text(ez.cigar);
    EXPECT_EQ(qu, qs.size());
    EXPECT_EQ(tu, ts.size());
    // The approximate pass follows one path: never better than the optimum.
    ExtensionResult ap;
    run(detail::best_kernel(), qs, ts, sc, -1, -1, -1, KSW_APPROX_MAX, ap);
    EXPECT_LE(ap.end_to_end_score, ref.end_to_end);
    EXPECT_EQ(rescore(ap.cigar, qs, ts, sc, -1, qu, tu), ref.end_to_end) << "the traceback is still exact";
  }
}

TEST(Ksw, ExtensionsStopAtTheBestCellOrTheQueryEnd) {
  std::mt19937 rng(12);
  for (int round = 0; round < 40; ++round) {
    auto [qs, ts] = related_pair(rng, 30 + static_cast<int>(rng() % 200), static_cast<int>(rng() % 10));
    // Unrelated tails on one side or both make the best cell an inner one.
    for (int k = static_cast<int>(rng() % 60); k > 0; --k) ts.push_back(static_cast<uint8_t>(rng() % 4));
    // Odd rounds may get a tail on both sequences, even rounds on the target alone, where the
    // query end stays a likely place for the best cell.
    if (round % 2)
      for (int k = static_cast<int>(rng() % 60); k > 0; --k) qs.push_back(static_cast<uint8_t>(rng() % 4));
    const Scores& sc = kScores[round % 4];
    const int32_t end_bonus = round % 3 == 0 ? 30 : -1;
    SCOPED_TRACE(testing::Message() << "round " << round);
    const Reference ref = full_dp(qs, ts, sc, -1);
    ExtensionResult ez;
    run(detail::best_kernel(), qs, ts, sc, -1, -1, end_bonus, KSW_EXTENSION_ONLY | KSW_RIGHT_ALIGN_GAPS, ez);
    EXPECT_EQ(ez.best_score, ref.best);
    EXPECT_EQ(ez.query_end_score, ref.query_end);
    size_t qu = 0, tu = 0;
    const int32_t got = rescore(ez.cigar, qs, ts, sc, -1, qu, tu);
    if (ez.reached_query_end) {
      // The query end wins only if its score plus the bonus beats the best cell: with a best of
      // 100 and 75 at the query end, a bonus of 30 gives 105 and the path runs on. With -1 this
      // can't happen, as best is never below query_end.
      EXPECT_GT(ref.query_end + end_bonus, ref.best);
      EXPECT_EQ(got, ref.query_end);
      EXPECT_EQ(qu, qs.size());
      EXPECT_EQ(static_cast<int32_t>(tu), ez.query_end_target_end + 1);
    } else {
      EXPECT_EQ(got, ref.best);
      // End positions are zero-based and inclusive, hence the + 1 against a count of bases. If
      // nothing is worth aligning, the position is -1 and the count 0.
      EXPECT_EQ(static_cast<int32_t>(qu), ez.best_query_end + 1);
      EXPECT_EQ(static_cast<int32_t>(tu), ez.best_target_end + 1);
    }
    // The reversed form is the same words end first.
    ExtensionResult rev;
    run(detail::best_kernel(), qs, ts, sc, -1, -1, end_bonus,
        KSW_EXTENSION_ONLY | KSW_RIGHT_ALIGN_GAPS | KSW_REVERSE_CIGAR, rev);
    // Only the order of the words is turned round; each word keeps its length and operation.
    std::reverse(rev.cigar.begin(), rev.cigar.end());
    EXPECT_EQ(rev.cigar, ez.cigar);
  }
}

TEST(Ksw, ResetValuesWhenNothingIsAligned) {
  const std::vector<uint8_t> s = codes("ACGTACGT");
  const std::vector<int8_t> mat = ksw_gen_simple_mat(5, 2, 4, 1);
  std::vector<int8_t> harsh = mat;
  // Entry 7 of the 5 by 5 matrix is row 1, column 2, C against G. One such entry is enough for the
  // whole call to be refused.
  harsh[7] = -13;  // below -2 * (q + e) = -12
  struct Case {
    const char* what;
    int32_t qlen, tlen;
    int8_t m;
    const std::vector<int8_t>* mat;
  };
  const Case cases[] = {{"empty query", 0, 8, 5, &mat},
                        {"empty target", 8, 0, 5, &mat},
                        {"one symbol", 8, 8, 1, &mat},
                        {"matrix too harsh", 8, 8, 5, &harsh}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExtensionResult ez;
    // Stale values, a CIGAR of 1M and a score of 99, show that the call clears a reused result
    // even when it returns early.
    ez.cigar = {16};
    ez.best_score = 99;
    ksw_extd2(c.qlen, s.data(), c.tlen, s.data(), c.m, c.mat->data(), 4, 2, 24, 1, -1, 400, -1, 0, ez);
    EXPECT_TRUE(ez.cigar.empty());
    EXPECT_EQ(ez.best_score, 0);
    EXPECT_EQ(ez.best_query_end, -1);
    EXPECT_EQ(ez.best_target_end, -1);
    EXPECT_EQ(ez.end_to_end_score, SCORE_NEG_INF);
    EXPECT_EQ(ez.query_end_score, SCORE_NEG_INF);
    EXPECT_EQ(ez.target_end_score, SCORE_NEG_INF);
    EXPECT_FALSE(ez.dropped);
  }
}

TEST(Ksw, SimpleMatrix) {
  const std::vector<int8_t> mat = ksw_gen_simple_mat(3, 2, -4, 0);
  // The last symbol is the wildcard, so its row and column take the ambiguity score, including its
  // match with itself. The mismatch comes out as -4 whether 4 or -4 is passed.
  EXPECT_EQ(mat, (std::vector<int8_t>{2, -4, 0, -4, 2, 0, 0, 0, 0}));
  EXPECT_TRUE(ksw_gen_simple_mat(0, 1, 1, 1).empty());
  // With an ambiguity score of 0 a wildcard cell scores -e2 of the larger gap pair.
  const std::vector<int8_t> m5 = ksw_gen_simple_mat(5, 2, 4, 0);
  const std::vector<uint8_t> q = codes("ACGTNACGT"), t = codes("ACGTAACGT");
  ExtensionResult ez;
  ksw_extd2(9, q.data(), 9, t.data(), 5, m5.data(), 4, 2, 24, 1, -1, -1, -1, 0, ez);
  EXPECT_EQ(ez.end_to_end_score, 8 * 2 - 1);
  ksw_extd2(9, q.data(), 9, t.data(), 5, m5.data(), 24, 1, 4, 2, -1, -1, -1, 0, ez);
  EXPECT_EQ(ez.end_to_end_score, 8 * 2 - 1) << "the pairs are put in order first";
}

TEST(Ksw, GapPlacementAndLongGaps) {
  const std::vector<int8_t> mat = ksw_gen_simple_mat(5, 2, 4, 1);
  const std::string left = "GATCCAGTAGCATGCCAGTG", right = "CAGGTACGATCAGTCAGGCA";
  const std::vector<uint8_t> t = codes(left + "TTTT" + right), q = codes(left + "TTT" + right);
  ExtensionResult ez;
  ksw_extd2(static_cast<int32_t>(q.size()), q.data(), static_cast<int32_t>(t.size()), t.data(), 5, mat.data(), 4, 2, 24,
            1, -1, 400, -1, 0, ez);
  // Dropping any one of the four Ts scores the same, so the flag alone decides: the gap goes
  // before the remaining three Ts by default and after them with right alignment.
  EXPECT_EQ(cigar_text(ez.cigar), "20M1D23M");
  ksw_extd2(static_cast<int32_t>(q.size()), q.data(), static_cast<int32_t>(t.size()), t.data(), 5, mat.data(), 4, 2, 24,
            1, -1, 400, -1, KSW_RIGHT_ALIGN_GAPS, ez);
  EXPECT_EQ(cigar_text(ez.cigar), "23M1D20M");
  // Identical sequences: one M.
  ksw_extd2(static_cast<int32_t>(t.size()), t.data(), static_cast<int32_t>(t.size()), t.data(), 5, mat.data(), 4, 2, 24,
            1, -1, 400, -1, 0, ez);
  EXPECT_EQ(cigar_text(ez.cigar), "44M");
  EXPECT_EQ(ez.end_to_end_score, 88);
  // A 20-base deletion costs 44 under either pair; 30 bases cost 54 under the second.
  std::mt19937 rng(3);
  std::string a, b;
  for (int i = 0; i < 60; ++i) a += "ACGT"[rng() % 4];
  for (int i = 0; i < 30; ++i) b += "ACGT"[rng() % 4];
  for (const int del : {20, 30}) {
    const std::vector<uint8_t> tt = codes(a + b.substr(0, static_cast<size_t>(del)) + a), qq = codes(a + a);
    ksw_extd2(static_cast<int32_t>(qq.size()), qq.data(), static_cast<int32_t>(tt.size()), tt.data(), 5, mat.data(), 4,
              2, 24, 1, -1, -1, -1, 0, ez);
    // The two copies of a give 120 matches, worth 240. At 30 bases the first pair alone would cost
    // 4 + 60 = 64, so the expected 186 shows that the second pair is used.
    EXPECT_EQ(ez.end_to_end_score, 240 - (del == 20 ? 44 : 54)) << cigar_text(ez.cigar);
  }
}

TEST(Ksw, NarrowBandAndZdrop) {
  const std::vector<int8_t> mat = ksw_gen_simple_mat(5, 2, 4, 1);
  // The far corner lies 40 diagonals away: a band of 10 runs out.
  const std::vector<uint8_t> q = codes(std::string(100, 'A')), t = codes(std::string(140, 'A'));
  ExtensionResult ez;
  ksw_extd2(100, q.data(), 140, t.data(), 5, mat.data(), 4, 2, 24, 1, 10, -1, -1, 0, ez);
  EXPECT_TRUE(ez.dropped);
  EXPECT_EQ(ez.end_to_end_score, SCORE_NEG_INF);
  // Matching starts then unrelated sequence: the Z-drop stops the global pass near the junction.
  std::mt19937 rng(5);
  std::string common, q2, t2;
  for (int i = 0; i < 100; ++i) common += "ACGT"[rng() % 4];
  q2 = common, t2 = common;
  // Both tails draw in turn from one generator, so they are unrelated to each other.
  for (int i = 0; i < 300; ++i) q2 += "ACGT"[rng() % 4], t2 += "ACGT"[rng() % 4];
  const std::vector<uint8_t> qc = codes(q2), tc = codes(t2);
  ksw_extd2(400, qc.data(), 400, tc.data(), 5, mat.data(), 4, 2, 24, 1, -1, 100, -1, 0, ez);
  EXPECT_TRUE(ez.dropped);
  // The 100 shared bases are worth 200 and end at index 99. Chance matches after the junction may
  // carry the best cell a little further, which the bound of 130 allows for.
  EXPECT_GE(ez.best_score, 200);
  EXPECT_GE(ez.best_query_end, 99);
  EXPECT_LT(ez.best_query_end, 130);
  size_t qu = 0, tu = 0;
  // After a drop the CIGAR leads to the best cell, not to the far corner, even though no extension
  // flag was given.
  EXPECT_EQ(rescore(ez.cigar, qc, tc, {2, 4, 4, 2, 24, 1}, -1, qu, tu), ez.best_score);
  EXPECT_EQ(static_cast<int32_t>(qu), ez.best_query_end + 1);
}

TEST(Ksw, SingleAffineFormIsTheDualWithEqualPairs) {
  std::mt19937 rng(9);
  const std::vector<int8_t> mat = ksw_gen_simple_mat(5, 2, 4, 1);
  for (int round = 0; round < 10; ++round) {
    auto [qs, ts] = related_pair(rng, 200, 8);
    ExtensionResult a, b;
    ksw_extz2(static_cast<int32_t>(qs.size()), qs.data(), static_cast<int32_t>(ts.size()), ts.data(), 5, mat.data(), 4,
              2, -1, -1, -1, 0, a);
    ksw_extd2(static_cast<int32_t>(qs.size()), qs.data(), static_cast<int32_t>(ts.size()), ts.data(), 5, mat.data(), 4,
              2, 4, 2, -1, -1, -1, 0, b);
    expect_same(a, b);
    // With equal pairs the minimum in the gap cost is the same on both sides, so full_dp becomes a
    // single affine programme and checks ksw_extz2 independently of ksw_extd2.
    const Reference ref = full_dp(qs, ts, {2, 4, 4, 2, 4, 2}, -1);
    EXPECT_EQ(a.end_to_end_score, ref.end_to_end);
  }
}

}  // namespace
}  // namespace orvan::anchormap
