// Cells per second of the traceback kernels, the anchored score-only kernel and the whole-matrix
// score-only batches, on random proteins and copies mutated to about 60 % identity.
#include <benchmark/benchmark.h>

#include <random>

#include "orvan/protscan/anchored.hpp"
#include "orvan/protscan/dp.hpp"

namespace {

using namespace orvan::protscan;

// Compares alignment kernels on reproducible protein pairs of equal length that differ by
// substitutions alone, so the true alignment follows the main diagonal and the middle of both
// sequences serves as the anchor. The three traceback benchmarks divide a nominal band area by
// time, the anchored score-only one uses the cell count its kernel returns, and the batch one
// counts whole matrices. Inputs, and the buffers passed in by the caller, are set up before the
// timed loops.
struct Pair {
  std::vector<std::int8_t> q, t;
};

// The query is drawn in full before the copy, so with the fixed seed a longer pair's query begins
// with the shorter one's. A redrawn residue matches by chance one time in 20, so the expected
// identity is 0.6 + 0.4 / 20 = 0.62.
Pair make_pair(std::size_t n) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> aa(0, 19);
  std::uniform_real_distribution<double> u(0, 1);
  Pair p;
  for (std::size_t i = 0; i < n; ++i) p.q.push_back(static_cast<std::int8_t>(aa(rng)));
  for (const std::int8_t c : p.q) p.t.push_back(u(rng) < 0.4 ? static_cast<std::int8_t>(aa(rng)) : c);
  return p;
}

void BM_BandedDefault(benchmark::State& state) {
  const Pair p = make_pair(static_cast<std::size_t>(state.range(0)));
  const auto m = ScoreMatrix::default_blosum62();
  BandedSwBuffers buffers;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        banded_sw_traceback_with_buffers(p.q, p.t, m, p.q.size() / 2, p.t.size() / 2, 32, buffers));
  // The band is taken as 32 diagonals on each side of the anchor's plus that one, 65 in all: 300
  // residues count as 19,500 cells, including those of the band that fall outside the matrix at
  // its corners.
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(p.q.size() * 65 * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BandedTraced(benchmark::State& state) {
  const Pair p = make_pair(static_cast<std::size_t>(state.range(0)));
  const auto m = ScoreMatrix::default_blosum62();
  TraceMaskBuffer trace;
  for (auto _ : state)
    benchmark::DoNotOptimize(banded_sw_traceback_traced(p.q, p.t, m, p.q.size() / 2, p.t.size() / 2, 32, trace));
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(p.q.size() * 65 * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AnchoredDropOff(benchmark::State& state) {
  const Pair p = make_pair(static_cast<std::size_t>(state.range(0)));
  const auto m = ScoreMatrix::default_blosum62();
  for (auto _ : state)
    benchmark::DoNotOptimize(anchored_sw_traceback(p.q, p.t, m, p.q.size() / 2, p.t.size() / 2, 32, 52));
  // This is the same nominal area as for the banded kernels, not a count of the cells visited, so
  // the rates compare time per alignment.
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(p.q.size() * 65 * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AnchoredScoreOnly(benchmark::State& state) {
  const Pair p = make_pair(static_cast<std::size_t>(state.range(0)));
  const auto m = ScoreMatrix::default_blosum62();
  std::vector<AnchoredTarget> targets(16, AnchoredTarget{p.t, -16, 17, 0, static_cast<std::int32_t>(p.q.size())});
  std::uint64_t cells = 0;
  // The sum already covers all iterations, so the counter below must not multiply by them again.
  for (auto _ : state) cells += smith_waterman_anchored_batch(targets, p.q, m).first;
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
}

// One query against a batch of targets of its length (lengths 0.9 to 1.1 times, as the
// search's batches by length give), the 8-bit pass of 32 lanes or fewer.
void BM_ScoreOnlyBatch(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0)), lanes = static_cast<std::size_t>(state.range(1));
  const Pair p = make_pair(n);
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> aa(0, 19);
  std::vector<std::vector<std::int8_t>> owned;
  for (std::size_t k = 0; k < lanes; ++k) {
    // The extra tenth leaves enough residues for the longest target. Each lane starts from the
    // same copy, related to p.q because both queries share their first n residues.
    std::vector<std::int8_t> t = make_pair(n + n / 10).t;
    // For n = 300 and 32 lanes the lengths run from 270 to 270 + 60 * 31 / 32 = 328, within the
    // 330 available, so this only shortens. Multiplying by k before dividing by lanes matters: k /
    // lanes alone would be 0.
    t.resize(n - n / 10 + (n / 5) * k / lanes);
    // Redrawing every third residue lowers the expected identity from 0.62 to about 0.43, and the
    // generator runs on across lanes, so their replacements differ.
    for (std::size_t i = k; i < t.size(); i += 3) t[i] = static_cast<std::int8_t>(aa(rng));  // below saturation
    owned.push_back(std::move(t));
  }
  std::vector<Residues> views(owned.begin(), owned.end());
  std::size_t cells = 0;
  for (const auto& t : owned) cells += t.size() * n;
  const auto m = ScoreMatrix::default_blosum62();
  for (auto _ : state) benchmark::DoNotOptimize(swipe_simd_batch32(p.q, views, m));
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(cells * state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_BandedDefault)->Arg(300)->Arg(1000);
BENCHMARK(BM_BandedTraced)->Arg(300)->Arg(1000);
BENCHMARK(BM_AnchoredDropOff)->Arg(300)->Arg(1000);
BENCHMARK(BM_AnchoredScoreOnly)->Arg(300);
BENCHMARK(BM_ScoreOnlyBatch)->Args({300, 32})->Args({300, 12})->Args({1000, 32});

}  // namespace
