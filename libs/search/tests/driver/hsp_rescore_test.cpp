// Expect values, identity counts, the ambiguity-aware re-evaluation of nucleotide HSPs and
// the start point of the second nucleotide pass.
#include <gtest/gtest.h>

#include <cmath>

#include "orvan/search/driver/hsp_rescore.hpp"

namespace orvan::search {
namespace {

using Bytes = std::vector<std::uint8_t>;

GapEditScript script(std::initializer_list<std::pair<GapEditOp, std::int32_t>> ops) {
  GapEditScript s;
  for (const auto& [op, n] : ops) {
    s.ops.push_back(op);
    s.counts.push_back(n);
  }
  return s;
}

constexpr GapEditOp kSub = GapEditOp::Substitution, kDel = GapEditOp::Deletion, kIns = GapEditOp::Insertion;

LsearchHSP hsp_at(std::int32_t q, std::int32_t qe, std::int32_t s, std::int32_t se, GapEditScript sc) {
  return LsearchHSP::create(q, qe, s, se, q, s, 0, 0, 0, 0, std::move(sc));
}

TEST(EvalueCtx, RoundDownAndNegativeLambda) {
  EvalueCtx c;
  c.lambda = 0.3;
  c.log_k = std::log(0.1);
  c.k = 0.1;
  c.search_space = 1000000;
  c.round_down = true;
  EXPECT_EQ(c.evalue(41, 100, 1000), c.evalue(40, 100, 1000));
  EXPECT_DOUBLE_EQ(c.evalue(40, 100, 1000), std::exp(std::log(0.1) - 0.3 * 40) * 1e6);
  c.round_down = false;
  EXPECT_NE(c.evalue(41, 100, 1000), c.evalue(40, 100, 1000));
  c.lambda = -0.5;
  EXPECT_EQ(c.evalue(10, 1, 1), -1.0);
  EXPECT_EQ(c.evalue(-3, 1, 1), -1.0);
}

TEST(CountNumIdent, Cases) {
  const Bytes acgta = {0, 1, 2, 3, 0};
  const Bytes nnnnn = {14, 14, 14, 14, 14};
  EXPECT_EQ(count_num_ident(acgta, acgta, 0, 0, script({{kSub, 5}})), 5u);
  EXPECT_EQ(count_num_ident(nnnnn, nnnnn, 0, 0, script({{kSub, 5}})), 5u);  // equal ambiguity codes count
  EXPECT_EQ(count_num_ident(acgta, acgta, 0, 0, GapEditScript{}), 0u);
  // Positions beyond either slice never count.
  EXPECT_EQ(count_num_ident(acgta, acgta, 2, 2, script({{kSub, 5}})), 3u);
  // 0 1 | gap | 2 3 against 0 1 x x 2 3.
  const Bytes q = {0, 1, 2, 3}, s = {0, 1, 3, 3, 2, 3};
  EXPECT_EQ(count_num_ident(q, s, 0, 0, script({{kSub, 2}, {kDel, 2}, {kSub, 2}})), 4u);
  const Bytes q2 = {0, 1, 3, 3, 2, 3}, s2 = {0, 1, 2, 3};
  EXPECT_EQ(count_num_ident(q2, s2, 0, 0, script({{kSub, 2}, {kIns, 2}, {kSub, 2}})), 4u);
}

TEST(ReevaluateGapped, LinearCostsUseTheFactor) {
  // Reward 1, penalty -2, both gap costs 0: factor 2, 5 a gap position, halved at the end.
  // 10 matches, a 1-letter gap, 10 matches: (2 x 20 - 5) / 2 = 17.
  Bytes q(20), s(21);
  for (int i = 0; i < 20; ++i) q[i] = static_cast<std::uint8_t>(i % 4);
  for (int i = 0; i < 10; ++i) s[i] = q[i];
  s[10] = 3;
  for (int i = 10; i < 20; ++i) s[i + 1] = q[i];
  LsearchHSP h = hsp_at(0, 20, 0, 21, script({{kSub, 10}, {kDel, 1}, {kSub, 10}}));
  const ScoreMatrix m = nucleotide_matrix(1, -2);
  EXPECT_FALSE(reevaluate_hsp_gapped(h, q, 20, s, 21, m, 1, -2, 0, 0, 1));
  EXPECT_EQ(h.score, 17);
  // Reward 2, penalty -3: factor 1, 4 a position: 40 - 4 = 36.
  LsearchHSP h2 = hsp_at(0, 20, 0, 21, script({{kSub, 10}, {kDel, 1}, {kSub, 10}}));
  EXPECT_FALSE(reevaluate_hsp_gapped(h2, q, 20, s, 21, nucleotide_matrix(2, -3), 2, -3, 0, 0, 1));
  EXPECT_EQ(h2.score, 36);
}

TEST(ReevaluateGapped, ExtendsOverExactUnambiguousMatches) {
  // The HSP stops three identical bases before the query's end: it gains 3 x reward.
  Bytes q = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
  Bytes s = q;
  LsearchHSP h = hsp_at(0, 9, 0, 9, script({{kSub, 9}}));
  const ScoreMatrix m = nucleotide_matrix(1, -3);
  EXPECT_FALSE(reevaluate_hsp_gapped(h, q, 12, s, 12, m, 1, -3, 5, 2, 1));
  EXPECT_EQ(h.score, 12);
  EXPECT_EQ(h.query.end, 12);
  EXPECT_EQ(h.subject.end, 12);
  ASSERT_TRUE(h.edit_script);
  EXPECT_EQ(*h.edit_script, script({{kSub, 12}}));
  // An N in the query at the next position stops the extension.
  q[10] = 14;
  LsearchHSP h2 = hsp_at(0, 9, 0, 9, script({{kSub, 9}}));
  EXPECT_FALSE(reevaluate_hsp_gapped(h2, q, 12, s, 12, m, 1, -3, 5, 2, 1));
  EXPECT_EQ(h2.score, 10);
  EXPECT_EQ(h2.query.end, 10);
}

TEST(ReevaluateGapped, KeepsTheBestStretchAndDeletes) {
  // A mismatch-heavy head is cut: 4 mismatches then 12 matches keeps the 12.
  Bytes q(16), s(16);
  for (int i = 0; i < 16; ++i) q[i] = s[i] = static_cast<std::uint8_t>(i % 4);
  for (int i = 0; i < 4; ++i) s[i] = static_cast<std::uint8_t>((q[i] + 1) % 4);
  LsearchHSP h = hsp_at(0, 16, 0, 16, script({{kSub, 16}}));
  const ScoreMatrix m = nucleotide_matrix(1, -3);
  EXPECT_FALSE(reevaluate_hsp_gapped(h, q, 16, s, 16, m, 1, -3, 5, 2, 1));
  EXPECT_EQ(h.score, 12);
  EXPECT_EQ(h.query.offset, 4);
  EXPECT_EQ(h.subject.offset, 4);
  EXPECT_EQ(*h.edit_script, script({{kSub, 12}}));
  // Below the cut-off: deleted. Without a script: deleted.
  LsearchHSP low = hsp_at(0, 16, 0, 16, script({{kSub, 16}}));
  EXPECT_TRUE(reevaluate_hsp_gapped(low, q, 16, s, 16, m, 1, -3, 5, 2, 13));
  LsearchHSP none = LsearchHSP::create(0, 16, 0, 16, 0, 0, 0, 0, 0, 5, std::nullopt);
  EXPECT_TRUE(reevaluate_hsp_gapped(none, q, 16, s, 16, m, 1, -3, 5, 2, 1));
}

TEST(ReevaluateUngapped, BestSegmentOfTheDiagonal) {
  Bytes q = {0, 1, 2, 3, 0, 1, 2, 3};
  Bytes s = {3, 3, 2, 3, 0, 1, 2, 3};
  LsearchHSP h = LsearchHSP::create(0, 8, 0, 8, 0, 0, 0, 0, 0, 0, std::nullopt);
  const ScoreMatrix m = nucleotide_matrix(1, -3);
  EXPECT_FALSE(reevaluate_hsp_ungapped(h, q, s, m, 5));
  EXPECT_EQ(h.score, 6);
  EXPECT_EQ(h.query.offset, 2);
  EXPECT_EQ(h.query.end, 8);
  LsearchHSP h2 = LsearchHSP::create(0, 8, 0, 8, 0, 0, 0, 0, 0, 0, std::nullopt);
  EXPECT_TRUE(reevaluate_hsp_ungapped(h2, q, s, m, 7));
  EXPECT_EQ(h2.score, 6);
  EXPECT_EQ(h2.query.offset, 0);  // coordinates untouched when deleted
}

struct StartCase {
  const char* name;
  int run_start, run_length;  // the identical run on the diagonal
  int gapped_start;           // query = subject position
  int expect;                 // resulting gapped start
};

class SecondPassStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(SecondPassStart, Cases) {
  const StartCase& c = GetParam();
  Bytes q(60), s(60);
  for (int i = 0; i < 60; ++i) {
    q[i] = static_cast<std::uint8_t>(i % 4);
    s[i] = static_cast<std::uint8_t>((i + 1) % 4);  // mismatch everywhere ...
  }
  for (int i = c.run_start; i < c.run_start + c.run_length; ++i) s[i] = q[i];  // ... but the run
  LsearchHSP h = LsearchHSP::create(0, 60, 0, 60, c.gapped_start, c.gapped_start, 0, 0, 0, 0, std::nullopt);
  start_for_gapped_alignment_nucl(q, s, h);
  EXPECT_EQ(h.query.gapped_start, c.expect);
  EXPECT_EQ(h.subject.gapped_start, c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SecondPassStart,
    ::testing::Values(
        // Start at the first pair of a run of 11: counted forward and backward, 12: kept.
        StartCase{"run11_kept", 20, 11, 20, 20},
        // Run of 10 preceded by a mismatch: 11 counted; the run's middle becomes the start.
        StartCase{"run10_moved", 20, 10, 20, 25},
        // A run of 20: 7 before its 16th pair (position 20 + 15).
        StartCase{"run20", 20, 20, 5, 28},
        // A run reaching the end of the scan: its middle.
        StartCase{"run_to_end", 54, 6, 2, 57}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvan::search
