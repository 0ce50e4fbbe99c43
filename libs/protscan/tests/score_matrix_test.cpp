#include "orvan/protscan/score_matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

namespace orvan::protscan {
namespace {

TEST(ScoreMatrix, NamesAndGapCostsChooseTheParameterRow) {
  const ScoreMatrix m = ScoreMatrix::create("blosum62", -1, -1, 0, 1, 0, 1);
  EXPECT_EQ(m.name(), "BLOSUM62");
  EXPECT_EQ(m.gap_open(), 11);
  EXPECT_EQ(m.gap_extend(), 1);
  EXPECT_DOUBLE_EQ(m.lambda(), 0.267);
  EXPECT_DOUBLE_EQ(m.k(), 0.041);
  EXPECT_EQ(ScoreMatrix::create("", 10, 2, 0, 1, 0, 1).lambda(), 0.291);
  // An unlisted pair, and the costs of the table's ungapped row, which is no gap combination.
  for (const auto& [open, extend, message] :
       {std::tuple{11, 3, "Unsupported gap combination 11/3 for matrix BLOSUM62"},
        std::tuple{2147483647, 2147483647, "Unsupported gap combination 2147483647/2147483647 for matrix BLOSUM62"}}) {
    try {
      ScoreMatrix::create("BLOSUM62", open, extend, 0, 1, 0, 1);
      ADD_FAILURE() << open << "/" << extend;
    } catch (const ScoreMatrixError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
  try {
    ScoreMatrix::create("pam30", 11, 1, 0, 1, 0, 1);
    FAIL();
  } catch (const ScoreMatrixError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Matrix 'PAM30' not yet implemented", 0), 0u);
    EXPECT_NE(std::string(e.what()).find("Currently supported: BLOSUM62."), std::string::npos);
  }
  EXPECT_EQ(ScoreMatrixError("gap \"11/3\"").debug(), "ScoreMatrixError(\"gap \\\"11/3\\\"\")");
}

TEST(ScoreMatrix, TableMatchesThePublishedMatrixAndItsExtraLetters) {
  const ScoreMatrix m = ScoreMatrix::default_blosum62();
  struct Case {
    int a, b, score;
  };
  // A R N D C Q E G H I L K M F P S T W Y V B J Z X * _ = 0..25
  for (const Case c : {Case{0, 0, 4}, Case{17, 17, 11}, Case{4, 4, 9}, Case{17, 0, -3}, Case{1, 11, 2}, Case{9, 10, 2},
                       Case{14, 14, 7}, Case{20, 3, 4}, Case{21, 9, 3}, Case{22, 6, 4}, Case{23, 23, -1},
                       Case{23, 24, -4}, Case{24, 24, 1}, Case{25, 25, -12}, Case{0, 25, -12}}) {
    EXPECT_EQ(m.row(static_cast<std::uint8_t>(c.a))[static_cast<std::size_t>(c.b)], c.score) << c.a << "," << c.b;
  }
  for (int a = 0; a < 26; ++a) {
    for (int b = 0; b < 26; ++b) EXPECT_EQ(m.row(a)[b], m.row(b)[a]);
  }
  for (const int r : {26, 31}) {
    for (const auto s : m.row(r)) EXPECT_EQ(s, -128);
  }
  EXPECT_EQ(m.row(32), m.row(0));
  EXPECT_EQ(m.row(0)[26], -128);
  EXPECT_DOUBLE_EQ(m.avg_id_score(), 5.8);
}

TEST(ScoreMatrix, StopMatchScoreIsClampedInTheByteTable) {
  const ScoreMatrix m = ScoreMatrix::create("BLOSUM62", 11, 1, 0, 300, 0, 1);
  EXPECT_EQ(m.row(24)[24], 300);
  EXPECT_EQ(m.score8(24, 24), 127);
  EXPECT_EQ(ScoreMatrix::default_blosum62().score8(24, 24), 1);
}

TEST(ScoreMatrix, BitScoresAndEvaluesFollowThePublishedParameters) {
  ScoreMatrix m = ScoreMatrix::default_blosum62();
  // lambda 0.267, K 0.041: (0.267 * 100 - ln 0.041) / ln 2.
  EXPECT_NEAR(m.bitscore(100), 43.1282, 1e-4);
  EXPECT_DOUBLE_EQ(m.bitscore_corrected(100, 0, 300), m.bitscore(100));
  EXPECT_TRUE(std::isinf(m.evalue(100, 0, 300)));
  // Without a database size the e-value is K * area * exp(-lambda S) and, for long sequences,
  // close to the uncorrected K m n exp(-lambda S) with lengths shortened by the expected HSP length.
  const double e = m.evalue(100, 300, 400);
  EXPECT_GT(e, 0);
  EXPECT_LT(e, 0.041 * 300 * 400 * std::exp(-26.7));
  // For long sequences the area tends to the lengths shortened by the expected alignment length
  // alpha * S + G * (alpha0 - alpha) = 1.9 * 100 + 24 * (0.7916 - 1.9) = 163.4.
  const double long_e = m.evalue(100, 30000, 40000);
  const double want = 0.041 * (30000 - 163.4) * (40000 - 163.4) * std::exp(-26.7);
  EXPECT_NEAR(long_e, want, want * 1e-3);
  EXPECT_LT(m.evalue(120, 300, 400), e);
  m.set_db_letters(4000000);
  EXPECT_NEAR(m.evalue(100, 300, 400), e * 10000, e * 1e-6);
  // The corrected bit score and the e-value agree: E = area * 2^-bits for the same lengths.
  const double bits = m.bitscore_corrected(100, 300, 400);
  EXPECT_NEAR(std::pow(2.0, -bits), e, e * 1e-9);
}

// Values worked out by hand from the 11/1 row (lambda 0.267, K 0.041, alpha 1.9, alpha_v 42.6028,
// sigma 43.6362) and the ungapped row's alpha 0.7916 and alpha_v 4.96466: low scores raise the
// variance and the c term to their floors, short lengths keep the normal tails in play.
TEST(ScoreMatrix, EvaluesFollowTheFiniteSizeArea) {
  const ScoreMatrix m = ScoreMatrix::default_blosum62();
  struct Case {
    std::int32_t score;
    std::uint32_t query_len, subject_len;
    double evalue;
  };
  for (const Case c : {Case{100, 300, 400, 3.7204548925992434e-09}, Case{20, 300, 400, 22.116609379861845},
                       Case{20, 15, 12, 0.03239219426827497},
                       Case{40, 50, 60, 0.0004431179973258508}, Case{60, 1000, 200, 0.0004725054361890268}}) {
    EXPECT_NEAR(m.evalue(c.score, c.query_len, c.subject_len), c.evalue, c.evalue * 1e-9)
        << c.score << " " << c.query_len << " " << c.subject_len;
  }
}

TEST(ScoreMatrix, LambdaSolver) {
  const auto lambda = lambda_for_blosum62(get_matrix("BLOSUM62").scores);
  ASSERT_TRUE(lambda);
  EXPECT_NEAR(*lambda, 0.3176, 5e-4);
  const std::vector<double> p = {0.5, 0.5};
  EXPECT_FALSE(calculate_lambda(std::vector<std::int32_t>{-1, -2, -2, -1}, 2, p, 100, 1e-9));
  EXPECT_FALSE(calculate_lambda(std::vector<std::int32_t>{2, -1, -1, 2}, 2, p, 100, 1e-9));
  // +1/-1 at equal odds... with a negative mean: scores 1 (match) and -2: lambda solves e^L/2 + e^-2L/2 = 1.
  const auto l = calculate_lambda(std::vector<std::int32_t>{1, -2, -2, 1}, 2, p, 200, 1e-12);
  ASSERT_TRUE(l);
  EXPECT_NEAR(std::exp(*l) / 2 + std::exp(-2 * *l) / 2, 1.0, 1e-9);
  EXPECT_NEAR(*l, std::log((1 + std::sqrt(5.0)) / 2), 1e-8);
}

TEST(FormatG, NumbersPrintAsTheTextOutputsExpect) {
  struct Case {
    double x;
    const char* text;
  };
  for (const Case c :
       {Case{0, "0.0"}, Case{-0.0, "0.0"}, Case{1, "1"}, Case{100, "100"}, Case{0.5, "0.5"}, Case{123.456, "123"},
        Case{1234.6, "1235"}, Case{-0.25, "-0.25"}, Case{999999.6, "1000000"}, Case{0.000123456, "0.000123"},
        Case{0.00001, "1.00e-05"}, Case{2e6, "2.00e+06"}, Case{1.5e-120, "1.50e-120"},
        Case{std::numeric_limits<double>::quiet_NaN(), "NaN"}, Case{-std::numeric_limits<double>::quiet_NaN(), "NaN"},
        Case{std::numeric_limits<double>::infinity(), "inf"}, Case{-std::numeric_limits<double>::infinity(), "-inf"}}) {
    EXPECT_EQ(format_g_lsearch(c.x), c.text) << c.x;
  }
}

}  // namespace
}  // namespace orvan::protscan
