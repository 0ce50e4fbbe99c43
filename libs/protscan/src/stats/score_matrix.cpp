// The built-in BLOSUM62 scoring scheme, finite-size corrected e-values and the lambda solver.
#include "orvan/protscan/score_matrix.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "orvan/search/scoring/matrix.hpp"

namespace orvan::protscan {
namespace {

// Turns raw alignment scores into e-values and bit scores under the BLOSUM62 scheme.
// ScoreMatrix::create takes the shared table from get_matrix, picks the parameter row for the
// requested gap costs, widens the scores to 32 by 32 and derives the evaluer's coefficients. Later
// e-value and corrected bit score calls pass through AlignmentEvaluer::area, which replaces the
// plain product of the two lengths with a finite-size estimate. The lambda solver stands apart: it
// computes the ungapped lambda directly from a score table and letter frequencies. The number
// formatter at the end shares no state with the rest.
constexpr double kLn2 = 0.6931471805599453;
constexpr std::int32_t kUngapped = 2147483647;

// Rows B, J and Z against the 26 codes; X, * and _ follow simple rules.
constexpr std::array<std::array<std::int8_t, 26>, 3> kAmbiguousRows = {{
    {-2, -1, 4, 4, -3, 0, 1, -1, 0, -3, -4, 0, -3, -3, -2, 0, -1, -4, -3, -3, 4, -3, 0, -1, -4, -12},
    {-1, -2, -3, -3, -1, -2, -3, -4, -3, 3, 3, -3, 2, 0, -3, -2, -1, -2, -1, 2, -3, 3, -3, -1, -4, -12},
    {-1, 0, 0, 1, -3, 4, 4, -2, 0, -3, -3, 1, -1, -3, -1, 0, -1, -2, -2, -2, 0, -3, 4, -1, -4, -12},
}};

// Fills the 26 by 26 table in three passes: standard letters, then codes 20 to 22, then codes 23
// to 25. Where passes overlap the later one wins, so the X, * and _ rules have the last word on
// their rows and columns.
StandardMatrix make_blosum62() {
  StandardMatrix m;
  m.name = "BLOSUM62";
  m.default_gap_open = 11;
  m.default_gap_extend = 1;
  // Row order matters. The ungapped row must stay first, because find_params starts its search at
  // index 1 and create reads front() as the ungapped reference.
  m.parameters = {
      {0.3176, 0.134, 0.4012, 0.7916, -3.2, 4.96466, 4.96466, kUngapped, kUngapped},
      {0.297, 0.082, 0.27, 1.1, -10, 12.6738, 12.7576, 11, 2},
      {0.291, 0.075, 0.23, 1.3, -15, 16.474, 16.6026, 10, 2},
      {0.279, 0.058, 0.19, 1.5, -19, 22.7519, 22.95, 9, 2},
      {0.264, 0.045, 0.15, 1.8, -26, 35.4838, 35.8213, 8, 2},
      {0.239, 0.027, 0.1, 2.5, -46, 61.2383, 61.886, 7, 2},
      {0.201, 0.012, 0.061, 3.3, -58, 140.417, 141.882, 6, 2},
      {0.292, 0.071, 0.23, 1.2, -11, 19.5063, 19.8931, 13, 1},
      {0.283, 0.059, 0.19, 1.5, -19, 27.8562, 28.4699, 12, 1},
      {0.267, 0.041, 0.14, 1.9, -30, 42.6028, 43.6362, 11, 1},
      {0.243, 0.024, 0.1, 2.5, -44, 83.1787, 85.0656, 10, 1},
      {0.206, 0.01, 0.052, 4, -87, 210.333, 214.842, 9, 1},
  };
  // The 20 standard letters share the search library's table (same letter order).
  const auto& packed = search::blosum62_packed();
  auto at = [&m](int a, int b) -> std::int8_t& { return m.scores[static_cast<std::size_t>(a * kMatrixLetters + b)]; };
  for (int a = 0; a < 20; ++a) {
    // The source table has 25 entries per row and the destination 26, so each side needs its own
    // stride; sharing one would shift every row after the first.
    for (int b = 0; b < 20; ++b) at(a, b) = static_cast<std::int8_t>(packed[static_cast<std::size_t>(a * 25 + b)]);
  }
  for (int r = 0; r < 3; ++r) {
    for (int b = 0; b < kMatrixLetters; ++b) {
      // Each row is written as a row and as a column to keep the table symmetric. The cells where
      // two of these rows meet are written twice, so the rows must agree there, as B against J
      // does with -3 in both.
      at(20 + r, b) = kAmbiguousRows[static_cast<std::size_t>(r)][static_cast<std::size_t>(b)];
      at(b, 20 + r) = kAmbiguousRows[static_cast<std::size_t>(r)][static_cast<std::size_t>(b)];
    }
  }
  for (int b = 0; b < kMatrixLetters; ++b) {
    const std::int8_t x = b < 24 ? -1 : (b == 24 ? -4 : -12);
    const std::int8_t stop = b < 24 ? -4 : (b == 24 ? 1 : -12);
    // X scores -1 and * scores -4 against codes 0 to 23. The last write gives code 25 a score of
    // -12 against everything, and only * against itself is positive, at 1.
    at(23, b) = at(b, 23) = x;
    at(24, b) = at(b, 24) = stop;
    at(25, b) = at(b, 25) = -12;
  }
  return m;
}

// Standard normal distribution function, computed as half the complementary error function of
// -r/sqrt(2). The polynomial is evaluated for the absolute value only; for positive r, where t is
// negative, the mirror identity erfc(-z) = 2 - erfc(z) supplies the result.
double normal_cdf(double r) {
  const double t = -r / std::sqrt(2.0);
  const double z = std::fabs(t);
  const double u = 1.0 / (1.0 + 0.5 * z);
  const double e =
      u *
      std::exp(-z * z - 1.26551223 +
               u * (1.00002368 +
                    u * (0.37409196 +
                         u * (0.09678418 +
                              u * (-0.18628806 +
                                   u * (0.27886807 +
                                        u * (-1.13520398 + u * (1.48851587 + u * (-0.82215223 + u * 0.17087277)))))))));
  return 0.5 * (t < 0 ? 2.0 - e : e);
}

// Raises v to floor; a NaN floor leaves v as it is.
double at_least(double v, double floor) {
  const double m = std::max(v, floor);
  return std::isnan(m) ? v : m;
}

}  // namespace

std::string ScoreMatrixError::debug() const { return fmt::format("ScoreMatrixError({:?})", std::string(top())); }

// Returns a pointer into parameters, valid as long as this matrix and its row list stay unchanged,
// or nullptr when the pair is not listed.
const GapParameters* StandardMatrix::find_params(std::int32_t gap_open, std::int32_t gap_extend) const {
  // The first row holds the ungapped values, not a gap combination: its costs (2147483647 each)
  // would overflow every gapped kernel's cost sums and yield nonsense alignments.
  for (std::size_t i = 1; i < parameters.size(); ++i) {
    const GapParameters& p = parameters[i];
    if (p.gap_open == gap_open && p.gap_extend == gap_extend) return &p;
  }
  return nullptr;
}

const StandardMatrix& get_matrix(const std::string& name) {
  // Built once on first use, with initialization that C++ makes thread-safe, and alive until
  // program exit. That lifetime lets create keep a plain pointer to it in standard_.
  static const StandardMatrix blosum62 = make_blosum62();
  if (name.empty()) return blosum62;
  std::string upper = name;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "BLOSUM62") return blosum62;
  throw ScoreMatrixError("Matrix '" + upper + "' not yet implemented. Currently supported: BLOSUM62.");
}

// Checked access: throws until initialized is set, which create does after filling the
// coefficients.
const AlignmentEvaluer& AlignmentEvaluer::parameters() const {
  if (!initialized) throw std::logic_error("AlignmentEvaluer non initialisé");
  return *this;
}

// Estimates the effective search area for a score. Each side subtracts the expected alignment
// length, a * score + b, from the sequence length and averages over a normal spread, so lengths
// near or below the expected one fade out smoothly. The covariance term c then accounts for the
// two alignment lengths varying together.
double AlignmentEvaluer::area(double score, double len_j, double len_i) const {
  struct Side {
    double q, cdf;
  };
  auto side = [score](double a, double b, double alpha, double beta, double threshold, double len) {
    const double mu = a * score + b;
    // The variance line goes negative for small scores, so a floor applies. With gap costs 11/1 it
    // is 42.6028 * score - 903.3 against a floor of about 319.1: a score of 28 gives 289.6 and
    // takes the floor, while 29 gives 332.2 and stands.
    const double v = at_least(alpha * score + beta, threshold);
    const double sd = std::sqrt(v);
    const double d = len - mu;
    // Zero variance would divide by zero. The huge r makes cdf 1 and pdf 0, so the side reduces to
    // the plain difference d.
    const double r = v == 0 ? 1e100 : d / sd;
    const double cdf = normal_cdf(r);
    const double pdf = 0.3989422804014327 * std::exp(-r * r / 2);
    return Side{sd * pdf + d * cdf, cdf};
  };
  const Side i = side(a_i, b_i, alpha_i, beta_i, vi_threshold, len_i);
  const Side j = side(a_j, b_j, alpha_j, beta_j, vj_threshold, len_j);
  const double c = at_least(sigma * score + tau, c_threshold);
  return c * i.cdf * j.cdf + i.q * j.q;
}

// An area of zero or less has no logarithm; the negative infinity returned here makes the
// corrected bit score positive infinity.
double AlignmentEvaluer::log_area(double score, double len_j, double len_i) const {
  const double a = area(score, len_j, len_i);
  return a > 0 ? std::log(a) : -std::numeric_limits<double>::infinity();
}

double AlignmentEvaluer::evalue(double score, double len_j, double len_i) const {
  return k * area(score, len_j, len_i) * std::exp(-lambda * score);
}

// Returns the probability of at least one such hit first and the expected number second. An
// e-value of 0.01 gives a probability of about 0.00995.
std::pair<double, double> AlignmentEvaluer::calc(double score, double len_j, double len_i) const {
  const double e = evalue(score, len_j, len_i);
  return {1 - std::exp(-e), e};
}

double AlignmentEvaluer::bit_score(double score) const { return (lambda * score - std::log(k)) / kLn2; }

// Subtracting the log area makes 2 to the power of minus this value equal evalue() for the same
// arguments, so the lengths are already accounted for.
double AlignmentEvaluer::bit_score_corrected(double score, double len_j, double len_i) const {
  return (lambda * score - std::log(k) - log_area(score, len_j, len_i)) / kLn2;
}

// A gap cost of -1 selects the matrix default. Each cost is replaced on its own, and the resulting
// pair must still be listed: 11/1 and 11/2 are accepted, 12/2 throws.
ScoreMatrix ScoreMatrix::create(const std::string& name, std::int32_t gap_open, std::int32_t gap_extend,
                                std::int32_t /*setting_a*/, std::int32_t stop_match_score, std::uint64_t db_letters,
                                std::int32_t /*setting_b*/) {
  const StandardMatrix& standard = get_matrix(name);
  if (gap_open == -1) gap_open = standard.default_gap_open;
  if (gap_extend == -1) gap_extend = standard.default_gap_extend;
  const GapParameters* p = standard.find_params(gap_open, gap_extend);
  if (!p) {
    throw ScoreMatrixError(
        fmt::format("Unsupported gap combination {}/{} for matrix {}", gap_open, gap_extend, standard.name));
  }
  ScoreMatrix m;
  m.name_ = standard.name;
  m.standard_ = &standard;
  for (int a = 0; a < 32; ++a) {
    for (int b = 0; b < 32; ++b) {
      // Codes 26 to 31 have no row in the standard table and get -128, the lowest value an int8
      // can hold.
      const std::int8_t s = a < kMatrixLetters && b < kMatrixLetters
                                ? standard.scores[static_cast<std::size_t>(a * kMatrixLetters + b)]
                                : -128;
      m.scores_[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = s;
      m.scores8_[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = s;
    }
  }
  // The standard table already holds 1 for * against *, so only another value needs writing. The
  // 8-bit copy is clamped, so the two tables can differ in this cell.
  if (stop_match_score != 1) {
    m.scores_[24][24] = stop_match_score;
    m.scores8_[24][24] = static_cast<std::int8_t>(std::clamp(stop_match_score, -128, 127));
  }
  const GapParameters& ungapped = standard.parameters.front();
  // Twice the cost of a gap of length one, 24 for 11/1. It scales the distance between ungapped
  // and gapped parameters into the intercepts: b becomes 24 * (0.7916 - 1.9) = -26.6.
  const double g = 2.0 * (gap_open + gap_extend);
  AlignmentEvaluer& e = m.evaluer_;
  e.lambda = p->lambda;
  e.k = p->k;
  e.a_i = e.a_j = p->alpha;
  e.b_i = e.b_j = g * (ungapped.alpha - p->alpha);
  e.alpha_i = e.alpha_j = p->alpha_v;
  e.beta_i = e.beta_j = g * (ungapped.alpha_v - p->alpha_v);
  e.sigma = p->sigma;
  e.tau = g * (ungapped.alpha_v - p->sigma);
  // Floors for the variances used in area; the 1e-12 keeps a zero lambda from dividing by zero.
  e.vi_threshold = e.vj_threshold = std::max(0.0, 2 * p->alpha_v / std::max(p->lambda, 1e-12));
  e.c_threshold = std::max(0.0, 2 * p->sigma / std::max(p->lambda, 1e-12));
  e.initialized = true;
  m.lambda_ = p->lambda;
  m.k_ = p->k;
  m.h_ = p->h;
  m.alpha_ = p->alpha;
  m.beta_ = p->beta;
  m.alpha_v_ = p->alpha_v;
  m.sigma_ = p->sigma;
  m.gap_open_ = gap_open;
  m.gap_extend_ = gap_extend;
  m.ln_k_ = std::log(p->k);
  m.db_letters_ = db_letters;
  m.stop_match_ = stop_match_score;
  return m;
}

// Depends on the 11/1 row in make_blosum62. Without it create would throw, and the catch reports
// that as a logic error rather than as bad user input.
ScoreMatrix ScoreMatrix::default_blosum62() {
  try {
    return create("BLOSUM62", 11, 1, 0, 1, 0, 1);
  } catch (const ScoreMatrixError&) {
    throw std::logic_error("BLOSUM62 always available");
  }
}

double ScoreMatrix::avg_id_score() const {
  double sum = 0;
  for (std::size_t a = 0; a < 20; ++a) sum += scores_[a][a];
  return sum / 20;
}

// Scales the e-value of one pair up to the whole database: with 1,000,000,000 database letters and
// a subject of 500, it is multiplied by 2,000,000. A db_letters_ of 0 leaves the pairwise value.
// Empty sequences give infinity, which also avoids dividing by a zero subject length.
double ScoreMatrix::evalue(std::int32_t score, std::uint32_t query_len, std::uint32_t subject_len) const {
  if (query_len == 0 || subject_len == 0) return std::numeric_limits<double>::infinity();
  double e = evaluer_.evalue(score, query_len, subject_len);
  if (db_letters_ != 0) e *= static_cast<double>(db_letters_) / subject_len;
  return e;
}

// With an empty sequence there is no area to correct for, so the plain bit score is returned.
double ScoreMatrix::bitscore_corrected(std::int32_t score, std::uint32_t query_len, std::uint32_t subject_len) const {
  if (query_len == 0 || subject_len == 0) return bitscore(score);
  return evaluer_.bit_score_corrected(score, query_len, subject_len);
}

double ScoreMatrix::bitscore(std::int32_t score) const { return (lambda_ * score - ln_k_) / kLn2; }

// Finds the positive lambda at which the sum of p[i] * p[j] * exp(lambda * s[i][j]) equals 1. With
// frequencies that sum to 1, such a root exists only if some score is positive and the expected
// score is negative, hence the early exits.
std::optional<double> calculate_lambda(std::span<const std::int32_t> s, std::size_t n, std::span<const double> p,
                                       int max_iter, double tolerance) {
  if (s.size() < n * n || p.size() < n || n == 0) return std::nullopt;
  const std::int32_t top = *std::max_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n * n));
  if (top < 1) return std::nullopt;
  double expected = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) expected += p[i] * p[j] * s[i * n + j];
  }
  if (!(expected < 0)) return std::nullopt;
  auto f = [&](double l) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) sum += p[i] * p[j] * std::exp(l * s[i * n + j]);
    }
    return sum - 1;
  };
  double hi = 0.5 / top;
  double f_hi = f(hi);
  // Doubles the upper bound until f turns positive. A top score of 11 tries 0.045, 0.091, 0.182
  // and 0.364, which is enough to bracket a root near 0.32. The negated comparison also treats NaN
  // as not yet positive.
  for (int doublings = 0; !(f_hi > 0); ++doublings) {
    if (doublings >= 59) return std::nullopt;
    hi *= 2;
    if (hi > 1000) return std::nullopt;
    f_hi = f(hi);
  }
  // Zero itself solves the equation when the frequencies sum to 1, so the search starts just above
  // it, where f must be negative.
  double lo = 1e-12;
  double f_lo = f(lo);
  if (!(f_lo < 0)) return std::nullopt;
  for (int it = 0; it < max_iter; ++it) {
    const double mid = (lo + hi) / 2;
    const double f_mid = f(mid);
    if (std::fabs(f_mid) < tolerance) return mid;
    if (f_mid < 0) {
      lo = mid;
      f_lo = f_mid;
    } else {
      hi = mid;
      f_hi = f_mid;
    }
    if (hi - lo < tolerance * std::max(lo, 1e-12)) {
      // Once the bracket is narrow, a straight line between its two ends gives a better estimate
      // than the midpoint. The check avoids dividing by a vanishing difference.
      if (std::fabs(f_hi - f_lo) > 1e-300) return lo - (hi - lo) * f_lo / (f_hi - f_lo);
      return (lo + hi) / 2;
    }
  }
  return (lo + hi) / 2;
}

// Repacks the first 20 columns of a table with 26 entries per row, because the solver expects n by
// n without padding. The frequencies must stay in the table's letter order.
std::optional<double> lambda_for_blosum62(std::span<const std::int8_t> table) {
  static constexpr std::array<double, 20> kFreqs = {0.07805, 0.05129, 0.04487, 0.05364, 0.01925, 0.04264, 0.06295,
                                                    0.07377, 0.02199, 0.05142, 0.09019, 0.05744, 0.02243, 0.03856,
                                                    0.05203, 0.0712,  0.05841, 0.0133,  0.03216, 0.06441};
  if (table.size() < 20 * 26) return std::nullopt;
  std::array<std::int32_t, 400> m;
  for (std::size_t i = 0; i < 20; ++i) {
    for (std::size_t j = 0; j < 20; ++j) m[i * 20 + j] = table[26 * i + j];
  }
  return calculate_lambda(m, 20, kFreqs, 200, 1e-9);
}

// Prints three significant digits, fixed-point from 0.0001 up to one million and scientific
// outside. 0.01234 gets four decimals and becomes 0.0123, while 123456 gets none and keeps all its
// digits.
std::string format_g_lsearch(double x) {
  if (x == 0) return "0.0";
  if (std::isnan(x)) return "NaN";  // whatever its sign bit
  const double mag = std::fabs(x);
  if (mag >= 1e-4 && mag < 1000000) {
    const int p = std::max(0, 2 - static_cast<int>(std::floor(std::log10(mag))));
    std::string s = fmt::format("{:.{}f}", x, p);
    // Only a fraction may lose trailing zeros; without this check 100 would shrink to 1.
    if (s.find('.') != std::string::npos) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      while (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s.empty() || s == "-") s = "0";
    return s;
  }
  std::string s = fmt::format("{:.2e}", x);
  const auto e = s.find('e');
  // Infinity is printed without an exponent and goes out as it is.
  if (e == std::string::npos) return s;
  std::string tail = s.substr(e + 1);
  char sign = '+';
  if (!tail.empty() && (tail[0] == '-' || tail[0] == '+')) {
    sign = tail[0];
    tail.erase(0, 1);
  }
  // Strips leading zeros but keeps at least one digit; the next line then pads to two, so 5
  // becomes 05 and 100 stays.
  tail.erase(0, std::min(tail.find_first_not_of('0'), tail.size() - 1));
  if (tail.size() < 2) tail.insert(0, "0");
  return s.substr(0, e) + "e" + sign + tail;
}

}  // namespace orvan::protscan
