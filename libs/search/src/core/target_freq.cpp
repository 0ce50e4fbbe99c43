#include "orvan/search/core/target_freq.hpp"

#include <algorithm>
#include <cmath>

#include "orvan/search/align/striped_sw.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvan::search {
namespace detail {
// The panel update below in four lanes (target_freq_avx2.cpp); needs AVX2.
void take_panel_products_avx2(double* w, const double* columns, std::size_t m, std::size_t c0);
}  // namespace detail

namespace {

inline std::size_t tri(std::size_t a, std::size_t b) { return a * (a + 1) / 2 + b; }

// Euclidean norm with a running scale, safe from overflow.
double norm2(std::span<const double> v) {
  double scale = 0.0, ssq = 1.0;
  for (double x : v) {
    if (x == 0.0) continue;
    const double a = std::fabs(x);
    if (a > scale) {
      ssq = 1.0 + ssq * (scale / a) * (scale / a);
      scale = a;
    } else {
      ssq += (a / scale) * (a / scale);
    }
  }
  return scale * std::sqrt(ssq);
}

// Σ v², two squares a step where the vector unit has them: not the running-scale norm's square
// word for word, but within a relative 1e-12 of it wherever the sum is finite (at most a few
// thousand terms, each square and addition one rounding).
double sum_of_squares(std::span<const double> v) {
  std::size_t k = 0;
  double sum = 0.0;
#if defined(__SSE2__)
  __m128d acc = _mm_setzero_pd();
  for (; k + 2 <= v.size(); k += 2) {
    const __m128d x = _mm_loadu_pd(v.data() + k);
    acc = _mm_add_pd(acc, _mm_mul_pd(x, x));
  }
  alignas(16) double lanes[2];
  _mm_store_pd(lanes, acc);
  sum = lanes[0] + lanes[1];
#endif
  for (; k < v.size(); ++k) sum += v[k] * v[k];
  return sum;
}
// How far above the tolerance's square that sum must be for the norm to be above it too.
constexpr double kClearlyAbove = 1.000001;

void scale_by_beta(std::span<double> y, double beta) {
  if (beta == 0.0) {
    std::fill(y.begin(), y.end(), 0.0);
  } else if (beta != 1.0) {
    for (double& v : y) v *= beta;
  }
}

// y[k] -= f * v[k] for k < n, two entries a step where the vector unit has them: each entry is
// one product and one subtraction either way, so the results are the scalar loop's.
inline void subtract_scaled(double* y, double f, const double* v, std::size_t n) {
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128d ff = _mm_set1_pd(f);
  for (; k + 2 <= n; k += 2)
    _mm_storeu_pd(y + k, _mm_sub_pd(_mm_loadu_pd(y + k), _mm_mul_pd(ff, _mm_loadu_pd(v + k))));
#endif
  for (; k < n; ++k) y[k] -= f * v[k];
}

// y[k] = x[k] / d for k < n, two quotients a step where the vector unit has them (the same
// correctly rounded quotients).
inline void divide_into(double* y, const double* x, double d, std::size_t n) {
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128d dd = _mm_set1_pd(d);
  for (; k + 2 <= n; k += 2) _mm_storeu_pd(y + k, _mm_div_pd(_mm_loadu_pd(x + k), dd));
#endif
  for (; k < n; ++k) y[k] = x[k] / d;
}

// y[k] += a * x[k] for k < n, two entries a step where the vector unit has them.
inline void add_scaled(double* y, double a, const double* x, std::size_t n) {
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128d aa = _mm_set1_pd(a);
  for (; k + 2 <= n; k += 2)
    _mm_storeu_pd(y + k, _mm_add_pd(_mm_loadu_pd(y + k), _mm_mul_pd(aa, _mm_loadu_pd(x + k))));
#endif
  for (; k < n; ++k) y[k] += a * x[k];
}

// y[k] = a[k] * b[k] for k < n, two entries a step where the vector unit has them.
inline void multiply_into(double* y, const double* a, const double* b, std::size_t n) {
  std::size_t k = 0;
#if defined(__SSE2__)
  for (; k + 2 <= n; k += 2) _mm_storeu_pd(y + k, _mm_mul_pd(_mm_loadu_pd(a + k), _mm_loadu_pd(b + k)));
#endif
  for (; k < n; ++k) y[k] = a[k] * b[k];
}

// y[k] = e * a[k] - b[k] for k < n, the same way.
inline void scaled_difference(double* y, double e, const double* a, const double* b, std::size_t n) {
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128d ee = _mm_set1_pd(e);
  for (; k + 2 <= n; k += 2)
    _mm_storeu_pd(y + k, _mm_sub_pd(_mm_mul_pd(ee, _mm_loadu_pd(a + k)), _mm_loadu_pd(b + k)));
#endif
  for (; k < n; ++k) y[k] = e * a[k] - b[k];
}

struct Scratch {
  std::vector<double> scores, g0, g1, rx, dx, w, z, rz, tmp, logs;
  ReNewtonSystem sys;

  // Only z is read before the solve writes it (the multipliers start at zero); every other
  // vector is written whole before it is read, so it is sized and left as it was.
  void reset(std::size_t n) {
    const std::size_t nn = n * n;
    for (std::vector<double>* v : {&scores, &g0, &g1, &rx, &dx, &w, &logs}) v->resize(nn);
    z.assign(2 * n, 0.0);
    rz.resize(2 * n);
    tmp.resize(2 * n - 1);
    sys.w.resize(n * (2 * n + 1));
    sys.dinv.resize(nn);
    sys.grad_re.resize(nn);
    sys.alphsize = n;
    sys.constrain_rel_entropy = true;
  }
};

}  // namespace

ReNewtonSystem ReNewtonSystem::create(std::size_t n) {
  ReNewtonSystem s;
  s.w.assign(n * (2 * n + 1), 0.0);
  s.dinv.assign(n * n, 0.0);
  s.grad_re.assign(n * n, 0.0);
  s.alphsize = n;
  return s;
}

void multiply_by_a_plain(double beta, std::span<double> y, std::size_t n, double alpha, std::span<const double> x) {
  scale_by_beta(y.first(2 * n - 1), beta);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const double v = alpha * x[i * n + j];
      y[j] += v;
      if (i >= 1) y[n + i - 1] += v;
    }
}

// The column sums and the row sums in two passes, the columns two a step and the rows two at a
// time in the two lanes: each entry of y takes its additions in the plain order, but no chain
// waits on another.
void multiply_by_a(double beta, std::span<double> y, std::size_t n, double alpha, std::span<const double> x) {
  scale_by_beta(y.first(2 * n - 1), beta);
  double* const cols = y.data();
  for (std::size_t i = 0; i < n; ++i) add_scaled(cols, alpha, x.data() + i * n, n);
  std::size_t i = 1;
#if defined(__SSE2__)
  const __m128d aa = _mm_set1_pd(alpha);
  for (; i + 2 <= n; i += 2) {
    const double* const r0 = x.data() + i * n;
    const double* const r1 = r0 + n;
    __m128d sum = _mm_loadu_pd(y.data() + n + i - 1);
    for (std::size_t j = 0; j < n; ++j) sum = _mm_add_pd(sum, _mm_mul_pd(aa, _mm_set_pd(r1[j], r0[j])));
    _mm_storeu_pd(y.data() + n + i - 1, sum);
  }
#endif
  for (; i < n; ++i) {
    const double* const row = x.data() + i * n;
    double sum = y[n + i - 1];
    for (std::size_t j = 0; j < n; ++j) sum += alpha * row[j];
    y[n + i - 1] = sum;
  }
}

void multiply_by_atranspose_plain(double beta, std::span<double> y, std::size_t n, double alpha,
                                  std::span<const double> x) {
  scale_by_beta(y.first(n * n), beta);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      double v = alpha * x[j];
      if (i >= 1) v += alpha * x[n + i - 1];
      y[i * n + j] += v;
    }
}

// Two entries of a row a step; each entry's value is the plain loop's.
void multiply_by_atranspose(double beta, std::span<double> y, std::size_t n, double alpha, std::span<const double> x) {
  scale_by_beta(y.first(n * n), beta);
  add_scaled(y.data(), alpha, x.data(), n);
  for (std::size_t i = 1; i < n; ++i) {
    double* const row = y.data() + i * n;
    const double r = alpha * x[n + i - 1];
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128d aa = _mm_set1_pd(alpha), rr = _mm_set1_pd(r);
    for (; j + 2 <= n; j += 2) {
      const __m128d v = _mm_add_pd(_mm_mul_pd(aa, _mm_loadu_pd(x.data() + j)), rr);
      _mm_storeu_pd(row + j, _mm_add_pd(_mm_loadu_pd(row + j), v));
    }
#endif
    for (; j < n; ++j) row[j] += alpha * x[j] + r;
  }
}

void scaled_symmetric_product_a_plain(std::span<double> w, std::span<const double> d, std::size_t n) {
  for (std::size_t a = 0; a < 2 * n - 1; ++a)
    for (std::size_t b = 0; b <= a; ++b) w[tri(a, b)] = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const double dd = d[i * n + j];
      w[tri(j, j)] += dd;
      if (i >= 1) {
        w[tri(n + i - 1, j)] += dd;
        w[tri(n + i - 1, n + i - 1)] += dd;
      }
    }
}

// The same sums gathered by kind: the first n diagonal entries are the column sums of d (taken
// two columns a step), the entries left of them in row n + i - 1 are d's row i, and that row's
// diagonal entry is the row's sum. Each entry takes its additions from zero in the plain order.
void scaled_symmetric_product_a(std::span<double> w, std::span<const double> d, std::size_t n) {
  if (n == 0) return;
  thread_local std::vector<double> sums;
  sums.assign(n, 0.0);
  double* const W = w.data();
  for (std::size_t i = 0; i < n; ++i) add_scaled(sums.data(), 1.0, d.data() + i * n, n);
  // Each row written once, its entries that take no addition as zeros.
  for (std::size_t j = 0; j < n; ++j) {
    double* const out = W + tri(j, 0);
    for (std::size_t b = 0; b < j; ++b) out[b] = 0.0;
    out[j] = sums[j];
  }
  for (std::size_t i = 1; i < n; ++i) {
    const double* const row = d.data() + i * n;
    double* const out = W + tri(n + i - 1, 0);
    double diag = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      out[j] = 0.0 + row[j];
      diag += row[j];
    }
    for (std::size_t b = n; b < n + i - 1; ++b) out[b] = 0.0;
    out[n + i - 1] = diag;
  }
}

void solve_ltriang_pos_def_plain(std::span<double> x, std::size_t m, std::span<const double> l) {
  for (std::size_t a = 0; a < m; ++a) {
    double s = x[a];
    for (std::size_t b = 0; b < a; ++b) s -= l[tri(a, b)] * x[b];
    x[a] = s / l[tri(a, a)];
  }
  for (std::size_t a = m; a-- > 0;) {
    x[a] /= l[tri(a, a)];
    for (std::size_t b = 0; b < a; ++b) x[b] -= l[tri(a, b)] * x[a];
  }
}

// The forward solve four rows at a time: rows a to a + 3 take their subtractions of the
// entries left of column a as four independent chains, then finish among themselves, each
// entry in the plain order. The backward solve's subtractions are independent of each other.
void solve_ltriang_pos_def(std::span<double> x, std::size_t m, std::span<const double> l) {
  double* const v = x.data();
  const double* const L = l.data();
  std::size_t a = 0;
  for (; a + 4 <= m; a += 4) {
    const double* const r0 = L + tri(a, 0);
    const double* const r1 = L + tri(a + 1, 0);
    const double* const r2 = L + tri(a + 2, 0);
    const double* const r3 = L + tri(a + 3, 0);
    double s0 = v[a], s1 = v[a + 1], s2 = v[a + 2], s3 = v[a + 3];
    for (std::size_t b = 0; b < a; ++b) {
      const double xb = v[b];
      s0 -= r0[b] * xb;
      s1 -= r1[b] * xb;
      s2 -= r2[b] * xb;
      s3 -= r3[b] * xb;
    }
    v[a] = s0 / r0[a];
    s1 -= r1[a] * v[a];
    s2 -= r2[a] * v[a];
    s3 -= r3[a] * v[a];
    v[a + 1] = s1 / r1[a + 1];
    s2 -= r2[a + 1] * v[a + 1];
    s3 -= r3[a + 1] * v[a + 1];
    v[a + 2] = s2 / r2[a + 2];
    s3 -= r3[a + 2] * v[a + 2];
    v[a + 3] = s3 / r3[a + 3];
  }
  for (; a < m; ++a) {
    const double* const r = L + tri(a, 0);
    double s = v[a];
    for (std::size_t b = 0; b < a; ++b) s -= r[b] * v[b];
    v[a] = s / r[a];
  }
  for (std::size_t b = m; b-- > 0;) {
    const double* const r = L + tri(b, 0);
    v[b] /= r[b];
    subtract_scaled(v, v[b], r, b);
  }
}

void factor_ltriang_pos_def_plain(std::span<double> w, std::size_t m) {
  for (std::size_t a = 0; a < m; ++a) {
    for (std::size_t b = 0; b < a; ++b) {
      double s = w[tri(a, b)];
      for (std::size_t c = 0; c < b; ++c) s -= w[tri(b, c)] * w[tri(a, c)];
      w[tri(a, b)] = s / w[tri(b, b)];
    }
    double s = w[tri(a, a)];
    for (std::size_t c = 0; c < a; ++c) s -= w[tri(a, c)] * w[tri(a, c)];
    w[tri(a, a)] = std::sqrt(s);
  }
}

// Four columns at a time. The panel's diagonal block is factored first; then each row below it
// finds its four panel entries in turn from its own earlier ones; then the panel's products are
// taken off every entry right of the panel, the four of an entry one after the other. Entry
// (a, b) still receives its subtractions for c = 0, 1, ..., b - 1 in that order before its
// division or square root, as in the plain form, so every result is the plain one's bit for
// bit; but the entries right of a panel are independent of each other, where the plain form
// waits on one chain per entry, and each is loaded and stored once per four columns.
// The panel update in four lanes where the CPU has AVX2, two otherwise; each entry's
// subtractions are the same either way.
void factor_ltriang_pos_def(std::span<double> w, std::size_t m) {
  factor_ltriang_pos_def_lanes(w, m, detail::cpu_has_avx2());
}

void factor_ltriang_pos_def_lanes(std::span<double> w, std::size_t m, bool wide) {
  constexpr std::size_t kPanel = 4;
  thread_local std::vector<double> columns;
  columns.resize(kPanel * m);
  double* const W = w.data();
  double* const k0 = columns.data();
  double* const k1 = k0 + m;
  double* const k2 = k1 + m;
  double* const k3 = k2 + m;
  for (std::size_t c0 = 0; c0 < m; c0 += kPanel) {
    const std::size_t end = std::min(c0 + kPanel, m);
    // The diagonal block, row by row over the panel's columns.
    for (std::size_t r = c0; r < end; ++r) {
      double* const rr = W + tri(r, 0);
      for (std::size_t b = c0; b < r; ++b) {
        const double* const rb = W + tri(b, 0);
        double s = rr[b];
        for (std::size_t c = c0; c < b; ++c) s -= rb[c] * rr[c];
        rr[b] = s / rb[b];
      }
      double s = rr[r];
      for (std::size_t c = c0; c < r; ++c) s -= rr[c] * rr[c];
      rr[r] = std::sqrt(s);
    }
    if (end - c0 < kPanel) {
      // A last panel narrower than four holds every row left.
      break;
    }
    const double* const d0 = W + tri(c0, 0);
    const double* const d1 = W + tri(c0 + 1, 0);
    const double* const d2 = W + tri(c0 + 2, 0);
    const double* const d3 = W + tri(c0 + 3, 0);
    for (std::size_t a = end; a < m; ++a) {
      double* const e = W + tri(a, c0);
      const double e0 = e[0] / d0[c0];
      const double e1 = (e[1] - d1[c0] * e0) / d1[c0 + 1];
      double s2 = e[2] - d2[c0] * e0;
      s2 -= d2[c0 + 1] * e1;
      const double e2 = s2 / d2[c0 + 2];
      double s3 = e[3] - d3[c0] * e0;
      s3 -= d3[c0 + 1] * e1;
      s3 -= d3[c0 + 2] * e2;
      const double e3 = s3 / d3[c0 + 3];
      e[0] = k0[a] = e0;
      e[1] = k1[a] = e1;
      e[2] = k2[a] = e2;
      e[3] = k3[a] = e3;
    }
    if (wide) {
      detail::take_panel_products_avx2(W, k0, m, c0);
      continue;
    }
    for (std::size_t a = end; a < m; ++a) {
      double* const ra = W + tri(a, 0);
      const double f0 = ra[c0], f1 = ra[c0 + 1], f2 = ra[c0 + 2], f3 = ra[c0 + 3];
      std::size_t b = end;
#if defined(__SSE2__)
      const __m128d v0 = _mm_set1_pd(f0), v1 = _mm_set1_pd(f1), v2 = _mm_set1_pd(f2), v3 = _mm_set1_pd(f3);
      for (; b + 1 <= a; b += 2) {
        __m128d y = _mm_loadu_pd(ra + b);
        y = _mm_sub_pd(y, _mm_mul_pd(v0, _mm_loadu_pd(k0 + b)));
        y = _mm_sub_pd(y, _mm_mul_pd(v1, _mm_loadu_pd(k1 + b)));
        y = _mm_sub_pd(y, _mm_mul_pd(v2, _mm_loadu_pd(k2 + b)));
        y = _mm_sub_pd(y, _mm_mul_pd(v3, _mm_loadu_pd(k3 + b)));
        _mm_storeu_pd(ra + b, y);
      }
#endif
      for (; b <= a; ++b) {
        double y = ra[b];
        y -= f0 * k0[b];
        y -= f1 * k1[b];
        y -= f2 * k2[b];
        y -= f3 * k3[b];
        ra[b] = y;
      }
    }
  }
}

double step_bound_plain(std::span<const double> x, std::span<const double> dx, double max_step) {
  double alpha = max_step;
  for (std::size_t k = 0; k < x.size() && k < dx.size(); ++k) {
    if (dx[k] == 0.0) continue;
    const double t = -x[k] / dx[k];
    if (t >= 0.0 && t < alpha) alpha = t;
  }
  return alpha;
}

// Two entries a step, each lane keeping its own bound as the plain loop does. The lanes'
// bounds joined give the plain one's value; only its sign could differ, when both are zeros
// (the first zero met wins in the plain loop), and the plain loop then decides.
double step_bound(std::span<const double> x, std::span<const double> dx, double max_step) {
  const std::size_t n = std::min(x.size(), dx.size());
  std::size_t k = 0;
  double alpha = max_step;
#if defined(__SSE2__)
  if (n >= 2) {
    const __m128d zero = _mm_setzero_pd();
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128d bound = _mm_set1_pd(max_step);
    for (; k + 2 <= n; k += 2) {
      const __m128d d = _mm_loadu_pd(dx.data() + k);
      const __m128d t = _mm_div_pd(_mm_xor_pd(_mm_loadu_pd(x.data() + k), sign), d);
      const __m128d take =
          _mm_and_pd(_mm_and_pd(_mm_cmpneq_pd(d, zero), _mm_cmpge_pd(t, zero)), _mm_cmplt_pd(t, bound));
      bound = _mm_or_pd(_mm_and_pd(take, t), _mm_andnot_pd(take, bound));
    }
    alignas(16) double lanes[2];
    _mm_store_pd(lanes, bound);
    alpha = lanes[1] < lanes[0] ? lanes[1] : lanes[0];
    if (alpha == 0.0) return step_bound_plain(x, dx, max_step);
  }
#endif
  for (; k < n; ++k) {
    if (dx[k] == 0.0) continue;
    const double t = -x[k] / dx[k];
    if (t >= 0.0 && t < alpha) alpha = t;
  }
  return alpha;
}

void add_vectors(std::span<double> y, double alpha, std::span<const double> x) {
  add_scaled(y.data(), alpha, x.data(), std::min(y.size(), x.size()));
}

bool optimize_target_frequencies(std::span<double> x, std::size_t n, std::span<const double> q,
                                 std::span<const double> row_sums, std::span<const double> col_sums, bool constrained,
                                 double rel_entropy, double tolerance, std::int32_t max_iterations) {
  const std::size_t nn = n * n;
  const std::size_t m = constrained ? 2 * n : 2 * n - 1;
  std::copy(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(nn), x.begin());
  if (max_iterations < 0) return true;
  // One solve per adjusted query-subject pair: the work vectors are the thread's, kept from one
  // solve to the next (see Scratch::reset).
  thread_local Scratch scratch;
  scratch.reset(n);
  auto& [scores, g0, g1, rx, dx, w, z, rz, tmp, logs, sys] = scratch;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) scores[i * n + j] = std::log(q[i * n + j] / (row_sums[i] * col_sums[j]));
  sys.constrain_rel_entropy = constrained;
  std::int32_t its = 0;
  bool converged = false;
  for (;;) {
    // The logarithms in a loop of their own: across the library's call nothing else is live, and
    // the sums after it run without the spills and reloads the call forced on them.
    {
      const double* const xs = x.data();
      const double* const qs = q.data();
      double* const out = logs.data();
      for (std::size_t k = 0; k < nn; ++k) out[k] = std::log(xs[k] / qs[k]);
    }
    double f1 = 0.0;
    if (constrained) {
      for (std::size_t k = 0; k < nn; ++k) {
        const double lr = logs[k];
        g0[k] = lr + 1.0;
        g1[k] = lr + scores[k] + 1.0;
        f1 += x[k] * (lr + scores[k]);
      }
    } else {
      for (std::size_t k = 0; k < nn; ++k) g0[k] = logs[k] + 1.0;
    }
    const double eta = z[2 * n - 1];
    if (constrained) {
      scaled_difference(rx.data(), eta, g1.data(), g0.data(), nn);
    } else {
      for (std::size_t k = 0; k < nn; ++k) rx[k] = -g0[k];
    }
    multiply_by_atranspose(1.0, rx, n, 1.0, z);
    for (std::size_t j = 0; j < n; ++j) rz[j] = col_sums[j];
    for (std::size_t i = 1; i < n; ++i) rz[n + i - 1] = row_sums[i];
    multiply_by_a(1.0, rz, n, -1.0, x);
    if (constrained) rz[2 * n - 1] = rel_entropy - f1;
    // The residual's norm only decides whether the solve has converged or failed. Where the plain
    // sum of its squares is finite, it is within 1e-12 of the running-scale norm's square; where
    // it is clearly above the tolerance's square, so is that norm's, and the running-scale pass
    // (a chain through its scale) is not needed to decide.
    const double quick = sum_of_squares(rx) + sum_of_squares(std::span<const double>(rz).first(m));
    if (!(std::isfinite(quick) && quick > kClearlyAbove * tolerance * tolerance)) {
      const double nx = norm2(rx), nz = norm2(std::span<const double>(rz).first(m));
      const double rnorm = std::sqrt(nx * nx + nz * nz);
      if (rnorm <= tolerance) {
        converged = true;
        break;
      }
      if (std::isnan(rnorm)) break;
    }
    if (++its > max_iterations) break;

    // Factor A·diag(Dinv)·Aᵀ (bordered by the entropy row when constrained) as L·Lᵀ.
    if (constrained) {
      divide_into(sys.dinv.data(), x.data(), 1.0 - eta, nn);
    } else {
      std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(nn), sys.dinv.begin());
    }
    scaled_symmetric_product_a(sys.w, sys.dinv, n);
    // The corner of the bordered matrix and the Newton step's entropy term are two sums of
    // nn terms each, taken in one loop so that their chains of additions overlap; the right-hand
    // side does not depend on the factor, so it is made first.
    double corner = 0.0, s = 0.0;
    if (constrained) {
      std::copy(g1.begin(), g1.end(), sys.grad_re.begin());
      multiply_into(w.data(), sys.dinv.data(), g1.data(), nn);
      multiply_by_a(0.0, tmp, n, 1.0, w);
      for (std::size_t b = 0; b < 2 * n - 1; ++b) sys.w[tri(2 * n - 1, b)] = tmp[b];
      for (std::size_t k = 0; k < nn; ++k) {
        corner += sys.dinv[k] * g1[k] * g1[k];
        s += g1[k] * (rx[k] * sys.dinv[k]);
      }
      sys.w[tri(2 * n - 1, 2 * n - 1)] = corner;
    }
    multiply_into(w.data(), rx.data(), sys.dinv.data(), nn);
    multiply_by_a(1.0, rz, n, -1.0, w);
    if (constrained) rz[2 * n - 1] -= s;
    factor_ltriang_pos_def(sys.w, m);

    // Newton step.
    std::span<double> dz(rz.data(), m);
    solve_ltriang_pos_def(dz, m, sys.w);
    if (constrained) add_scaled(rx.data(), dz[2 * n - 1], g1.data(), nn);
    multiply_by_atranspose(1.0, rx, n, 1.0, dz);
    multiply_into(dx.data(), rx.data(), sys.dinv.data(), nn);
    const double alpha = 0.95 * step_bound(x.first(nn), dx, 1.0 / 0.95);
    add_vectors(x.first(nn), alpha, dx);
    add_vectors(std::span<double>(z).first(m), alpha, dz);
  }
  const bool ok = converged && its <= max_iterations && (!constrained || z[2 * n - 1] < 1.0);
  return !ok;
}

double target_freq_entropy(const RealMatrix& q) {
  double r[20] = {}, c[20] = {};
  for (std::size_t i = 0; i < 20 && i < q.size(); ++i)
    for (std::size_t j = 0; j < 20 && j < q[i].size(); ++j) {
      r[i] += q[i][j];
      c[j] += q[i][j];
    }
  double re = 0.0;
  for (std::size_t i = 0; i < 20 && i < q.size(); ++i)
    for (std::size_t j = 0; j < 20 && j < q[i].size(); ++j)
      if (q[i][j] > 0.0 && r[i] > 0.0 && c[j] > 0.0) re += q[i][j] * std::log(q[i][j] / r[i] / c[j]);
  return re;
}

NewContextEntropy entropy_old_freq_new_context(const RealMatrix& joint, std::span<const double> row20,
                                               std::span<const double> col20) {
  RealMatrix q(20, std::vector<double>(20, 0.0));
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20 && j < joint[i].size(); ++j) q[i][j] = joint[i][j];
  double r[20] = {}, c[20] = {};
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) {
      r[i] += q[i][j];
      c[j] += q[i][j];
    }
  RealMatrix s(20, std::vector<double>(20));
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) {
      const double ratio = (r[i] > 0.0 && c[j] > 0.0) ? q[i][j] / (r[i] * c[j]) : q[i][j];
      s[i][j] = ratio == 0.0 ? kCompoMinScore : std::log(ratio);
    }
  const auto [iters, lambda] = calc_lambda_full_precision(s, 20, row20, col20, 1e-7, 1e-5, 100);
  NewContextEntropy out;
  out.iterations = iters;
  out.lambda = lambda;
  if (iters < 100) {
    out.ok = true;
    out.rel_entropy = matrix_entropy(s, 20, row20, col20, lambda);
  }
  return out;
}

double matrix_entropy(const RealMatrix& scores, std::size_t n, std::span<const double> r, std::span<const double> c,
                      double lambda) {
  double re = 0.0;
  for (std::size_t i = 0; i < n && i < scores.size(); ++i) {
    const double ri = i < r.size() ? r[i] : 0.0;
    for (std::size_t j = 0; j < scores[i].size(); ++j) {
      const double cj = j < c.size() ? c[j] : 0.0;
      const double ls = lambda * scores[i][j];
      re += ri * cj * ls * std::exp(ls);
    }
  }
  return re;
}

}  // namespace orvan::search
