// The composition adjustment's solve: the 20 × 20 target-frequency optimisation as the adjusted
// subjects meet it, and its two kernels (the factor of the 40-row Newton matrix and the solve
// with it), each beside its plain reference form.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "orvan/search/core/composition.hpp"
#include "orvan/search/core/target_freq.hpp"

namespace {

using namespace orvan::search;

// A positive-definite packed matrix of m rows (A·Aᵀ + δ·I).
std::vector<double> positive_definite(std::size_t m) {
  std::mt19937_64 rng(40);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(m * m), w(m * (m + 1) / 2);
  for (double& v : a) v = u(rng);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      double s = i == j ? 1e-3 : 0.0;
      for (std::size_t k = 0; k < m; ++k) s += a[i * m + k] * a[j * m + k];
      w[i * (i + 1) / 2 + j] = s;
    }
  return w;
}

template <bool Plain>
void BM_FactorNewtonMatrix(benchmark::State& state) {
  const std::vector<double> start = positive_definite(40);
  std::vector<double> w;
  for (auto _ : state) {
    w = start;
    if (Plain) {
      factor_ltriang_pos_def_plain(w, 40);
    } else {
      factor_ltriang_pos_def(w, 40);
    }
    benchmark::DoNotOptimize(w.data());
  }
}

template <bool Plain>
void BM_SolveNewtonMatrix(benchmark::State& state) {
  std::vector<double> l = positive_definite(40);
  factor_ltriang_pos_def_plain(l, 40);
  std::vector<double> start(40);
  for (std::size_t i = 0; i < start.size(); ++i) start[i] = std::cos(static_cast<double>(i));
  std::vector<double> x;
  for (auto _ : state) {
    x = start;
    if (Plain) {
      solve_ltriang_pos_def_plain(x, 40, l);
    } else {
      solve_ltriang_pos_def(x, 40, l);
    }
    benchmark::DoNotOptimize(x.data());
  }
}

// BLOSUM62's joint table moved to skewed row and column compositions, with the relative
// entropy held at 0.44 as the adjusted matrices ask.
void BM_OptimizeTargetFrequencies(benchmark::State& state) {
  std::vector<double> q;
  for (const auto& r : BLOSUM62_JOINT_PROBS()) q.insert(q.end(), r.begin(), r.begin() + 20);
  std::vector<double> row(20), col(20);
  double rs = 0, cs = 0;
  for (std::size_t i = 0; i < 20; ++i) {
    row[i] = BLOSUM62_BG()[i] * (1.0 + 0.6 * std::cos(static_cast<double>(i)));
    col[i] = BLOSUM62_BG()[i] * (1.0 + 0.4 * std::sin(2.3 * static_cast<double>(i)));
    rs += row[i];
    cs += col[i];
  }
  for (std::size_t i = 0; i < 20; ++i) {
    row[i] /= rs;
    col[i] /= cs;
  }
  std::vector<double> x(400);
  for (auto _ : state) {
    benchmark::DoNotOptimize(optimize_target_frequencies(x, 20, q, row, col, true, 0.44, 1e-8, 2000));
    benchmark::DoNotOptimize(x.data());
  }
}

}  // namespace

BENCHMARK(BM_FactorNewtonMatrix<true>);
BENCHMARK(BM_FactorNewtonMatrix<false>);
BENCHMARK(BM_SolveNewtonMatrix<true>);
BENCHMARK(BM_SolveNewtonMatrix<false>);
BENCHMARK(BM_OptimizeTargetFrequencies);
