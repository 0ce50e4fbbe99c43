/*
 * Derives the ungapped Karlin-Altschul parameters from a score distribution. Each step feeds the
 * next: lambda comes first, H needs lambda, and K needs both, with the first error ending the
 * chain. Lambda and K work on scores divided by their common divisor, which shortens the sums.
 */
#include "orvan/search/stat/karlin.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvan::search {
namespace {

// Greatest common divisor of the observed scores (they all lie on multiples of it from the
// lowest one).
std::int32_t score_divisor(const ScoreFreq& sf) {
  const std::int32_t low = sf.lowest_observed, high = sf.highest_observed;
  // Starting from -low makes 0 a multiple too, so every observed score is divisible by the result.
  // Scores -4 and 2 give gcd(4, 6) = 2.
  std::int32_t d = -low;
  for (std::int32_t i = 1; i <= high - low && d > 1; ++i) {
    if (sf.prob(static_cast<std::int64_t>(low) + i) != 0.0) d = std::gcd(d, i);
  }
  return d;
}

// x^n by repeated squaring; a negative power inverts x.
double powi(double x, std::int64_t n) {
  if (n == 0) return 1.0;
  if (n < 0) {
    n = -n;
    x = 1.0 / x;
  }
  double y = 1.0;
  while (n > 0) {
    // For n = 5, binary 101, y takes x and then x^4.
    if (n & 1) y *= x;
    n >>= 1;
    if (n > 0) x *= x;
  }
  return y;
}

}  // namespace

Karlin Karlin::from_lambda_k_h(double lambda, double k, double h) {
  return Karlin{lambda, k, std::log(k), h, h > 0.0 ? lambda / h : 0.0, 0.0};
}

// Solves sum of p(s) * exp(lambda * s) = 1 for the positive lambda. With x = exp(-lambda * d) this
// becomes a polynomial with its root between 0 and 1; x = 1 is the trivial root lambda = 0. A
// negative mean score is what makes the other root exist.
KarlinResult<double> lambda_nr(const ScoreFreq& sf) {
  if (sf.mean_score >= 0.0) return unexpected(KarlinError::mean_score_not_negative());
  const std::int32_t low = sf.lowest_observed, high = sf.highest_observed;
  const std::int32_t d = score_divisor(sf);
  double x = 0.6065306597126334;  // e^-0.5
  double a = 0.0, b = 1.0, f_prev = 4.0;
  bool newton = false;
  for (int k = 0; k < 20; ++k) {
    double f = sf.prob(low), g = 0.0;
    std::int64_t s = static_cast<std::int64_t>(low) + d;
    for (; s < 0; s += d) {
      // Horner's scheme: g gathers the derivative and must be updated before f, as it uses the old
      // f.
      g = x * g + f;
      f = f * x + sf.prob(s);
    }
    g = x * g + f;
    f = f * x + sf.prob(0) - 1.0;
    for (s = d; s <= high; s += d) {
      g = x * g + f;
      f = f * x + sf.prob(s);
    }
    // The polynomial is positive below the root and negative between it and 1, so a and b keep the
    // root enclosed.
    if (f > 0.0) {
      a = x;
    } else if (f < 0.0) {
      b = x;
    } else {
      break;
    }
    if (b - a < 2.0 * a * (1.0 - b) * 0.00001) {
      x = (a + b) / 2.0;
      break;
    }
    // Newton's step is replaced by halving the bracket when the last one cut f by less than a
    // tenth, or when the slope is not negative.
    if ((newton && std::fabs(f) > 0.9 * std::fabs(f_prev)) || g >= 0.0) {
      x = (a + b) / 2.0;
      newton = false;
    } else {
      const double p = -f / g;
      const double y = x + p;
      if (y <= a || y >= b) {
        x = (a + b) / 2.0;
        newton = false;
      } else {
        x = y;
        newton = true;
        if (std::fabs(p) < 0.00001 * x * (1.0 - x)) break;
      }
    }
    f_prev = f;
  }
  return -std::log(x) / d;
}

KarlinResult<double> l_to_h(const ScoreFreq& sf, double lambda) {
  if (lambda < 0.0) return unexpected(KarlinError::invalid_lambda(lambda));
  const std::int32_t low = sf.lowest_observed, high = sf.highest_observed;
  const double t = std::exp(-lambda);
  double sum = low * sf.prob(low);
  for (std::int64_t s = static_cast<std::int64_t>(low) + 1; s <= high; ++s)
    sum = static_cast<double>(s) * sf.prob(s) + t * sum;
  // The sum above carries a factor of t^high, which is divided out here. When that power
  // underflows to 0, the logarithmic form below gives the same value.
  const double scale = powi(t, high);
  double h;
  if (scale > 0.0) {
    h = lambda * sum / scale;
  } else {
    h = lambda * std::exp(lambda * high + std::log(sum));
  }
  if (h < 0.0) return unexpected(KarlinError::invalid_h(h));
  return h;
}

KarlinResult<double> lh_to_k(const ScoreFreq& sf, double lambda, double h) {
  if (lambda <= 0.0 || h <= 0.0) return unexpected(KarlinError::invalid_lambda(lambda));
  if (sf.mean_score >= 0.0) return unexpected(KarlinError::mean_score_not_negative());
  const std::int32_t d = score_divisor(sf);
  const std::int32_t low = sf.lowest_observed / d, high = sf.highest_observed / d;
  const double lam = lambda * d;
  const double t = std::exp(-lam);
  double first = h / lam;
  double k;
  // Closed forms apply when the lowest score is -1 or the highest is 1. With both, and
  // probabilities 0.75 and 0.25, K is 0.25 / 0.75, about 0.33.
  if (low == -1 && high == 1) {
    const double pm = sf.prob(-d), pp = sf.prob(d);
    k = (pm - pp) * (pm - pp) / pm;
  } else if (low == -1) {
    const double m = sf.mean_score / d;
    first = m * m / first;
    k = (1.0 - t) * first;
  } else if (high == 1) {
    k = (1.0 - t) * first;
  } else {
    const std::int32_t range = high - low;
    // Room for the sums of up to 100 scores: scores from -3 to 5 have a range of 8 and need 801
    // entries.
    const auto size = static_cast<std::size_t>(100 * range + 1);
    // The distribution of the sum of j scores, from that of j - 1 scores (`prev`): each new
    // entry is the sum of its terms in rising score order, from 0.0, as the series is defined.
    // Entries that take every score (all but the two ends) are made two at a time, each with
    // the same multiplies and adds in the same order as alone.
    std::vector<double> dist(size, 0.0), prev(size, 0.0);
    std::vector<double> step(static_cast<std::size_t>(range) + 1);
    for (std::int32_t kk = 0; kk <= range; ++kk)
      step[static_cast<std::size_t>(kk)] = sf.prob(sf.lowest_observed + std::int64_t{kk} * d);
    const double* const p = step.data();
    dist[0] = 1.0;
    double outer = 0.0;
    std::int64_t lo_a = 0, hi_a = 0;
    for (int j = 1; j <= 100; ++j) {
      const std::int64_t prev_span = hi_a - lo_a;
      lo_a += low;
      hi_a += high;
      // The swapped buffer still holds older values, but entries 0 to span are all rewritten, and
      // the next round reads no further than that.
      dist.swap(prev);
      double* const out = dist.data();
      const double* const in = prev.data();
      auto entry = [&](std::int64_t i) {
        double acc = 0.0;
        // These limits keep i - kk between 0 and prev_span, the part of the previous distribution
        // that is filled.
        const std::int64_t k_lo = std::max<std::int64_t>(0, i - prev_span);
        const std::int64_t k_hi = std::min<std::int64_t>(range, i);
        for (std::int64_t kk = k_lo; kk <= k_hi; ++kk) acc += in[i - kk] * p[kk];
        out[i] = acc;
      };
      const std::int64_t span = hi_a - lo_a;
      std::int64_t i = 0;
      for (; i < std::min<std::int64_t>(range, span + 1); ++i) entry(i);
#if defined(__SSE2__)
      // Both entries of a pair need the full score range, hence the stop at prev_span; the loop
      // after this one finishes the rest, or does all of it without SSE2.
      for (; i + 1 <= prev_span; i += 2) {
        __m128d acc = _mm_setzero_pd();
        for (std::int64_t kk = 0; kk <= range; ++kk)
          acc = _mm_add_pd(acc, _mm_mul_pd(_mm_loadu_pd(in + i - kk), _mm_set1_pd(p[kk])));
        _mm_storeu_pd(out + i, acc);
      }
#endif
      for (; i <= span; ++i) entry(i);
      double inner = dist[0];
      std::int64_t idx = 1;
      // Negative sums are weighted by exp(lam * s), built up from the lowest one; the extra factor
      // t after the loop brings s = -1 to weight t. Sums of 0 or more count in full.
      for (std::int64_t s = lo_a + 1; s <= -1; ++s, ++idx) inner = inner * t + dist[static_cast<std::size_t>(idx)];
      inner *= t;
      for (std::int64_t s = 0; s <= hi_a; ++s) inner += dist[static_cast<std::size_t>(s - lo_a)];
      inner /= j;
      outer += inner;
      if (!(inner > 0.0001)) break;
    }
    // expm1(-lam) is negative, so the leading minus makes K positive; it also stays accurate for a
    // small lam.
    k = -std::exp(-2.0 * outer) / (first * std::expm1(-lam));
  }
  // Written as a negation so that a NaN is refused as well.
  if (!(k > 0.0)) return unexpected(KarlinError::invalid_k(k));
  return k;
}

KarlinResult<Karlin> ungapped_calc(const ScoreFreq& sf) {
  auto lambda = lambda_nr(sf);
  if (!lambda) return unexpected(lambda.error());
  auto h = l_to_h(sf, *lambda);
  if (!h) return unexpected(h.error());
  auto k = lh_to_k(sf, *lambda, *h);
  if (!k) return unexpected(k.error());
  return Karlin::from_lambda_k_h(*lambda, *k, *h);
}

}  // namespace orvan::search
