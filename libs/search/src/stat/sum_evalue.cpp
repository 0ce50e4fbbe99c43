/*
 * Gives the chance that r combined alignments reach a normalised score sum, and turns it into an
 * expected count for a search. small_gap_sum_e normalises the raw sum and calls lsearch_sum_p,
 * which picks a method by r and s: a closed form for one alignment, tables or a tail formula for
 * two to four, and numerical integration from five up. The integration nests one Romberg pass
 * inside another, and infinity serves as its failure signal. The final count is capped at the
 * largest 32-bit integer.
 */
#include "orvan/search/stat/sum_evalue.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <span>

namespace orvan::search {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Romberg integration of f over [p, q]: stops from level `min_level` on once two successive
// diagonal estimates agree to `eps` (relative); +∞ after 20 levels.
template <class F>
double romberg(F&& f, double p, double q, double eps, int min_level) {
  constexpr int kMaxDiags = 20;
  std::array<double, kMaxDiags> romb{};
  double h = q - p;
  const double fp = f(p);
  // An infinite sample ends the integration and becomes its result, so callers test for infinity
  // to detect failure.
  if (std::fabs(fp) == kInf) return fp;
  const double fq = f(q);
  if (std::fabs(fq) == kInf) return fq;
  romb[0] = 0.5 * h * (fp + fq);
  long npts = 1;
  for (int i = 1; i < kMaxDiags; ++i, npts *= 2, h *= 0.5) {
    double sum = 0.0;
    double x = p + 0.5 * h;
    for (long k = 0; k < npts; ++k, x += h) {
      const double y = f(x);
      if (std::fabs(y) == kInf) return y;
      sum += y;
    }
    // The new samples lie midway between the old ones, so averaging the old estimate with h * sum
    // gives the trapezoid rule at half the step.
    romb[i] = 0.5 * (romb[i - 1] + h * sum);
    double factor = 4.0;
    // Works in place from the finest estimate down, leaving the best in romb[0]. For x*x over [0,
    // 1], trapezoids 0.5 and 0.375 give (4 * 0.375 - 0.5) / 3 = 1/3.
    for (int n = i - 1; n >= 0; --n, factor *= 4.0) romb[n] = (factor * romb[n + 1] - romb[n]) / (factor - 1.0);
    if (i >= min_level && std::fabs(romb[1] - romb[0]) <= eps * std::fabs(romb[0])) return romb[0];
  }
  return kInf;
}

constexpr double kTable2[] = {0.01669, 0.0249, 0.03683, 0.0539, 0.07794, 0.1111, 0.1559, 0.2146, 0.289, 0.3794,
                              0.4836,  0.5965, 0.7092,  0.8114, 0.8931,  0.949,  0.9806, 0.9944, 0.9989};
constexpr double kTable3[] = {0.9806,  0.9944,  0.9989,   0.0001682, 0.0002542, 0.0003829, 0.0005745, 0.0008587,
                              0.001278, 0.001893, 0.002789, 0.004088,  0.005958,  0.008627,  0.0124,    0.0177,
                              0.02505, 0.03514, 0.0488,   0.06704,   0.09103,   0.122,     0.1612,    0.2097,
                              0.2682,  0.3368,  0.4145,   0.4994,    0.5881,    0.6765,    0.7596,    0.8326,
                              0.8922,  0.9367,  0.9667,   0.9846,    0.9939,    0.998};
constexpr double kTable4[] = {2.658e-07, 4.064e-07, 6.203e-07, 9.45e-07,  1.437e-06, 2.181e-06, 3.302e-06,
                              4.99e-06,  7.524e-06, 1.132e-05, 1.698e-05, 2.541e-05, 3.791e-05, 5.641e-05,
                              8.368e-05, 0.0001237, 0.0001823, 0.0002677, 0.0003915, 0.0005704, 0.0008275,
                              0.001195,  0.001718,  0.002457,  0.003494,  0.004942,  0.006948,  0.009702,
                              0.01346,   0.01853,   0.02532,   0.03431,   0.04607,   0.06128,   0.08068,
                              0.1051,    0.1352,    0.1719,    0.2157,    0.2669,    0.3254,    0.3906,
                              0.4612,    0.5355,    0.611,     0.6849,    0.7544,    0.8168,    0.8699,
                              0.9127,    0.9451,    0.9679,    0.9827,    0.9915,    0.9963};

// Integrates the density of the sum from s up to a finite limit t, which stands in for infinity.
// Scores at least four times sqrt(r) below the mean return 1 at once.
double sum_p_by_integration(std::int32_t r, double s) {
  const double mean = r * (1.0 - std::log(static_cast<double>(r))) - 0.5;
  const double sd4 = 4.0 * std::sqrt(static_cast<double>(r));
  if (s <= mean - sd4) return 1.0;
  double t;
  int itmin;
  if (s >= mean) {
    // For r = 9, sd4 is 12, so the outer integral runs from s to s + 18; below the mean, the end
    // is counted from the mean instead.
    t = s + 1.5 * sd4;
    itmin = 1;
  } else {
    t = mean + 1.5 * sd4;
    itmin = 2;
  }
  const double exponent = r - 2;
  const double offset = (r - 2) * std::log(static_cast<double>(r)) - std::lgamma(r - 1.0) - std::lgamma(static_cast<double>(r));
  constexpr double kTol = 0.002;
  auto outer = [&](double x) {
    const double offset2 = offset - x;
    const double ratio = x / r;
    auto inner = [&](double y) {
      const double w = std::exp(y - ratio);
      if (w == kInf) return 0.0;
      if (exponent == 0.0) return std::exp(offset2 - w);
      // Avoids log(0) at the lower end, where the integrand is zero for r above 2.
      if (y == 0.0) return 0.0;
      return std::exp(exponent * std::log(y) + offset2 - w);
    };
    // Three units past ratio the factor exp(-w) is about 2e-9, so the rest of the range can be
    // dropped.
    return romberg(inner, 0.0, x > 0 ? ratio + 3.0 : 3.0, kTol, 1);
  };
  double d = romberg(outer, s, t, kTol, itmin);
  if (std::fabs(d) == kInf) return d;
  // Below the mean a result under 0.4 is taken as a sign of stopping too early, and the integral
  // is redone with a higher minimum level, at most twice.
  while (s < mean && d < 0.4 && itmin < 4) {
    ++itmin;
    d = romberg(outer, s, t, kTol, itmin);
    if (std::fabs(d) == kInf) return d;
  }
  return std::min(d, 1.0);
}

}  // namespace

double lsearch_sum_p(std::int32_t r, double s) {
  // expm1 keeps tiny probabilities: at s = 40 a plain 1 - exp(-exp(-s)) would round to 0.
  if (r == 1) return -std::expm1(-std::exp(-s));
  if (r < 1) return 0.0;
  if (r <= 4) {
    const double rd = r;
    // Tail formula s^(r-1) * e^-s / (r! * (r-1)!). For r = 2 it takes over at s = 5, where it
    // gives 0.0168 beside the table's 0.0167.
    if (s >= rd * rd + rd - 1.0) return rd * std::exp((rd - 1.0) * std::log(s) - s - 2.0 * std::lgamma(rd + 1.0));
    if (s > -2.0 * rd) {
      std::span<const double> t = r == 2 ? std::span<const double>(kTable2)
                                  : r == 3 ? std::span<const double>(kTable3)
                                           : std::span<const double>(kTable4);
      // Entries are half a unit of s apart and stored with s falling, the last one at s = -2r. For
      // r = 2 and s = 1.25, x is 10.5 and j is 8, so the result lies halfway between 0.2146 and
      // 0.289, about 0.2518.
      const double x = 2.0 * s + 4.0 * rd;
      const long i = static_cast<long>(x);
      const double a = x - static_cast<double>(i);
      const long j = static_cast<long>(t.size()) - i - 1;
      if (j <= 0) return 1.0;
      return a * t[static_cast<std::size_t>(j - 1)] + (1.0 - a) * t[static_cast<std::size_t>(j)];
    }
    return 1.0;
  }
  const double rd = r;
  // These cut-offs, which widen with r, return 1 for very low sums and spare the costly double
  // integral.
  if (r < 8) {
    if (s <= -2.3 * rd) return 1.0;
  } else if (r < 15) {
    if (s <= -2.5 * rd) return 1.0;
  } else if (r < 27) {
    if (s <= -3.0 * rd) return 1.0;
  } else if (r < 51) {
    if (s <= -3.4 * rd) return 1.0;
  } else if (r < 101) {
    if (s <= -4.0 * rd) return 1.0;
  } else if (s <= -rd * (rd - 1.0) - 4.0 * std::sqrt(rd)) {
    return 1.0;
  }
  return sum_p_by_integration(r, s);
}

// The lengths and starting_points must be positive, since logarithms of them are taken when r is
// not 1.
double small_gap_sum_e(std::int32_t starting_points, std::int32_t r, double score_sum, std::int32_t query_length,
                       std::int32_t subject_length, std::int64_t searchsp, double weight_divisor) {
  constexpr double kIntMax = 2147483647.0;
  double e;
  if (r == 1) {
    e = static_cast<double>(searchsp) * std::exp(-score_sum);
  } else {
    const double area = static_cast<double>(query_length) * subject_length;
    // With r = 2, 50 starting points and an area of 1,000,000, a sum of 40 loses 13.82, 7.82 and
    // 0.69, leaving about 17.67.
    const double s = score_sum - (std::log(area) + 2.0 * (r - 1) * std::log(static_cast<double>(starting_points))) -
                     (r < 1 ? 0.0 : std::lgamma(r + 1.0));
    const double p = lsearch_sum_p(r, s);
    double p_to_e;
    if (p < 0.0 || p > 1.0) {
      p_to_e = -2147483648.0;
    } else if (p == 1.0) {
      // The conversion -ln(1 - p) would be infinite at p = 1, so the cap is used instead; p = 0.5
      // gives 0.693.
      p_to_e = kIntMax;
    } else {
      p_to_e = -std::log1p(-p);
    }
    e = p_to_e * static_cast<double>(searchsp) / area;
  }
  // A zero divisor yields the cap, the least significant value, instead of a division by zero.
  if (weight_divisor == 0.0) return kIntMax;
  e /= weight_divisor;
  return std::min(e, kIntMax);
}

}  // namespace orvan::search
