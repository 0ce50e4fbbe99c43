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

// Unrelated nucleotide sequences behind a 12-letter exact seed.
const Pair& chance_pair() {
  static const Pair p = [] {
    Pair q = make_pair(false, 2000, 0.0, 3);
    Pair r = make_pair(false, 2000, 0.0, 4);
    q.subject = r.query;
    for (int i = 0; i < 12; ++i) q.subject[static_cast<std::size_t>(i)] = q.query[static_cast<std::size_t>(i)];
    return q;
  }();
  return p;
}

void set_cells(benchmark::State& state, const Pair& p) {
  const double cells = static_cast<double>(p.query.size()) * static_cast<double>(p.subject.size());
  state.counters["GCUPS"] = benchmark::Counter(cells / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SwScalar32(benchmark::State& state) {
  const Pair& p = state.range(0) ? protein_pair() : nucleotide_pair();
  const ScoreMatrix mx = state.range(0) ? blosum62() : nucleotide_matrix(2, -3);
  for (auto _ : state)
    benchmark::DoNotOptimize(striped_sw_score(p.query, p.subject, mx, state.range(0) ? 11 : 5, state.range(0) ? 1 : 2));
  set_cells(state, p);
}

void BM_SwPortable16(benchmark::State& state) {
  const Pair& p = state.range(0) ? protein_pair() : nucleotide_pair();
  const ScoreMatrix mx = state.range(0) ? blosum62() : nucleotide_matrix(2, -3);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        detail::sw16_portable(p.query, p.subject, mx, state.range(0) ? 11 : 5, state.range(0) ? 1 : 2));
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
    benchmark::DoNotOptimize(
        detail::sw16_avx2(p.query, p.subject, mx, state.range(0) ? 11 : 5, state.range(0) ? 1 : 2));
  set_cells(state, p);
}

// The X-drop extension from the start of the pair; its work is the live band, but the rate
// is reported over the full rectangle so that it compares with the local kernels. Arguments:
// protein or not, then the kernel (1 the lanes of the default kernel, 0 its one-cell twin).
// The chance pair is what a screening run extends most: a seed between unrelated sequences,
// extended until the X-drop ends it (rate over the cells of the live band).
template <bool Chance>
void BM_SemiGapped(benchmark::State& state) {
  const bool protein = state.range(0) != 0;
  const Pair& p = Chance ? chance_pair() : protein ? protein_pair() : nucleotide_pair();
  const ScoreMatrix mx = protein ? blosum62() : nucleotide_matrix(2, -3);
  GapAlignContext ctx = GapAlignContext::create(1000, protein ? 38 : Chance ? 22 : 30);
  std::vector<std::uint8_t> a(p.query), b(p.subject);
  a.insert(a.begin(), 0);
  b.insert(b.begin(), 0);
  const int m = static_cast<int>(p.query.size()), n = static_cast<int>(p.subject.size());
  const int open = protein ? 11 : 5, extend = protein ? 1 : 2;
  auto kernel = state.range(1) ? lsearch_semi_gapped_align : lsearch_semi_gapped_align_scalar;
  for (auto _ : state) benchmark::DoNotOptimize(kernel(a, m, b, n, mx, open, extend, ctx, false));
  if (Chance) {
    state.counters["runs/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  } else {
    set_cells(state, p);
  }
}

BENCHMARK(BM_SwScalar32)->Arg(1)->Arg(0)->ArgName("protein");
BENCHMARK(BM_SwPortable16)->Arg(1)->Arg(0)->ArgName("protein");
BENCHMARK(BM_SwAvx2)->Arg(1)->Arg(0)->ArgName("protein");
BENCHMARK(BM_SemiGapped<false>)->ArgsProduct({{1, 0}, {1, 0}})->ArgNames({"protein", "lanes"});
BENCHMARK(BM_SemiGapped<true>)->ArgsProduct({{0}, {1, 0}})->ArgNames({"protein", "lanes"});

}  // namespace
