#include "orvan/search/core/target_freq.hpp"

#include <algorithm>
#include <cmath>

namespace orvan::search {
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

void scale_by_beta(std::span<double> y, double beta) {
  if (beta == 0.0) {
    std::fill(y.begin(), y.end(), 0.0);
  } else if (beta != 1.0) {
    for (double& v : y) v *= beta;
  }
}

struct Scratch {
  std::vector<double> scores, g0, g1, rx, dx, w, z, rz, tmp;
  ReNewtonSystem sys;

  void reset(std::size_t n) {
    const std::size_t nn = n * n;
    for (std::vector<double>* v : {&scores, &g0, &g1, &rx, &dx, &w}) v->assign(nn, 0.0);
    z.assign(2 * n, 0.0);
    rz.assign(2 * n, 0.0);
    tmp.assign(2 * n - 1, 0.0);
    sys.w.assign(n * (2 * n + 1), 0.0);
    sys.dinv.assign(nn, 0.0);
    sys.grad_re.assign(nn, 0.0);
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

// The column sums and the row sums in two passes: each entry of y takes its additions in the
// plain order, but the column pass no longer waits on the row sum's chain in the same loop.
void multiply_by_a(double beta, std::span<double> y, std::size_t n, double alpha, std::span<const double> x) {
  scale_by_beta(y.first(2 * n - 1), beta);
  double* const cols = y.data();
  for (std::size_t i = 0; i < n; ++i) {
    const double* const row = x.data() + i * n;
    for (std::size_t j = 0; j < n; ++j) cols[j] += alpha * row[j];
  }
  for (std::size_t i = 1; i < n; ++i) {
    const double* const row = x.data() + i * n;
    double sum = y[n + i - 1];
    for (std::size_t j = 0; j < n; ++j) sum += alpha * row[j];
    y[n + i - 1] = sum;
  }
}

void multiply_by_atranspose(double beta, std::span<double> y, std::size_t n, double alpha, std::span<const double> x) {
  scale_by_beta(y.first(n * n), beta);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      double v = alpha * x[j];
      if (i >= 1) v += alpha * x[n + i - 1];
      y[i * n + j] += v;
    }
}

void scaled_symmetric_product_a(std::span<double> w, std::span<const double> d, std::size_t n) {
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

void solve_ltriang_pos_def(std::span<double> x, std::size_t m, std::span<const double> l) {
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

// Rows a and a + 1 depend on each other only through entry (a + 1, a): their entries left of
// column a are two independent chains of subtractions, run side by side so that the processor
// overlaps their latencies. Each entry takes its subtractions in the plain order, so every
// result is the plain factorisation's, bit for bit.
void factor_ltriang_pos_def(std::span<double> w, std::size_t m) {
  std::size_t a = 0;
  for (; a + 1 < m; a += 2) {
    double* const r0 = w.data() + tri(a, 0);
    double* const r1 = w.data() + tri(a + 1, 0);
    for (std::size_t b = 0; b < a; ++b) {
      const double* const rb = w.data() + tri(b, 0);
      double s0 = r0[b], s1 = r1[b];
      for (std::size_t c = 0; c < b; ++c) {
        s0 -= rb[c] * r0[c];
        s1 -= rb[c] * r1[c];
      }
      r0[b] = s0 / rb[b];
      r1[b] = s1 / rb[b];
    }
    double d0 = r0[a], s1 = r1[a];
    for (std::size_t c = 0; c < a; ++c) {
      d0 -= r0[c] * r0[c];
      s1 -= r0[c] * r1[c];
    }
    r0[a] = std::sqrt(d0);
    r1[a] = s1 / r0[a];
    double d1 = r1[a + 1];
    for (std::size_t c = 0; c <= a; ++c) d1 -= r1[c] * r1[c];
    r1[a + 1] = std::sqrt(d1);
  }
  if (a < m) {
    double* const r0 = w.data() + tri(a, 0);
    for (std::size_t b = 0; b < a; ++b) {
      const double* const rb = w.data() + tri(b, 0);
      double s = r0[b];
      for (std::size_t c = 0; c < b; ++c) s -= rb[c] * r0[c];
      r0[b] = s / rb[b];
    }
    double d = r0[a];
    for (std::size_t c = 0; c < a; ++c) d -= r0[c] * r0[c];
    r0[a] = std::sqrt(d);
  }
}

double step_bound(std::span<const double> x, std::span<const double> dx, double max_step) {
  double alpha = max_step;
  for (std::size_t k = 0; k < x.size() && k < dx.size(); ++k) {
    if (dx[k] == 0.0) continue;
    const double t = -x[k] / dx[k];
    if (t >= 0.0 && t < alpha) alpha = t;
  }
  return alpha;
}

void add_vectors(std::span<double> y, double alpha, std::span<const double> x) {
  for (std::size_t k = 0; k < y.size() && k < x.size(); ++k) y[k] += alpha * x[k];
}

bool optimize_target_frequencies(std::span<double> x, std::size_t n, std::span<const double> q,
                                 std::span<const double> row_sums, std::span<const double> col_sums, bool constrained,
                                 double rel_entropy, double tolerance, std::int32_t max_iterations) {
  const std::size_t nn = n * n;
  const std::size_t m = constrained ? 2 * n : 2 * n - 1;
  std::copy(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(nn), x.begin());
  if (max_iterations < 0) return true;
  // One solve per adjusted query-subject pair: the work vectors are the thread's, kept from one
  // solve to the next, and zeroed as fresh ones would be.
  thread_local Scratch scratch;
  scratch.reset(n);
  auto& [scores, g0, g1, rx, dx, w, z, rz, tmp, sys] = scratch;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) scores[i * n + j] = std::log(q[i * n + j] / (row_sums[i] * col_sums[j]));
  sys.constrain_rel_entropy = constrained;
  std::int32_t its = 0;
  bool converged = false;
  for (;;) {
    double f1 = 0.0;
    for (std::size_t k = 0; k < nn; ++k) {
      const double lr = std::log(x[k] / q[k]);
      g0[k] = lr + 1.0;
      if (constrained) {
        g1[k] = lr + scores[k] + 1.0;
        f1 += x[k] * (lr + scores[k]);
      }
    }
    const double eta = z[2 * n - 1];
    for (std::size_t k = 0; k < nn; ++k) rx[k] = constrained ? eta * g1[k] - g0[k] : -g0[k];
    multiply_by_atranspose(1.0, rx, n, 1.0, z);
    for (std::size_t j = 0; j < n; ++j) rz[j] = col_sums[j];
    for (std::size_t i = 1; i < n; ++i) rz[n + i - 1] = row_sums[i];
    multiply_by_a(1.0, rz, n, -1.0, x);
    if (constrained) rz[2 * n - 1] = rel_entropy - f1;
    const double nx = norm2(rx), nz = norm2(std::span<const double>(rz).first(m));
    const double rnorm = std::sqrt(nx * nx + nz * nz);
    if (rnorm <= tolerance) {
      converged = true;
      break;
    }
    if (std::isnan(rnorm)) break;
    if (++its > max_iterations) break;

    // Factor A·diag(Dinv)·Aᵀ (bordered by the entropy row when constrained) as L·Lᵀ.
    for (std::size_t k = 0; k < nn; ++k) sys.dinv[k] = constrained ? x[k] / (1.0 - eta) : x[k];
    scaled_symmetric_product_a(sys.w, sys.dinv, n);
    if (constrained) {
      std::copy(g1.begin(), g1.end(), sys.grad_re.begin());
      for (std::size_t k = 0; k < nn; ++k) w[k] = sys.dinv[k] * g1[k];
      multiply_by_a(0.0, tmp, n, 1.0, w);
      double corner = 0.0;
      for (std::size_t k = 0; k < nn; ++k) corner += sys.dinv[k] * g1[k] * g1[k];
      for (std::size_t b = 0; b < 2 * n - 1; ++b) sys.w[tri(2 * n - 1, b)] = tmp[b];
      sys.w[tri(2 * n - 1, 2 * n - 1)] = corner;
    }
    factor_ltriang_pos_def(sys.w, m);

    // Newton step.
    for (std::size_t k = 0; k < nn; ++k) w[k] = rx[k] * sys.dinv[k];
    multiply_by_a(1.0, rz, n, -1.0, w);
    if (constrained) {
      double s = 0.0;
      for (std::size_t k = 0; k < nn; ++k) s += g1[k] * w[k];
      rz[2 * n - 1] -= s;
    }
    std::span<double> dz(rz.data(), m);
    solve_ltriang_pos_def(dz, m, sys.w);
    if (constrained)
      for (std::size_t k = 0; k < nn; ++k) rx[k] += g1[k] * dz[2 * n - 1];
    multiply_by_atranspose(1.0, rx, n, 1.0, dz);
    for (std::size_t k = 0; k < nn; ++k) dx[k] = rx[k] * sys.dinv[k];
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
