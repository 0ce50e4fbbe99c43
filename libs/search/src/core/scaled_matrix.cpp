/*
 * Builds integer score matrices adjusted to the composition of a query and subject, and solves for
 * the lambda such matrices are scaled by. The main path spreads 20-letter target frequencies over
 * the 28-letter alphabet, divides by the background probabilities, takes logarithms over lambda,
 * fills in the ambiguous letters and then rounds. The order matters, because a later step reads
 * cells that an earlier one wrote. Stop scores are carried over from the starting matrix after
 * rounding. Separate functions tabulate score probabilities and find lambda from them or directly
 * from a matrix.
 */
#include "orvan/search/core/scaled_matrix.hpp"

#include <algorithm>
#include <cmath>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

#include "orvan/search/scoring/matrix.hpp"
#include "orvan/search/stat/karlin.hpp"
#include "orvan/search/stat/score_freq.hpp"

namespace orvan::search {

// Index in the 20-letter order for a 28-letter code. A negative entry marks a code with no
// counterpart there, and is_standard relies on that sign.
const std::array<std::int8_t, 28> ALPHA_CONVERT = {-1, 0,  -1, 4,  3,  6,  13, 7,  8,  9,  11, 10, 12, 2,
                                                    14, 5, 1,  15, 16, 19, 17, -1, 18, -1, -1, -1, -1, -1};
// Positions of the 20 standard letters in the 28-letter alphabet. They must stay the same codes
// that have a non-negative entry in ALPHA_CONVERT, since frequencies are spread with one table and
// averaged with the other.
const std::array<std::uint8_t, 20> TRUE_CHAR_POSITIONS = {1,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                          12, 13, 14, 15, 16, 17, 18, 19, 20, 22};

const RealMatrix& BLOS62() {
  // Built on first use and shared afterwards; initialization of a local static is thread-safe, and
  // callers get a const reference.
  static const RealMatrix m = [] {
    const PackedTable& p = blosum62_packed();  // its first 20 letters are the 20-letter order
    RealMatrix r(20, std::vector<double>(20));
    for (std::size_t i = 0; i < 20; ++i)
      for (std::size_t j = 0; j < 20; ++j) r[i][j] = p[i * kPackedLetters + j];
    return r;
  }();
  return m;
}

namespace {
bool is_standard(std::size_t code) { return code < 28 && ALPHA_CONVERT[code] >= 0; }
// A probability beyond the end of the span reads as zero, so a short span makes its missing
// letters drop out of sums.
double at(std::span<const double> v, std::size_t i) { return i < v.size() ? v[i] : 0.0; }
}  // namespace

namespace {
// std::round's halves away from zero from the integer part and the fraction, both exact, with
// no library call: the composition step rounds some 800 scores per adjusted subject.
double round_half_away(double v) {
  const double t = std::trunc(v);
  // copysign gives the step the sign of v: 2.5 becomes 3, -2.5 becomes -3, and 2.4 stays at 2.
  return std::fabs(v - t) >= 0.5 ? t + std::copysign(1.0, v) : t;
}
}  // namespace

// Saturates at the 32-bit limits and maps NaN to zero. The checks come before the cast because
// converting an out-of-range double to an integer is undefined behaviour.
std::int32_t round_score(double v) {
  if (std::isnan(v)) return 0;
  if (v < -2147483648.0) return INT32_MIN;
  const double r = round_half_away(v);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(r);
}

// Gives the same results as calling round_score on each value. The vector loop takes pairs and the
// scalar loop at the end takes what is left: one value for an odd count, or the whole array
// without SSE4.1.
void round_scores(const double* values, std::int32_t* out, std::size_t count) {
  std::size_t i = 0;
#if defined(__SSE4_1__)
  // Two cells a step with round_score's operations: the integer part and the fraction, the step
  // of one away from zero selected by a mask instead of a branch (the fraction falls on either
  // side of one half from one cell to the next, so the branch missed about every other time),
  // the clamps to the 32-bit range, and not-a-number to zero.
  const __m128d sign = _mm_set1_pd(-0.0), one = _mm_set1_pd(1.0), half = _mm_set1_pd(0.5);
  const __m128d lowest = _mm_set1_pd(-2147483648.0), highest = _mm_set1_pd(2147483647.0);
  for (; i + 2 <= count; i += 2) {
    const __m128d v = _mm_loadu_pd(values + i);
    const __m128d t = _mm_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    // Clearing the sign bit is the absolute value, so one comparison with one half serves both
    // signs.
    const __m128d fraction = _mm_andnot_pd(sign, _mm_sub_pd(v, t));
    const __m128d step = _mm_and_pd(_mm_cmpge_pd(fraction, half), _mm_or_pd(_mm_and_pd(v, sign), one));
    // max and min give their second operand when the first is not a number: a NaN input leaves
    // `lowest` here, and the mask of ordered inputs takes it to zero.
    const __m128d r = _mm_min_pd(_mm_max_pd(_mm_add_pd(t, step), lowest), highest);
    const __m128i k = _mm_cvttpd_epi32(_mm_and_pd(r, _mm_cmpord_pd(v, v)));
    // The two converted integers sit in the low 64 bits, and this store writes just those eight
    // bytes, so nothing past out[i + 1] is touched.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), k);
  }
#endif
  for (; i < count; ++i) out[i] = round_score(values[i]);
}

// The result has the requested shape even when m is smaller; cells that m lacks stay at 0.
IntMatrix round_score_matrix_f(const RealMatrix& m, std::size_t rows, std::size_t cols) {
  IntMatrix out(rows, std::vector<std::int32_t>(cols, 0));
  for (std::size_t i = 0; i < rows && i < m.size(); ++i)
    for (std::size_t j = 0; j < cols && j < m[i].size(); ++j) out[i][j] = round_score(m[i][j]);
  return out;
}

// The steps below serve both a RealMatrix of rows and the composition step's fixed square: the
// same operations in the same order on either.
namespace {

template <class M>
void freq_ratio_to_score_in(M& m, std::size_t rows, std::size_t cols, double lambda) {
  for (std::size_t i = 0; i < rows && i < m.size(); ++i)
    for (std::size_t j = 0; j < cols && j < m[i].size(); ++j)
      m[i][j] = m[i][j] == 0.0 ? kCompoMinScore : std::log(m[i][j]) / lambda;
}

// Divides a joint frequency by the product expected by chance: 0.01 with probabilities 0.05 and
// 0.1 becomes 0.01 / 0.005 = 2. Where a probability is not positive the cell is left as it was,
// which avoids a division by zero.
template <class M>
void calc_freq_ratios_in(M& m, std::size_t alphsize, std::span<const double> row_prob,
                         std::span<const double> col_prob) {
  for (std::size_t i = 0; i < alphsize && i < m.size(); ++i) {
    const double pi = at(row_prob, i);
    if (!(pi > 0.0)) continue;
    for (std::size_t j = 0; j < alphsize && j < m[i].size(); ++j) {
      const double cj = at(col_prob, j);
      if (cj > 0.0) m[i][j] /= pi * cj;
    }
  }
}

}  // namespace

void freq_ratio_to_score(RealMatrix& m, std::size_t rows, std::size_t cols, double lambda) {
  freq_ratio_to_score_in(m, rows, cols, lambda);
}

void calc_freq_ratios(RealMatrix& m, std::size_t alphsize, std::span<const double> row_prob,
                      std::span<const double> col_prob) {
  calc_freq_ratios_in(m, alphsize, row_prob, col_prob);
}

IntMatrix int4_matrix_from_freq(const RealMatrix& ratios, std::size_t alphsize, double lambda) {
  const std::size_t rows = std::min(ratios.size(), alphsize);
  // Works on a copy because the conversion to scores is done in place and the caller's ratios are
  // const. Columns a ratio row lacks stay at zero and so come out as the minimum score.
  RealMatrix r(rows, std::vector<double>(alphsize, 0.0));
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < alphsize && j < ratios[i].size(); ++j) r[i][j] = ratios[i][j];
  freq_ratio_to_score(r, rows, alphsize, lambda);
  return round_score_matrix_f(r, rows, alphsize);
}

namespace {

// Fills the X, U and O cells, and the X cells of the pair codes, from scores already present for
// the standard letters. It must run on unrounded scores after freq_ratio_to_score_in. With n of 21
// or less there is no room for X and nothing is changed.
template <class M>
void set_xuo_scores_in(M& m, std::size_t n, std::span<const double> row_prob, std::span<const double> col_prob) {
  using namespace aa;
  if (n <= 21) return;
  const std::size_t lim = std::min<std::size_t>(n, 28);
  auto has = [&](std::size_t r, std::size_t c) { return r < m.size() && c < m[r].size(); };
  // Average of row r over the standard columns, weighted by the column probabilities.
  auto row_avg = [&](std::size_t r) {
    double s = 0.0;
    for (std::size_t j : TRUE_CHAR_POSITIONS)
      if (has(r, j) && j < col_prob.size()) s += m[r][j] * col_prob[j];
    return s;
  };
  // Average of column c over the standard rows (below n), weighted by the row probabilities.
  auto col_avg = [&](std::size_t c) {
    double s = 0.0;
    for (std::size_t k : TRUE_CHAR_POSITIONS)
      if (k < n && has(k, c) && k < row_prob.size()) s += m[k][c] * row_prob[k];
    return s;
  };
  double t = 0.0;
  for (std::size_t i : TRUE_CHAR_POSITIONS) {
    if (i >= lim) continue;
    const double a = row_avg(i);
    // X scores at best -1: an average of -0.4 becomes -1, while -1.7 is kept. An unknown residue
    // therefore cannot raise an alignment score.
    if (has(i, kX)) m[i][kX] = std::min(a, -1.0);
    const double b = col_avg(i);
    if (has(kX, i)) m[kX][i] = std::min(b, -1.0);
    // Sums the uncapped row averages, so t ends as the expected score over both compositions, and
    // X against X is derived from that instead of from the capped cells.
    t += a * at(row_prob, i);
  }
  if (has(kX, kX)) m[kX][kX] = std::min(t, -1.0);
  auto ambig = [&](std::size_t code) {
    const double a = row_avg(code);
    const double b = col_avg(code);
    if (has(code, kX)) m[code][kX] = std::min(a, -1.0);
    if (has(kX, code)) m[kX][code] = std::min(b, -1.0);
  };
  // The pair codes get just their X cells here. Their scores against other letters come from the
  // frequencies summed earlier, so their rows must be filled by now.
  ambig(kB);
  if (n >= 24) ambig(kZ);
  if (n >= 28) ambig(kJ);
  // U's row is C's and O's is X's: each copy writes one row and reads another, so it reads
  // the source row in place.
  if (n >= 25 && kU < m.size() && kC < m.size()) {
    const std::size_t c_len = std::min(n, m[kC].size());
    for (std::size_t j = 0; j < c_len && j < m[kU].size(); ++j) m[kU][j] = m[kC][j];
    for (std::size_t k = 0; k < m.size(); ++k)
      if (k != kU && m[k].size() > 24) m[k][kU] = m[k][kC];
  }
  // Has to follow the X and U steps: O copies the finished X row and column, including the U cell
  // that the step above has just set in row X.
  if (n >= 27 && kO < m.size() && kX < m.size()) {
    const std::size_t x_len = std::min(n, m[kX].size());
    for (std::size_t j = 0; j < x_len && j < m[kO].size(); ++j) m[kO][j] = m[kX][j];
    for (std::size_t k = 0; k < m.size(); ++k)
      if (k != kO && m[k].size() > 26) m[k][kO] = m[k][kX];
  }
}

}  // namespace

void set_xuo_scores(RealMatrix& m, std::size_t n, std::span<const double> row_prob, std::span<const double> col_prob) {
  set_xuo_scores_in(m, n, row_prob, col_prob);
}

// A pair code gets the sum of its two letters: 0.05 for D and 0.04 for N give 0.09 for B. The old
// value is overwritten and the sources are not changed, so a second call has the same result.
void set_pair_ambig_probs_to_sum(std::span<double> p, std::size_t n) {
  using namespace aa;
  if (n >= 14 && p.size() > kN) p[kB] = p[kD] + p[kN];
  if (n >= 24 && p.size() > kZ) p[kZ] = p[kE] + p[kQ];
  if (n >= 28 && p.size() > kJ) p[kJ] = p[kI] + p[kL];
}

namespace {

// `out`: n × n zeros.
template <class F, class M>
void true_aa_to_std_target_freqs_in(const F& f20, std::size_t n, M& out) {
  using namespace aa;
  double s = 0.0;
  for (const auto& row : f20)
    for (double v : row) s += v;
  // An all-zero input would otherwise divide by zero; with 1 the output simply stays zero.
  if (s == 0.0) s = 1.0;
  const std::size_t lim = std::min<std::size_t>(n, 28);
  for (std::size_t a = 0; a < lim; ++a) {
    if (!is_standard(a)) continue;
    const auto ia = static_cast<std::size_t>(ALPHA_CONVERT[a]);
    if (ia >= f20.size()) continue;
    for (std::size_t b = 0; b < lim; ++b) {
      if (!is_standard(b)) continue;
      const auto ib = static_cast<std::size_t>(ALPHA_CONVERT[b]);
      if (ib < f20[ia].size()) out[a][b] = f20[ia][ib] / s;
    }
    // Pair columns are summed for this row while its standard cells are fresh. Rows of
    // non-standard codes are skipped by the loop and keep their zeros until the row sums below.
    if (n >= 14) out[a][kB] = out[a][kD] + out[a][kN];
    if (n >= 24) out[a][kZ] = out[a][kE] + out[a][kQ];
    if (n >= 28) out[a][kJ] = out[a][kI] + out[a][kL];
  }
  // Row sums come after the loop so that they also pick up the pair columns. Cell B,B becomes D,B
  // plus N,B, which covers the four combinations of D and N.
  if (n >= 14)
    for (std::size_t j = 0; j < n; ++j) out[kB][j] = out[kD][j] + out[kN][j];
  if (n >= 24)
    for (std::size_t j = 0; j < n; ++j) out[kZ][j] = out[kE][j] + out[kQ][j];
  if (n >= 28)
    for (std::size_t j = 0; j < n; ++j) out[kJ][j] = out[kI][j] + out[kL][j];
}

}  // namespace

RealMatrix true_aa_to_std_target_freqs(const RealMatrix& f20, std::size_t n) {
  RealMatrix out(n, std::vector<double>(n, 0.0));
  true_aa_to_std_target_freqs_in(f20, n, out);
  return out;
}

// Needs at least 400 frequencies, stored row by row in the 20-letter order, and at least n entries
// in both probability spans, because these are read without a bounds check.
IntMatrix scores_std_alphabet(std::span<const double> freqs400, std::size_t n, const IntMatrix& start,
                              std::span<const double> row_prob, std::span<const double> col_prob, double lambda) {
  RealMatrix f20(20, std::vector<double>(20));
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) f20[i][j] = freqs400[i * 20 + j];
  std::vector<double> rp(row_prob.begin(), row_prob.begin() + static_cast<std::ptrdiff_t>(n));
  std::vector<double> cp(col_prob.begin(), col_prob.begin() + static_cast<std::ptrdiff_t>(n));
  // The pair codes need summed probabilities to match their summed frequencies, or the ratios
  // below would be off. The sums go into local copies, so the caller's spans stay as they were.
  set_pair_ambig_probs_to_sum(rp, n);
  set_pair_ambig_probs_to_sum(cp, n);
  RealMatrix f(n, std::vector<double>(n, 0.0));
  true_aa_to_std_target_freqs_in(f20, n, f);
  calc_freq_ratios_in(f, n, rp, cp);
  freq_ratio_to_score_in(f, n, n, lambda);
  set_xuo_scores_in(f, n, rp, cp);
  IntMatrix out = round_score_matrix_f(f, n, n);
  // Stop scores are not derived from frequencies, so they are copied from start as integers, after
  // rounding. The row copy follows the column copy.
  if (n > 25) {
    for (std::size_t j = 0; j < n && j < start.size(); ++j)
      if (start[j].size() > 25 && out[j].size() > 25) out[j][aa::kStop] = start[j][aa::kStop];
    if (out.size() > 25 && start.size() > 25) {
      const std::size_t k = std::min({out[aa::kStop].size(), start[aa::kStop].size(), n});
      for (std::size_t j = 0; j < k; ++j) out[aa::kStop][j] = start[aa::kStop][j];
    }
  }
  return out;
}

// Runs the same steps as scores_std_alphabet for n = 28 but keeps the intermediates in fixed
// arrays. The probability spans need 28 entries and freqs400 needs 400. The buffer in out can be
// reused between calls, as its 784 cells are rewritten.
void scores_std_alphabet_28(std::span<const double> freqs400, const IntMatrix& start, std::span<const double> row_prob,
                            std::span<const double> col_prob, double lambda, ScoreMatrix& out) {
  constexpr std::size_t n = 28;
  std::array<std::array<double, 20>, 20> f20;
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) f20[i][j] = freqs400[i * 20 + j];
  std::array<double, n> rp, cp;
  std::copy_n(row_prob.begin(), n, rp.begin());
  std::copy_n(col_prob.begin(), n, cp.begin());
  set_pair_ambig_probs_to_sum(rp, n);
  set_pair_ambig_probs_to_sum(cp, n);
  // The braces matter: the next step writes standard and pair cells and leaves the others alone,
  // so those have to start at zero.
  Square28 f{};
  true_aa_to_std_target_freqs_in(f20, n, f);
  calc_freq_ratios_in(f, n, rp, cp);
  freq_ratio_to_score_in(f, n, n, lambda);
  set_xuo_scores_in(f, n, rp, cp);
  out.rows = n;
  out.cols = n;
  out.data.resize(n * n);
  std::int32_t* const cells = out.data.data();
  for (std::size_t i = 0; i < n; ++i) round_scores(f[i].data(), cells + i * n, n);
  // A start row too short to hold a stop score leaves the rounded value in place.
  for (std::size_t j = 0; j < n && j < start.size(); ++j)
    if (start[j].size() > 25) cells[j * n + aa::kStop] = start[j][aa::kStop];
  if (start.size() > 25) {
    const std::size_t k = std::min(start[aa::kStop].size(), n);
    for (std::size_t j = 0; j < k; ++j) cells[aa::kStop * n + j] = start[aa::kStop][j];
  }
}

// Starts from ready-made frequency ratios, so there is no division by probabilities here; those
// serve only the averages for X. The pair sums must already be in the ratios. Cells of out beyond
// n are not rewritten by the score copy.
void scale_square_matrix(IntMatrix& out, std::size_t n, const RealMatrix& ratios, const IntMatrix& start,
                         std::span<const double> row_prob, std::span<const double> col_prob, double lambda) {
  RealMatrix m(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n && i < ratios.size(); ++i)
    for (std::size_t j = 0; j < n && j < ratios[i].size(); ++j) m[i][j] = ratios[i][j];
  freq_ratio_to_score(m, n, n, lambda);
  set_xuo_scores(m, n, row_prob, col_prob);
  const IntMatrix r = round_score_matrix_f(m, n, n);
  for (std::size_t i = 0; i < out.size() && i < n; ++i)
    for (std::size_t j = 0; j < out[i].size() && j < n; ++j) out[i][j] = r[i][j];
  for (std::size_t i = 0; i < out.size() && i < n; ++i) {
    if (out[i].size() > 25 && i < start.size())
      out[i][aa::kStop] = start[i].size() > 25 ? start[i][aa::kStop] : static_cast<std::int32_t>(kCompoMinScore);
  }
  if (out.size() >= 26 && start.size() >= 26) {
    const std::vector<std::int32_t>& src = start[aa::kStop];
    // The stop row is replaced as a whole and becomes n long whatever its earlier length. Columns
    // that start lacks get the minimum score, as in the stop column above.
    std::vector<std::int32_t> row(n, static_cast<std::int32_t>(kCompoMinScore));
    for (std::size_t j = 0; j < std::min(src.size(), n); ++j) row[j] = src[j];
    out[aa::kStop] = std::move(row);
  }
}

// Treats a position-specific matrix, where a row is a query position and not a letter. That is why
// X is averaged over columns alone and no row probabilities are taken.
int scale_pssm(IntMatrix& out, std::size_t positions, std::size_t cols, const RealMatrix& ratios,
               const IntMatrix& start, std::span<const double> col_prob, double lambda) {
  const std::size_t rows = std::min({out.size(), ratios.size(), positions});
  std::vector<double> row(cols);
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < cols; ++j) {
      const double r = j < ratios[i].size() ? ratios[i][j] : 0.0;
      // The buffer is shared by the rows, but this loop overwrites all its cells, so nothing
      // carries over from the previous position.
      row[j] = r == 0.0 ? kCompoMinScore : std::log(r) / lambda;
    }
    if (cols > 21) {
      double s = 0.0;
      for (std::size_t j : TRUE_CHAR_POSITIONS)
        if (j < cols && j < col_prob.size()) s += row[j] * col_prob[j];
      row[aa::kX] = std::min(s, -1.0);
    }
    if (cols > 24) row[aa::kU] = row[aa::kC];
    // Must come after the X average has been stored, since O takes over that capped value.
    if (cols > 26) row[aa::kO] = row[aa::kX];
    for (std::size_t j = 0; j < cols && j < out[i].size(); ++j) out[i][j] = round_score(row[j]);
    if (cols > 25 && i < start.size() && start[i].size() > 25 && out[i].size() > 25)
      out[i][aa::kStop] = start[i][aa::kStop];
  }
  return 0;
}

// Both bounds start at 0, so the range includes zero even if the scores share one sign. Values at
// or below kCompoMinScore do not lower the bound, which keeps that marker from stretching the
// probability table.
std::pair<std::int32_t, std::int32_t> get_score_range(const IntMatrix& m, std::size_t rows) {
  std::int32_t lo = 0, hi = 0;
  for (std::size_t i = 0; i < rows && i < m.size(); ++i)
    for (std::size_t j : TRUE_CHAR_POSITIONS) {
      if (j >= m[i].size()) continue;
      const std::int32_t v = m[i][j];
      if (v > static_cast<std::int32_t>(kCompoMinScore)) lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  return {lo, hi};
}

// Tabulates how likely a score is under the two compositions. Note that col_prob comes before
// row_prob here, the reverse of the scaling functions, and both have the same type, so swapped
// arguments would compile.
std::optional<ScoreProbs> get_matrix_score_probs(const IntMatrix& start, std::size_t n,
                                                 std::span<const double> col_prob, std::span<const double> row_prob) {
  const std::size_t rows = std::min(start.size(), n);
  const auto [lo, hi] = get_score_range(start, rows);
  if (hi < lo) return std::nullopt;
  // Entry k holds the probability of score lo + k. A range of -4 to 11 takes 16 entries, with
  // score 0 at index 4.
  ScoreProbs sp{std::vector<double>(static_cast<std::size_t>(hi - lo + 1), 0.0), lo, hi};
  for (std::size_t i = 0; i < rows; ++i) {
    const double ri = at(row_prob, i);
    if (ri == 0.0) continue;
    for (std::size_t c : TRUE_CHAR_POSITIONS) {
      if (c >= n || c >= start[i].size()) continue;
      const std::int32_t s = start[i][c];
      // Scores below lo are the minimum markers left out of the range, so the table may add up to
      // less than 1.
      if (s >= lo && s <= hi) sp.probs[static_cast<std::size_t>(s - lo)] += ri * at(col_prob, c);
    }
  }
  return sp;
}

std::optional<ScoreProbs> get_pssm_score_probs(const IntMatrix& start, std::size_t positions,
                                               std::span<const double> col_prob) {
  const std::size_t rows = std::min(start.size(), positions);
  const auto [lo, hi] = get_score_range(start, rows);
  if (hi < lo) return std::nullopt;
  ScoreProbs sp{std::vector<double>(static_cast<std::size_t>(hi - lo + 1), 0.0), lo, hi};
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t c : TRUE_CHAR_POSITIONS) {
      if (c >= start[i].size()) continue;
      const std::int32_t s = start[i][c];
      // Positions weigh the same: with 50 positions a letter of probability 0.1 adds 0.002. The
      // divisor is positions, not rows, so a shorter matrix gives a smaller total.
      if (s >= lo && s <= hi) sp.probs[static_cast<std::size_t>(s - lo)] += (1.0 / static_cast<double>(positions)) * at(col_prob, c);
    }
  return sp;
}

// Needs scores on both sides of zero and returns -1.0 as the failure value, also when the
// frequency table cannot be created or the solver finds no lambda.
double calc_lambda_nr(std::span<const double> probs, std::int32_t lowest, std::int32_t highest, double /*lambda*/) {
  if (lowest >= 0 || highest <= 0) return -1.0;
  const std::size_t len = std::min(probs.size(), static_cast<std::size_t>(highest - lowest + 1));
  double mean = 0.0;
  // Index i stands for the score lowest + i, so the mean weighs scores and not indices.
  for (std::size_t i = 0; i < len; ++i) mean += (lowest + static_cast<double>(i)) * probs[i];
  auto sf = ScoreFreq::create(lowest, highest);
  if (!sf) return -1.0;
  sf->mean_score = mean;
  sf->lowest_observed = lowest;
  sf->highest_observed = highest;
  std::copy(probs.begin(), probs.begin() + static_cast<std::ptrdiff_t>(len), sf->probabilities.begin());
  auto l = lambda_nr(*sf);
  return l ? *l : -1.0;
}

// Finds lambda from x = exp(-lambda), the root between 0 and 1 of sum(r * c * x^(max - s)) -
// x^max. Newton steps are guarded by a shrinking bracket. Returns the iteration index with lambda,
// or max_iter with -1.0 when there is no solution or no convergence, so callers can test the first
// value.
std::pair<std::int32_t, double> calc_lambda_full_precision(const RealMatrix& s, std::size_t n,
                                                           std::span<const double> r, std::span<const double> c,
                                                           double lambda_tol, double fn_tol, std::int32_t max_iter) {
  auto score = [&](std::size_t i, std::size_t j) {
    return (i < s.size() && j < s[i].size()) ? s[i][j] : kCompoMinScore;
  };
  double avg = 0.0, max_score = kCompoMinScore;
  for (std::size_t i = 0; i < n; ++i) {
    // Letters with zero probability are left out, so a high score that cannot occur does not
    // become max_score.
    if (at(r, i) == 0.0) continue;
    for (std::size_t j = 0; j < n; ++j) {
      if (at(c, j) == 0.0) continue;
      avg += at(r, i) * at(c, j) * score(i, j);
      max_score = std::max(max_score, score(i, j));
    }
  }
  // Without a positive score and a negative average the equation has no root strictly between 0
  // and 1, so the search would have nothing to converge to.
  if (max_score <= 0.0 || avg >= 0.0) return {max_iter, -1.0};
  if (max_iter <= 0) return {0, -1.0};
  // The starting point is exp(-1), meaning lambda = 1. f_prev is consulted only after a Newton
  // step, and by then it has been replaced by a real value.
  double x = 0.367879441171, left = 0.0, right = 1.0, f_prev = 4.0;
  bool newton = false;
  for (std::int32_t k = 0; k < max_iter; ++k) {
    const double lnx = std::log(x);
    const double x_max = std::exp(max_score * lnx);
    double f = -x_max;
    double slope = f * max_score / x;
    for (std::size_t i = 0; i < n; ++i) {
      const double ri = at(r, i);
      if (ri == 0.0) continue;
      for (std::size_t j = 0; j < n; ++j) {
        const double cj = at(c, j);
        if (cj == 0.0) continue;
        const double sij = score(i, j);
        // At the top score the exponent is zero, so the term is constant and adds nothing to the
        // slope.
        if (sij == max_score) {
          f += ri * cj;
        } else {
          const double d = max_score - sij;
          const double t = ri * cj * std::exp(d * lnx);
          f += t;
          slope += d * t / x;
        }
      }
    }
    // The function is positive near zero and negative just below 1, so a positive value puts the
    // root to the right of x.
    if (f > 0.0) {
      left = x;
    } else if (f < 0.0) {
      right = x;
    } else {
      return {k, -std::log(x)};
    }
    // Dividing f by x_max turns it back into the plain sum minus 1, so fn_tol is measured on the
    // original equation. Both a narrow bracket and a small residual are required.
    if (right - left <= 2.0 * left * (1.0 - right) * lambda_tol && std::fabs(f / x_max) <= fn_tol) {
      x = (left + right) / 2.0;
      return {k, -std::log(x)};
    }
    // Bisects when the last Newton step cut the residual by less than a tenth, or when the curve
    // is not falling and its tangent would lead away from the root.
    if ((newton && std::fabs(f) > 0.9 * std::fabs(f_prev)) || slope >= 0.0) {
      x = (left + right) / 2.0;
      newton = false;
    } else {
      const double step = -f / slope;
      const double y = x + step;
      // A Newton step that leaves the bracket is discarded for the midpoint, which keeps x
      // strictly between 0 and 1 for the logarithm.
      if (y <= left || y >= right) {
        x = (left + right) / 2.0;
        newton = false;
      } else {
        x = y;
        newton = true;
        if (std::fabs(step) <= lambda_tol * y * (1.0 - y) && std::fabs(f / x_max) <= fn_tol) return {k, -std::log(y)};
      }
    }
    f_prev = f;
  }
  return {max_iter, -1.0};
}

// Both spans follow the 20-letter order of BLOS62, not the 28-letter codes.
double calc_lambda_for_pair(std::span<const double> row20, std::span<const double> col20) {
  const auto [iters, lambda] = calc_lambda_full_precision(BLOS62(), 20, row20, col20, 1e-7, 1e-5, 100);
  // An iteration count of 100 is the solver's failure value and gives 0.034, which also serves as
  // the lower limit for a lambda that was found.
  return iters < 100 ? std::max(lambda, 0.034) : 0.034;
}

}  // namespace orvan::search
