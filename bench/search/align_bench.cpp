// Alignment kernels: cells per second (reported as GCUPS) of the local-alignment kernels
// (32-bit, 16-bit portable, 16-bit AVX2) and of the semi-gapped X-drop extension, on
// protein and nucleotide pairs of typical gene lengths.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "orvan/search/align/context.hpp"
#include "orvan/search/align/semi_gapped.hpp"
#include "orvan/search/align/striped_sw.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace {

using namespace orvan::search;

struct Pair {
  std::vector<std::uint8_t> query, subject;
};

// A random sequence and a homologue of it (substitutions and a few indels).
Pair make_pair(bool protein, std::size_t len, double identity, unsigned seed) {
  std::mt19937 rng(seed);
  auto letter = [&] { return static_cast<std::uint8_t>(protein ? 1 + rng() % 22 : rng() % 4); };
  Pair p;
  p.query.resize(len);
  for (auto& c : p.query) c = letter();
  std::uniform_real_distribution<double> u(0, 1);
  for (std::uint8_t c : p.query) {
    const double r = u(rng);
    if (r < 0.01) continue;
    if (r < 0.02) p.subject.push_back(letter());
    p.subject.push_back(u(rng) < identity ? c : letter());
  }
  return p;
}

const Pair& protein_pair() {
  static const Pair p = make_pair(true, 350, 0.7, 1);
  return p;
}
const Pair& nucleotide_pair() {
  static const Pair p = make_pair(false, 1200, 0.9, 2);
  return p;
}

void set_cells(benchmark::State& state, const Pair& p) {
  const double cells = static_cast<double>(p.query.size()) * static_cast<double>(p.subject.size());
  state.counters["GCUPS"] = benchmark::Counter(cells / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SwScalar32(benchmark::State& state) {
  const Pair& p = state.range(0) ? protein_pair() : nucleotide_pair();
  const ScoreMatrix mx = state.range(0) ? blosum62() : nucleotide_matrix(2, -3);
  for (auto _ : state) benchmark::DoNotOptimize(striped_sw_score(p.query, p.subject, mx, state.range(0) ? 11 : 5, state.range(0) ? 1 : 2));
  set_cells(state, p);
}

void BM_SwPortable16(benchmark::State& state) {
  const Pair& p = state.range(0) ? protein_pair() : nucleotide_pair();
  const ScoreMatrix mx = state.range(0) ? blosum62() : nucleotide_matrix(2, -3);
  for (auto _ : state)
    benchmark::DoNotOptimize(detail::sw16_portable(p.query, p.subject, mx, state.range(0) ? 11 : 5, state.range(0) ? 1 : 2));
  set_cells(state, p);
}

void BM_SwAvx2(benchmark::State& state) {
  if (!detail::cpu_has_avx2()) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  const Pair& p = state.range(0) ? protein_pair() : nucleotide_pair();
  const ScoreMatrix mx = state.range(0) ? blosum62() : nucleotide_matrix(2, -3);
  for (auto _ : state)
    benchmark::DoNotOptimize(detail::sw16_avx2(p.query, p.subject, mx, state.range(0) ? 11 : 5, state.range(0) ? 1 : 2));
  set_cells(state, p);
}

// The X-drop extension from the start of the pair; its work is the live band, but the rate
// is reported over the full rectangle so that it compares with the local kernels.
void BM_SemiGapped(benchmark::State& state) {
  const Pair& p = state.range(0) ? protein_pair() : nucleotide_pair();
  const ScoreMatrix mx = state.range(0) ? blosum62() : nucleotide_matrix(2, -3);
  GapAlignContext ctx = GapAlignContext::create(1000, state.range(0) ? 38 : 30);
  std::vector<std::uint8_t> a(p.query), b(p.subject);
  a.insert(a.begin(), 0);
  b.insert(b.begin(), 0);
  const int m = static_cast<int>(p.query.size()), n = static_cast<int>(p.subject.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(lsearch_semi_gapped_align(a, m, b, n, mx, state.range(0) ? 11 : 5, state.range(0) ? 1 : 2, ctx, false));
  set_cells(state, p);
}

BENCHMARK(BM_SwScalar32)->Arg(1)->Arg(0)->ArgName("protein");
BENCHMARK(BM_SwPortable16)->Arg(1)->Arg(0)->ArgName("protein");
BENCHMARK(BM_SwAvx2)->Arg(1)->Arg(0)->ArgName("protein");
BENCHMARK(BM_SemiGapped)->Arg(1)->Arg(0)->ArgName("protein");

}  // namespace

