#include "orvan/search/core/scaled_matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "orvan/search/core/composition.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {
namespace {

TEST(ScaledMatrix, Rounding) {
  const RealMatrix m = {{2.5, -2.5, -32768.0, -3.0e9, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(), 0.49}};
  const IntMatrix r = round_score_matrix_f(m, 2, 7);
  EXPECT_EQ(r[0], (std::vector<std::int32_t>{3, -3, -32768, INT32_MIN, INT32_MAX, 0, 0}));
  EXPECT_EQ(r[1], std::vector<std::int32_t>(7, 0));
}

// The rounding against the library's std::round over halves, the doubles beside them, the ends
// of the 32-bit range and the integers past 2^52.
TEST(ScaledMatrix, RoundingIsTheLibraryRound) {
  auto reference = [](double v) -> std::int32_t {
    if (std::isnan(v)) return 0;
    if (v < -2147483648.0) return INT32_MIN;
    const double r = std::round(v);
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(r);
  };
  std::vector<double> values{0.0,
                             -0.0,
                             0.5,
                             -0.5,
                             1.5,
                             -2.5,
                             0.49999999999999994,
                             -0.49999999999999994,
                             4503599627370495.5,
                             -4503599627370495.5,
                             4503599627370497.0,
                             9007199254740993.0,
                             2147483646.5,
                             2147483647.4999998,
                             -2147483647.5,
                             -2147483648.4999998,
                             -2147483648.5,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(),
                             -32768.0};
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> whole(-70000, 70000);
  for (int i = 0; i < 2000; ++i) {
    const double half = whole(rng) + 0.5;
    values.insert(values.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, half * 2.0)});
  }
  for (double v : values) EXPECT_EQ(round_score(v), reference(v)) << std::hexfloat << v;
}

// The rounding of a run of cells against round_score one cell at a time: halves and the doubles
// beside them of both signs, signed zeros, the 32-bit range's ends and past them, infinities,
// not-a-number and integers past 2^52, at every place of a pair of lanes and in the odd cell
// left at the end of a run.
TEST(ScaledMatrix, RoundingOfARunIsRoundScore) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values{0.0,
                             -0.0,
                             0.5,
                             -0.5,
                             0.49999999999999994,
                             -0.49999999999999994,
                             std::nextafter(0.5, 1.0),
                             -2.5,
                             2.5,
                             -32768.0,
                             2147483646.5,
                             2147483647.0,
                             2147483647.4999998,
                             2147483647.5,
                             -2147483647.5,
                             -2147483648.0,
                             -2147483648.4999998,
                             -2147483648.5,
                             -2147483649.0,
                             3.0e9,
                             -3.0e9,
                             4503599627370495.5,
                             -4503599627370495.5,
                             9007199254740993.0,
                             inf,
                             -inf,
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min()};
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> whole(-70000, 70000);
  std::uniform_real_distribution<double> score(-1500.0, 1500.0);
  for (int i = 0; i < 1000; ++i) {
    const double half = whole(rng) + 0.5;
    values.insert(values.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, half * 2.0), score(rng)});
  }
  // Each special value is met in either lane: the run starts at 0 and at 1.
  for (std::size_t from = 0; from < 2; ++from) {
    const std::size_t count = values.size() - from;
    std::vector<std::int32_t> out(count, 12345);
    round_scores(values.data() + from, out.data(), count);
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_EQ(out[i], round_score(values[from + i])) << std::hexfloat << values[from + i];
  }
  // Short runs write their cells and nothing past them.
  for (std::size_t count = 0; count <= 5; ++count) {
    std::vector<std::int32_t> out(count + 1, 777);
    round_scores(values.data() + 7, out.data(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(out[i], round_score(values[7 + i])) << count << " " << i;
    EXPECT_EQ(out[count], 777) << count;
  }
}

TEST(ScaledMatrix, FreqRatiosAndScores) {
  RealMatrix m = {{0.5, 0.0}, {0.25, 1.0}};
  const std::vector<double> rp{0.5, 0.0}, cp{0.5, 0.5};
  calc_freq_ratios(m, 2, rp, cp);
  EXPECT_EQ(m[0][0], 2.0);
  EXPECT_EQ(m[1][0], 0.25);  // zero row probability: unchanged
  freq_ratio_to_score(m, 2, 2, std::log(2.0));
  EXPECT_DOUBLE_EQ(m[0][0], 1.0);
  EXPECT_EQ(m[0][1], -32768.0);
  const IntMatrix i4 = int4_matrix_from_freq({{4.0, 0.0}}, 3, std::log(2.0));
  ASSERT_EQ(i4.size(), 1u);
  EXPECT_EQ(i4[0], (std::vector<std::int32_t>{2, -32768, -32768}));
}

TEST(ScaledMatrix, XScoresNeverAboveMinusOne) {
  RealMatrix m(28, std::vector<double>(28, 0.3));
  std::vector<double> p(28, 0.0);
  for (std::size_t c : TRUE_CHAR_POSITIONS) p[c] = 0.05;
  set_xuo_scores(m, 28, p, p);
  EXPECT_EQ(m[1][aa::kX], -1.0);
  EXPECT_EQ(m[aa::kX][1], -1.0);
  EXPECT_EQ(m[aa::kX][aa::kX], -1.0);
  EXPECT_EQ(m[aa::kB][aa::kX], -1.0);
  // Negative averages pass through.
  RealMatrix n(28, std::vector<double>(28, -2.0));
  set_xuo_scores(n, 28, p, p);
  EXPECT_DOUBLE_EQ(n[1][aa::kX], -2.0);
  EXPECT_DOUBLE_EQ(n[aa::kX][aa::kX], -2.0);
}

TEST(ScaledMatrix, ScoresStdAlphabetSpecialLetters) {
  const RealMatrix& q = BLOSUM62_JOINT_PROBS();
  std::vector<double> freqs(400);
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) freqs[i * 20 + j] = q[i][j];
  const std::vector<double> p = unpack_letter_probs(BLOSUM62_BG(), 28);
  IntMatrix start(29, std::vector<std::int32_t>(28, -7));
  const IntMatrix m = scores_std_alphabet(freqs, 28, start, p, p, std::log(2.0) / 2.0);
  EXPECT_EQ(m[aa::kU][aa::kU], -32768);
  EXPECT_EQ(m[aa::kO][aa::kO], -32768);
  for (std::size_t c : TRUE_CHAR_POSITIONS) {
    EXPECT_EQ(m[aa::kU][c], m[aa::kC][c]);
    EXPECT_EQ(m[aa::kO][c], m[aa::kX][c]);
    EXPECT_LE(m[aa::kX][c], -1);
  }
  // The * row and column come from the start matrix.
  EXPECT_EQ(m[1][aa::kStop], -7);
  EXPECT_EQ(m[aa::kStop][5], -7);
  // In half-bit units the standard block is BLOSUM62 again.
  const ScoreMatrix b62 = blosum62();
  for (std::size_t a : TRUE_CHAR_POSITIONS)
    for (std::size_t b : TRUE_CHAR_POSITIONS) EXPECT_EQ(m[a][b], b62.score(a, b)) << a << "," << b;
}

// The 28-letter form against the vector form over random target frequencies and margins:
// letters missing from a margin (no ratio taken), target frequencies of exactly zero (the
// impossible score), the ambiguity letters' sums, and start matrices of every row count that
// reaches the * row and column or not.
TEST(ScaledMatrix, ScoresStdAlphabet28MatchesRows) {
  struct Case {
    const char* name;
    double zero_freq;    // share of the 400 target frequencies set to zero
    double zero_margin;  // share of the 28 margin entries set to zero
    std::size_t start_rows;
  };
  const Case cases[] = {
      {"dense", 0.0, 0.0, 29}, {"zero frequencies", 0.2, 0.0, 29},    {"missing letters", 0.0, 0.3, 29},
      {"both", 0.3, 0.3, 29},  {"start without * row", 0.1, 0.1, 20}, {"start reaching * row", 0.1, 0.1, 26},
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 50; ++round) {
      std::vector<double> freqs(400);
      for (double& f : freqs) f = unit(rng) < c.zero_freq ? 0.0 : unit(rng) * 0.01;
      std::vector<double> rp(28), cp(28);
      for (std::size_t k = 0; k < 28; ++k) {
        rp[k] = unit(rng) < c.zero_margin ? 0.0 : unit(rng) * 0.1;
        cp[k] = unit(rng) < c.zero_margin ? 0.0 : unit(rng) * 0.1;
      }
      IntMatrix start(c.start_rows, std::vector<std::int32_t>(28));
      for (auto& row : start)
        for (std::int32_t& v : row) v = static_cast<std::int32_t>(unit(rng) * 40.0) - 20;
      const double lambda = 0.05 + unit(rng) * 0.5;
      const IntMatrix rows = scores_std_alphabet(freqs, 28, start, rp, cp, lambda);
      ScoreMatrix flat;
      flat.data.assign(5, 99);  // stale contents are replaced
      scores_std_alphabet_28(freqs, start, rp, cp, lambda, flat);
      ASSERT_EQ(flat.rows, 28u);
      ASSERT_EQ(flat.cols, 28u);
      ASSERT_EQ(flat.data.size(), 28u * 28u);
      for (std::size_t i = 0; i < 28; ++i)
        for (std::size_t j = 0; j < 28; ++j) ASSERT_EQ(flat.data[i * 28 + j], rows[i][j]) << i << "," << j;
    }
  }
}

TEST(ScaledMatrix, ScoreRangeAndProbabilities) {
  IntMatrix pos(28, std::vector<std::int32_t>(28, 3));
  EXPECT_EQ(get_score_range(pos, 28), (std::pair<std::int32_t, std::int32_t>{0, 3}));
  pos[1].assign(28, -32768);
  EXPECT_EQ(get_score_range(pos, 28), (std::pair<std::int32_t, std::int32_t>{0, 3}));
  pos[2][1] = -4;
  EXPECT_EQ(get_score_range(pos, 28).first, -4);

  const ScoreMatrix b62 = blosum62();
  IntMatrix start(28, std::vector<std::int32_t>(28));
  for (std::size_t i = 0; i < 28; ++i)
    for (std::size_t j = 0; j < 28; ++j) start[i][j] = b62.score(i, j);
  const std::vector<double> p = unpack_letter_probs(BLOSUM62_BG(), 28);
  const auto sp = get_matrix_score_probs(start, 28, p, p);
  ASSERT_TRUE(sp);
  EXPECT_EQ(sp->lowest, -4);
  EXPECT_EQ(sp->highest, 11);
  double total = 0;
  for (double v : sp->probs) total += v;
  EXPECT_NEAR(total, 1.0, 1e-12);
  const auto pssm = get_pssm_score_probs(start, 28, p);
  ASSERT_TRUE(pssm);
  EXPECT_EQ(pssm->lowest, -4);
}

// Independent reference: λ by bisection on Σ r_i c_j e^(λ s_ij) = 1.
double bisect_lambda(const RealMatrix& s, std::span<const double> r, std::span<const double> c) {
  double lo = 1e-6, hi = 5;
  for (int it = 0; it < 200; ++it) {
    const double mid = (lo + hi) / 2;
    double sum = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
      for (std::size_t j = 0; j < s[i].size(); ++j) sum += r[i] * c[j] * std::exp(mid * s[i][j]);
    (sum > 1 ? hi : lo) = mid;
  }
  return (lo + hi) / 2;
}

TEST(ScaledMatrix, LambdaComputations) {
  const auto& bg = BLOSUM62_BG();
  const double ref = bisect_lambda(BLOS62(), bg, bg);
  const auto [iters, lambda] = calc_lambda_full_precision(BLOS62(), 20, bg, bg, 1e-10, 1e-10, 100);
  EXPECT_LT(iters, 100);
  EXPECT_NEAR(lambda, ref, 1e-8);
  EXPECT_NEAR(calc_lambda_for_pair(bg, bg), ref, 1e-5);
  // A matrix whose best score is 0 has no λ.
  const RealMatrix flat(20, std::vector<double>(20, 0.0));
  EXPECT_EQ(calc_lambda_full_precision(flat, 20, bg, bg, 1e-7, 1e-5, 50), (std::pair<std::int32_t, double>{50, -1.0}));
  EXPECT_EQ(calc_lambda_full_precision(BLOS62(), 20, bg, bg, 1e-7, 1e-5, 0), (std::pair<std::int32_t, double>{0, -1.0}));
  // Extreme compositions never give less than 0.034.
  std::array<double, 20> one_w{};
  one_w[17] = 1.0;
  EXPECT_GE(calc_lambda_for_pair(one_w, one_w), 0.034);

  // calc_lambda_nr against bisection for scores −2..3.
  const std::vector<double> probs{0.3, 0.3, 0.2, 0.1, 0.05, 0.05};
  double lo = 1e-6, hi = 10;
  for (int it = 0; it < 200; ++it) {
    const double mid = (lo + hi) / 2;
    double sum = 0;
    for (int k = 0; k < 6; ++k) sum += probs[k] * std::exp(mid * (k - 2));
    (sum > 1 ? hi : lo) = mid;
  }
  EXPECT_NEAR(calc_lambda_nr(probs, -2, 3, 0.0), lo, 1e-5);
  EXPECT_EQ(calc_lambda_nr(probs, 0, 5, 0.0), -1.0);
  EXPECT_EQ(calc_lambda_nr(probs, -5, 0, 0.0), -1.0);
}

}  // namespace
}  // namespace orvan::search
