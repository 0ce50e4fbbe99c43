/*
 * Exercises the score block that joins a matrix with its Karlin and Gumbel parameters for
 * nucleotide and protein searches. A factory fills the block from tables, by match scores or
 * matrix name and by gap costs; the recompute methods then replace ungapped parameters from
 * uniform bases or from a query's composition. An unsupported score pair or matrix is an error,
 * while unsupported gap costs only leave the gapped parameters empty. The last test runs the query
 * recomputation with and without a cache and demands identical results.
 */
#include "orvan/search/stat/score_blk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "orvan/search/stat/query_karlin.hpp"

namespace orvan::search {
namespace {

// lsearchna codes.
constexpr int A = 0, C = 1, R = 4, B = 10, N = 14, GAP = 15;

TEST(ScoreBlk, NucleotideMatrixAndParameters) {
  auto blk = ScoreBlk::new_lsearchn(1, -2, 0, 0);
  ASSERT_TRUE(blk) << blk.error();
  const ScoreMatrix& m = *blk->matrix;
  EXPECT_EQ(m.score(A, A), 1);
  EXPECT_EQ(m.score(A, C), -2);
  EXPECT_EQ(m.score(A, R), -1);  // -0.5 away from zero
  // N stands for four bases, one match and three mismatches: (1 + 3·(−2)) / 4 = −1.25, rounded to
  // −1.
  EXPECT_EQ(m.score(A, N), -1);  // -1.25
  EXPECT_EQ(m.score(N, N), -1);
  EXPECT_EQ(m.score(B, R), -1);  // degeneracy 3 of B
  // This is −2^30, so two such scores still add up to −2^31, which fits in 32 bits.
  EXPECT_EQ(m.score(GAP, GAP), -1073741824);
  EXPECT_EQ(m.score(A, GAP), -1073741824);
  // The (0, 0) row serves ungapped and gapped parameters.
  EXPECT_DOUBLE_EQ(blk->kbp_std[0]->lambda, 1.28);
  EXPECT_DOUBLE_EQ(blk->kbp_std[0]->alpha_over_lambda, 1.28 / 0.85);
  ASSERT_TRUE(blk->kbp_gap);
  // Gapped and ungapped ratios have different sources: the ungapped one is λ/H = 1.28/0.85, this
  // one alpha/λ = 1.5/1.28.
  EXPECT_DOUBLE_EQ(blk->kbp_gap->alpha_over_lambda, 1.5 / 1.28);
  EXPECT_DOUBLE_EQ(blk->kbp_gap->beta, -2);
  EXPECT_EQ(blk->kbp_std[3], blk->kbp_std[0]);
  EXPECT_EQ(blk->kbp_ideal, blk->kbp_std[0]);
  EXPECT_FALSE(blk->gumbel);
  EXPECT_FALSE(blk->round_scores_even);
}

TEST(ScoreBlk, NucleotidePairs) {
  auto b23 = ScoreBlk::new_lsearchn(2, -3, 5, 2);
  ASSERT_TRUE(b23);
  EXPECT_EQ(b23->matrix->score(A, R), -1);
  EXPECT_EQ(b23->matrix->score(A, N), -2);  // -1.75
  EXPECT_TRUE(b23->round_scores_even);
  ASSERT_TRUE(b23->kbp_gap);
  EXPECT_DOUBLE_EQ(b23->kbp_gap->lambda, 0.625);

  // 4/−6 has the same ratio as 2/−3 but is still refused, because pairs are not reduced by a
  // common divisor before the lookup.
  auto b46 = ScoreBlk::new_lsearchn(4, -6, 0, 0);
  ASSERT_FALSE(b46);
  EXPECT_EQ(b46.error().message(), "Paramètre invalide : reward=4/penalty=-6 : paramètres nucl non supportés");
  EXPECT_EQ(ScoreBlk::new_lsearchn(2, -2, 0, 0).error().message(),
            "Paramètre invalide : reward=2/penalty=-2 : paramètres nucl non supportés");

  auto b11 = ScoreBlk::new_lsearchn(1, -1, 0, 0);
  ASSERT_TRUE(b11);
  EXPECT_DOUBLE_EQ(b11->kbp_std[0]->lambda, 1.09);
  EXPECT_DOUBLE_EQ(b11->kbp_std[0]->k, 0.31);
  EXPECT_DOUBLE_EQ(b11->kbp_std[0]->h, 0.55);
  // There is no gapped row for 1/−1 at costs 0/0: creation still succeeds, so a caller must test
  // kbp_gap before using it.
  EXPECT_FALSE(b11->kbp_gap);

  auto b12 = ScoreBlk::new_lsearchn(1, -2, 2, 2);
  ASSERT_TRUE(b12 && b12->kbp_gap);
  EXPECT_DOUBLE_EQ(b12->kbp_gap->lambda, 1.33);
  EXPECT_FALSE(ScoreBlk::new_lsearchn(1, -2, 2, 3)->kbp_gap);
  // The flag belongs to the pair and does not follow from an even reward: 3/−4 sets it and 4/−5
  // does not.
  for (auto [r, p, even] : {std::tuple{3, -4, true}, {2, -5, true}, {2, -7, true}, {1, -3, false}, {4, -5, false}})
    EXPECT_EQ(
        ScoreBlk::new_lsearchn(static_cast<std::int16_t>(r), static_cast<std::int16_t>(p), 0, 0)->round_scores_even,
        even);
}

TEST(ScoreBlk, NucleotideRecomputations) {
  auto blk = ScoreBlk::new_lsearchn(1, -3, 0, 0);
  ASSERT_TRUE(blk);
  ASSERT_TRUE(blk->recompute_ungapped_ideal());
  // Uniform bases with 1/−3: λ 1.3741 (computed; the table's 1.374 is its rounding).
  EXPECT_NEAR(blk->kbp_ideal->lambda, 1.3741, 5e-5);
  // Each base occurs twice, so the composition is uniform and the query gives the same λ as the
  // ideal recomputation.
  const std::vector<std::uint8_t> q{0, 1, 2, 3, 0, 1, 2, 3};
  ASSERT_TRUE(blk->recompute_ungapped_from_query_nucl(q));
  EXPECT_NEAR(blk->kbp_std[0]->lambda, 1.3741, 5e-5);
  // A query of N only has no composition: the expected score is 0 and the block keeps its
  // parameters.
  const KarlinPtr before = blk->kbp_std[0];
  const std::vector<std::uint8_t> poly_n(20, 14);
  auto r = blk->recompute_ungapped_from_query_nucl(poly_n);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, KarlinError::Kind::MeanScoreNotNegative);
  EXPECT_EQ(blk->kbp_std[0], before);
}

TEST(ScoreBlk, ProteinBlocks) {
  // An empty name falls back to the BLOSUM62 matrix and its gapped row but gets no Gumbel block,
  // as the check at the end of the loop shows.
  for (const char* name : {"blosum62", "BLOSUM62", ""}) {
    SCOPED_TRACE(name);
    auto blk = ScoreBlk::new_lsearchp(name, 11, 1);
    ASSERT_TRUE(blk);
    EXPECT_EQ(blk->matrix->score(1, 1), 4);
    EXPECT_NEAR(blk->kbp_ideal->lambda, 0.3176, 5e-5);
    ASSERT_TRUE(blk->kbp_gap);
    EXPECT_DOUBLE_EQ(blk->kbp_gap->lambda, 0.267);
    EXPECT_DOUBLE_EQ(blk->kbp_gap->k, 0.041);
    EXPECT_DOUBLE_EQ(blk->kbp_gap->h, 0.14);
    EXPECT_DOUBLE_EQ(blk->kbp_gap->alpha_over_lambda, 1.9 / 0.267);
    EXPECT_DOUBLE_EQ(blk->kbp_gap->beta, -30);
    EXPECT_EQ(blk->gumbel.has_value(), std::string(name) != "");
  }
  auto no_row = ScoreBlk::new_lsearchp("BLOSUM62", 12, 3);
  ASSERT_TRUE(no_row);
  EXPECT_FALSE(no_row->kbp_gap);
  EXPECT_FALSE(no_row->gumbel);
  // The Gumbel tables know PAM250 and BLOSUM90, yet the score block has no matrix under these
  // names, so they fail like an unknown one. The error quotes the name in upper case.
  for (const char* bad : {"PAM250", "blosum90", "XYZ"}) {
    auto r = ScoreBlk::new_lsearchp(bad, 11, 1);
    ASSERT_FALSE(r);
    std::string up(bad);
    for (char& c : up) c = static_cast<char>(std::toupper(c));
    EXPECT_EQ(r.error().message(), "Paramètre invalide : matrice inconnue : " + up);
  }
  auto pam = ScoreBlk::new_lsearchp("pam30", 9, 1);
  ASSERT_TRUE(pam && pam->kbp_gap && pam->gumbel);
  EXPECT_DOUBLE_EQ(pam->kbp_gap->lambda, 0.294);
}

// The matrix is made once per name for the process: each name, asked for in any order and
// case, still gets its own table, and repeats share one copy.
TEST(ScoreBlk, ProteinMatricesSharedByNameOnly) {
  struct Case {
    const char* name;
    ScoreMatrix (*table)();
  };
  const Case cases[] = {{"PAM30", pam30},       {"blosum62", blosum62}, {"BLOSUM45", blosum45}, {"", blosum62},
                        {"Blosum80", blosum80}, {"pam70", pam70},       {"BLOSUM50", blosum50}, {"pam30", pam30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto blk = ScoreBlk::new_lsearchp(c.name, 10, 1);
    ASSERT_TRUE(blk);
    EXPECT_EQ(blk->matrix->data, c.table().data);
    // Different gap costs must not split the sharing, which goes by matrix name. Both blocks are
    // alive at the comparison, so equal addresses mean one shared object.
    auto again = ScoreBlk::new_lsearchp(c.name, 11, 2);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->matrix.get(), blk->matrix.get());
  }
}

TEST(ScoreBlk, ProteinQueryRecomputation) {
  auto blk = ScoreBlk::new_lsearchp("BLOSUM62", 11, 1);
  ASSERT_TRUE(blk);
  // A query with the background's composition gives back the ideal λ; a skewed one another.
  std::vector<std::uint8_t> q;
  // Forty rounds of the twenty standard codes give 800 residues, each with frequency 1/20.
  for (int i = 0; i < 40; ++i)
    for (std::uint8_t c : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22}) q.push_back(c);
  ASSERT_TRUE(blk->recompute_ungapped_from_query(q));
  EXPECT_GT(blk->kbp_std[0]->lambda, 0.2);
  EXPECT_EQ(blk->kbp_std[0], blk->kbp_std[2]);
  // X is not counted, so no frequency is left, the expected score is 0 and the negative-mean check
  // fails.
  const std::vector<std::uint8_t> only_x(30, 21);
  auto r = blk->recompute_ungapped_from_query(only_x);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, KarlinError::Kind::MeanScoreNotNegative);
}

TEST(ScoreBlk, CachedQueryBlockIsTheRecomputedOne) {
  std::vector<std::uint8_t> background;
  for (int i = 0; i < 40; ++i)
    for (std::uint8_t c : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22})
      background.push_back(c);
  // Three rounds of the twenty residues plus 45 leucines make 105 residues, 48 of them code 10.
  std::vector<std::uint8_t> skewed(background.begin(), background.begin() + 60);
  skewed.insert(skewed.end(), 45, 10);  // leucine-rich
  std::vector<std::uint8_t> reordered = skewed;
  std::reverse(reordered.begin(), reordered.end());
  std::vector<std::uint8_t> with_x = skewed;
  with_x.insert(with_x.begin() + 7, 9, 21);  // X carries no composition
  const std::vector<std::uint8_t> only_x(30, 21);
  struct Case {
    const char* matrix;
    const std::vector<std::uint8_t>* query;
    std::size_t held_after;  // compositions held, under both matrices
  };
  // In this order: the reordered and X-holding queries share the skewed one's composition, the
  // failure is kept like a block, and another matrix keeps its own blocks.
  const Case cases[] = {{"BLOSUM62", &background, 1}, {"BLOSUM62", &skewed, 2}, {"BLOSUM62", &reordered, 2},
                        {"BLOSUM62", &with_x, 2},     {"BLOSUM62", &only_x, 3}, {"BLOSUM62", &only_x, 3},
                        {"PAM30", &skewed, 4},        {"BLOSUM62", &skewed, 4}, {"PAM30", &background, 5}};
  // One cache serves every case, so held_after is cumulative and depends on the order: the final 5
  // are three compositions under BLOSUM62, the X-only failure among them, and two under PAM30.
  QueryKarlinCache cache;
  for (const Case& c : cases) {
    auto plain = ScoreBlk::new_lsearchp(c.matrix, 11, 1);
    auto cached = ScoreBlk::new_lsearchp(c.matrix, 11, 1);
    ASSERT_TRUE(plain && cached);
    const auto expected = plain->recompute_ungapped_from_query(*c.query);
    const auto got = cached->recompute_ungapped_from_query(*c.query, cache);
    EXPECT_EQ(cache.size(), c.held_after) << c.matrix << " " << c.query->size();
    // This has to be an ASSERT: the code below reads an error or a parameter block from both sides
    // and needs them to agree.
    ASSERT_EQ(bool(got), bool(expected)) << c.matrix << " " << c.query->size();
    if (!expected) {
      EXPECT_EQ(got.error().kind, expected.error().kind);
      continue;
    }
    // Each slot of kbp_std has its own pointer, so a slot that the cached path filled differently
    // would show here.
    for (std::size_t i = 0; i < plain->kbp_std.size(); ++i) {
      const Karlin& a = *plain->kbp_std[i];
      const Karlin& b = *cached->kbp_std[i];
      // Bit for bit: a search's cut-offs and E-values follow from these.
      EXPECT_EQ(a.lambda, b.lambda);
      EXPECT_EQ(a.k, b.k);
      EXPECT_EQ(a.log_k, b.log_k);
      EXPECT_EQ(a.h, b.h);
      EXPECT_EQ(a.alpha_over_lambda, b.alpha_over_lambda);
      EXPECT_EQ(a.beta, b.beta);
    }
  }
}

}  // namespace
}  // namespace orvan::search
