// Composition-based statistics: settings, target matrix, log-gamma and the target-frequency
// solver (Newton's method on the optimality conditions, with a packed Cholesky factorisation).
#include "orvan/protscan/cbs.hpp"

#include <algorithm>
#include <cmath>

#include "orvan/base/error.hpp"

namespace orvan::protscan {

namespace {
// The 39 constraint rows are the 20 column sums (0 to 19) and the sums of rows 1 to 19 (20 to 38).
// Row 0 is left out because it follows from the others when both sets of sums have the same total;
// keeping it would make the solver's linear system singular.
constexpr int kN = 20, kCells = 400, kRows = 39;

// Euclidean norm with running scaling; zero entries are skipped.
struct Norm {
  // The sum of squares so far is scale² · sum, with scale the largest magnitude seen, so squaring
  // a very large or small entry does not overflow or underflow on the way. Adding 3 and then 4
  // gives scale 4 and sum 1 + 9/16 = 1.5625, hence 25. A NaN entry carries through to the result.
  double scale = 0, sum = 1;
  void add(double v) {
    if (v == 0) return;
    const double a = std::fabs(v);
    if (scale < a) {
      sum = 1 + sum * (scale / a) * (scale / a);
      scale = a;
    } else {
      sum += (a / scale) * (a / scale);
    }
  }
  double squared() const { return scale * scale * sum * (scale == 0 ? 0 : 1); }
};
}  // namespace

// Accepts 0 to 6; the check comes before the cast, so a larger number throws instead of becoming
// an enum value.
CbsCode cbs_code_from_u32(std::uint32_t v) {
  if (v > 6) throw base::Error("Invalid CBS code: " + std::to_string(v));
  return static_cast<CbsCode>(v);
}

CbsConfig CbsConfig::create(std::uint32_t code, double s1, double s2, double s3) {
  CbsConfig c;
  c.code = cbs_code_from_u32(code);
  // Two inputs are replaced by exact comparison: a first setting of 1.0 becomes -1.0, and a third
  // of -1.0 becomes 50.0. Nearby values and the second setting pass unchanged.
  c.cbs_setting_1 = s1 == 1.0 ? -1.0 : s1;
  c.cbs_setting_2 = s2;
  c.cbs_setting_3 = s3 == -1.0 ? 50.0 : s3;
  return c;
}

TargetMatrix TargetMatrix::from_standard(const StandardMatrix& m, std::int32_t scale) {
  TargetMatrix t;
  auto plain = [](int c) { return c < 20 || c == 23; };
  for (int r = 0; r < kMatrixLetters; ++r)
    for (int c = 0; c < kMatrixLetters; ++c) {
      const std::int32_t score = m.scores[static_cast<std::size_t>(r * kMatrixLetters + c)];
      // A pair of plain letters (0 to 19, or 23) keeps its score; when either letter is not plain,
      // the score is multiplied by scale and floored at -128, so -5 at scale 32 gives -160 and is
      // kept as -128.
      std::int32_t v = plain(r) && plain(c) ? score : std::max(scale * score, -128);
      t.min_score = std::min(t.min_score, v);
      t.max_score = std::max(t.max_score, v);
      // Rows lie 32 apart here but kMatrixLetters apart in the source, so the two indices must not
      // be mixed.
      t.scores[static_cast<std::size_t>(r * 32 + c)] = static_cast<std::int8_t>(std::min(v, 127));
    }
  return t;
}

HauserCorrection HauserCorrection::compute_placeholder(std::span<const std::int8_t> seq) {
  return {std::vector<std::int32_t>(seq.size(), 0), std::vector<std::uint8_t>(seq.size(), 0)};
}

std::vector<std::uint8_t> HauserCorrection::reverse(std::span<const std::uint8_t> bytes) {
  // Reverse iterators do not convert to bytes, so the braces pick the vector's range constructor,
  // not its list of elements.
  return {bytes.rbegin(), bytes.rend()};
}

std::size_t count_true_aa(std::span<const std::int8_t> seq) {
  // Letters are signed, so a residue with its high bit set is negative and the lower bound keeps
  // it out of the count.
  return static_cast<std::size_t>(
      std::count_if(seq.begin(), seq.end(), [](std::int8_t c) { return c >= 0 && c < 20; }));
}

double approx_id(std::int32_t raw_score, std::int32_t len1, std::int32_t len2, const ScoreMatrix& m) {
  const std::int32_t shorter = std::min(len1, len2);
  if (shorter < 1) return 0;
  // The bit score, (lambda · S - ln K) / ln 2, is read as a share of one bit per residue of the
  // shorter sequence: 60 bits over 120 residues give 50, and 250 bits are capped at 100.
  const double bits = (m.lambda() * raw_score - m.ln_k()) / 0.6931471805599453;
  return std::clamp(100 * bits / shorter, 0.0, 100.0);
}

double ln_gamma(double x) {
  // Reflection formula for small arguments. It recurses once at most, since 1 - x is then above
  // 0.5: 0.25 is computed from 0.75. Zero gives infinity, and negative arguments with a negative
  // sine give NaN.
  if (x < 0.5) return 1.1447298858494002 - std::log(std::sin(3.141592653589793 * x)) - ln_gamma(1 - x);
  const double y = x - 1;
  // Lanczos approximation with g = 7, valid for the arguments of 0.5 and above that reach this
  // point.
  const double a = 0.9999999999998099 + 676.5203681218851 / (y + 1) - 1259.1392167224028 / (y + 2) +
                   771.3234287776531 / (y + 3) - 176.6150291621406 / (y + 4) + 12.507343278686905 / (y + 5) -
                   0.13857109526572012 / (y + 6) + 9.984369578019572e-6 / (y + 7) + 1.5056327351493116e-7 / (y + 8);
  return std::log(a) + (y + 0.5) * std::log(y + 7.5) + 0.9189385332046727 - (y + 7.5);
}

double ln_factorial(std::uint32_t n) { return n <= 1 ? 0.0 : ln_gamma(n + 1.0); }

const std::array<double, 400>& blosum62_target_frequencies() {
  static const std::array<double, 400> table = [] {
    // Lower triangle as published, row i holding q(i, 0) .. q(i, i).
    static constexpr double kLower[] = {
        0.0215, 0.0023, 0.0178, 0.0019, 0.0020, 0.0141, 0.0022, 0.0016, 0.0037, 0.0213, 0.0016, 0.0004, 0.0004, 0.0004,
        0.0119, 0.0019, 0.0025, 0.0015, 0.0016, 0.0003, 0.0073, 0.0030, 0.0027, 0.0022, 0.0049, 0.0004, 0.0035, 0.0161,
        0.0058, 0.0017, 0.0029, 0.0025, 0.0008, 0.0014, 0.0019, 0.0378, 0.0011, 0.0012, 0.0014, 0.0010, 0.0002, 0.0010,
        0.0014, 0.0010, 0.0093, 0.0032, 0.0012, 0.0010, 0.0012, 0.0011, 0.0009, 0.0012, 0.0014, 0.0006, 0.0184, 0.0044,
        0.0024, 0.0014, 0.0015, 0.0016, 0.0016, 0.0020, 0.0021, 0.0010, 0.0114, 0.0371, 0.0033, 0.0062, 0.0024, 0.0024,
        0.0005, 0.0031, 0.0041, 0.0025, 0.0012, 0.0016, 0.0025, 0.0161, 0.0013, 0.0008, 0.0005, 0.0005, 0.0004, 0.0007,
        0.0007, 0.0007, 0.0004, 0.0025, 0.0049, 0.0009, 0.0040, 0.0016, 0.0009, 0.0008, 0.0008, 0.0005, 0.0005, 0.0009,
        0.0012, 0.0008, 0.0030, 0.0054, 0.0009, 0.0012, 0.0183, 0.0022, 0.0010, 0.0009, 0.0012, 0.0004, 0.0008, 0.0014,
        0.0014, 0.0005, 0.0010, 0.0014, 0.0016, 0.0004, 0.0005, 0.0191, 0.0063, 0.0023, 0.0031, 0.0028, 0.0010, 0.0019,
        0.0030, 0.0038, 0.0011, 0.0017, 0.0024, 0.0031, 0.0009, 0.0012, 0.0017, 0.0126, 0.0037, 0.0018, 0.0022, 0.0019,
        0.0009, 0.0014, 0.0020, 0.0022, 0.0007, 0.0027, 0.0033, 0.0023, 0.0010, 0.0012, 0.0014, 0.0047, 0.0125, 0.0004,
        0.0003, 0.0002, 0.0002, 0.0001, 0.0002, 0.0003, 0.0004, 0.0002, 0.0004, 0.0007, 0.0003, 0.0002, 0.0008, 0.0001,
        0.0003, 0.0003, 0.0065, 0.0013, 0.0009, 0.0007, 0.0006, 0.0003, 0.0007, 0.0009, 0.0008, 0.0015, 0.0014, 0.0022,
        0.0010, 0.0006, 0.0042, 0.0005, 0.0010, 0.0009, 0.0009, 0.0102, 0.0051, 0.0016, 0.0012, 0.0013, 0.0014, 0.0012,
        0.0017, 0.0018, 0.0006, 0.0120, 0.0095, 0.0019, 0.0023, 0.0026, 0.0012, 0.0024, 0.0036, 0.0004, 0.0015, 0.0196,
    };
    std::array<double, 400> q{};
    std::size_t k = 0;
    // Unpacks the 210 triangle values in reading order and mirrors each across the diagonal: the
    // second value, 0.0023, goes to cells (1, 0) and (0, 1).
    for (int i = 0; i < kN; ++i)
      for (int j = 0; j <= i; ++j)
        q[static_cast<std::size_t>(kN * i + j)] = q[static_cast<std::size_t>(kN * j + i)] = kLower[k++];
    return q;
  }();
  return table;
}

// Computes y = alpha · y + beta · A · x, where A takes the column and row sums of a 20 by 20
// table. Cell (3, 5) adds to y[5] and y[22]; a cell in row 0 adds only to its column.
void multiply_by_a20(double alpha, std::span<double, 39> y, double beta, std::span<const double, 400> x) {
  for (double& v : y) v *= alpha;
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j) {
      const double v = beta * x[static_cast<std::size_t>(kN * i + j)];
      y[static_cast<std::size_t>(j)] += v;
      if (i > 0) y[static_cast<std::size_t>(19 + i)] += v;
    }
}

// Adds to y without clearing it; the solver relies on this to build residuals and steps on top of
// values already there. Cell (3, 5) receives x[5] + x[22].
void multiply_by_a_transpose20(std::span<double, 400> y, std::span<const double, 39> x) {
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j)
      y[static_cast<std::size_t>(kN * i + j)] +=
          x[static_cast<std::size_t>(j)] + (i > 0 ? x[static_cast<std::size_t>(19 + i)] : 0.0);
}

// Seeks the table closest to q in relative entropy that has the given marginals and the given
// entropy against their product. The frequencies in q and the sums must be positive, as their
// logarithms are taken, and x must not overlap q. The returned flag is true on failure, and x then
// holds the last iterate.
std::pair<bool, std::int32_t> optimize_target_frequencies(std::span<double, 400> x, std::span<const double, 400> q,
                                                          std::span<const double, 20> row_sums,
                                                          std::span<const double, 20> col_sums, double relative_entropy,
                                                          double tolerance, std::int32_t max_iterations) {
  std::copy(q.begin(), q.end(), x.begin());
  if (max_iterations < 0) return {true, 0};
  std::array<double, kCells> s{}, g1{}, g2{}, rx{}, d{}, dx{}, tmp{};
  std::array<double, kRows> z{}, b{}, ra{}, ay{};
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j) {
      const auto k = static_cast<std::size_t>(kN * i + j);
      s[k] = std::log(q[k] / (row_sums[static_cast<std::size_t>(i)] * col_sums[static_cast<std::size_t>(j)]));
    }
  for (int j = 0; j < kN; ++j) b[static_cast<std::size_t>(j)] = col_sums[static_cast<std::size_t>(j)];
  for (int i = 1; i < kN; ++i) b[static_cast<std::size_t>(19 + i)] = row_sums[static_cast<std::size_t>(i)];
  double eta = 0;
  std::int32_t iterations = 0;
  bool converged = false;
  // Packed lower triangle of a 40 by 40 symmetric matrix: 39 marginal constraints and the entropy
  // one. at(r, c) needs c <= r; at(39, 39) is element 819, the last.
  std::vector<double> m(820);
  auto at = [&m](int r, int c) -> double& { return m[static_cast<std::size_t>(r * (r + 1) / 2 + c)]; };
  while (true) {
    double entropy = 0;
    for (std::size_t k = 0; k < kCells; ++k) {
      const double l = std::log(x[k] / q[k]);
      // g1 is the gradient of the objective and g2 that of the entropy constraint. rx becomes the
      // stationarity residual once the marginal multipliers z are added below.
      g1[k] = l + 1;
      g2[k] = l + s[k] + 1;
      entropy += x[k] * (l + s[k]);
      rx[k] = eta * g2[k] - g1[k];
    }
    multiply_by_a_transpose20(rx, z);
    ra = b;
    multiply_by_a20(1.0, ra, -1.0, std::span<const double, 400>(x.data(), 400));
    const double re = relative_entropy - entropy;
    Norm n1, n2;
    for (double v : rx) n1.add(v);
    for (double v : ra) n2.add(v);
    n2.add(re);
    if (std::sqrt(n1.squared() + n2.squared()) <= tolerance) {
      converged = true;
      break;
    }
    // Tested after convergence, so a start that already fits returns 0 iterations, while giving up
    // returns max_iterations + 1.
    if (++iterations > max_iterations) break;

    // Inverse of the Lagrangian's diagonal second derivative, (1 - eta) / x. It is positive only
    // while eta is below 1, which is why the final test counts eta >= 1 as failure.
    for (std::size_t k = 0; k < kCells; ++k) d[k] = x[k] / (1 - eta);
    std::fill(m.begin(), m.end(), 0.0);
    for (int i = 0; i < kN; ++i)
      for (int j = 0; j < kN; ++j) {
        const double v = d[static_cast<std::size_t>(kN * i + j)];
        at(j, j) += v;
        if (i > 0) {
          at(19 + i, 19 + i) += v;
          // Row i and column j share exactly one cell, so this entry is assigned, while the
          // diagonal entries accumulate sums.
          at(19 + i, j) = v;
        }
      }
    for (std::size_t k = 0; k < kCells; ++k) tmp[k] = d[k] * g2[k];
    std::fill(ay.begin(), ay.end(), 0.0);
    multiply_by_a20(0.0, ay, 1.0, tmp);
    double last = 0;
    for (std::size_t k = 0; k < kCells; ++k) last += tmp[k] * g2[k];
    for (int c = 0; c < kRows; ++c) at(39, c) = ay[static_cast<std::size_t>(c)];
    at(39, 39) = last;
    // Cholesky factorisation in place, row by row.
    for (int r = 0; r < 40; ++r) {
      for (int c = 0; c < r; ++c) {
        double v = at(r, c);
        for (int k = 0; k < c; ++k) v -= at(r, k) * at(c, k);
        at(r, c) = v / at(c, c);
      }
      double v = at(r, r);
      for (int k = 0; k < r; ++k) v -= at(r, k) * at(r, k);
      // If rounding or a bad iterate makes v negative, the NaN spreads to the residual norm, which
      // then never passes the tolerance, and the loop ends at the iteration limit.
      at(r, r) = std::sqrt(v);
    }
    std::array<double, 40> rhs{};
    for (std::size_t k = 0; k < kCells; ++k) tmp[k] = d[k] * rx[k];
    std::array<double, kRows> adrx{};
    multiply_by_a20(0.0, adrx, 1.0, tmp);
    for (int r = 0; r < kRows; ++r)
      rhs[static_cast<std::size_t>(r)] = ra[static_cast<std::size_t>(r)] - adrx[static_cast<std::size_t>(r)];
    double g2drx = 0;
    for (std::size_t k = 0; k < kCells; ++k) g2drx += g2[k] * tmp[k];
    rhs[39] = re - g2drx;
    // Forward substitution with the factor, then backward with its transpose, read as at(k, r)
    // because only the lower half is stored. Afterwards rhs holds the multiplier steps, with the
    // entropy one last.
    for (int r = 0; r < 40; ++r) {
      double v = rhs[static_cast<std::size_t>(r)];
      for (int k = 0; k < r; ++k) v -= at(r, k) * rhs[static_cast<std::size_t>(k)];
      rhs[static_cast<std::size_t>(r)] = v / at(r, r);
    }
    for (int r = 39; r >= 0; --r) {
      double v = rhs[static_cast<std::size_t>(r)];
      for (int k = r + 1; k < 40; ++k) v -= at(k, r) * rhs[static_cast<std::size_t>(k)];
      rhs[static_cast<std::size_t>(r)] = v / at(r, r);
    }
    const double deta = rhs[39];
    for (std::size_t k = 0; k < kCells; ++k) dx[k] = rx[k] + deta * g2[k];
    multiply_by_a_transpose20(dx, std::span<const double, 39>(rhs.data(), 39));
    for (std::size_t k = 0; k < kCells; ++k) dx[k] *= d[k];
    // Limits the step to 95% of the way to the nearest zero, keeping x positive for the next
    // logarithm; the starting bound caps it at a full Newton step of 1. With x = 0.02 and dx =
    // -0.04 the ratio is 0.5, the step 0.475 and the new x 0.001. Growing cells give negative
    // ratios and set no limit.
    double bound = 1 / 0.95;
    for (std::size_t k = 0; k < kCells; ++k) {
      const double ratio = -x[k] / dx[k];
      if (ratio >= 0 && ratio < bound) bound = ratio;
    }
    const double step = 0.95 * bound;
    for (std::size_t k = 0; k < kCells; ++k) x[k] += step * dx[k];
    for (int r = 0; r < kRows; ++r) z[static_cast<std::size_t>(r)] += step * rhs[static_cast<std::size_t>(r)];
    eta += step * deta;
  }
  return {!converged || eta >= 1, iterations};
}

}  // namespace orvan::protscan
