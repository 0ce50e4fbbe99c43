// Edge k-mer index over a graph of random edges (1,000 edges of 1 to 9 kb, both strands, about
// 10 Mb of edge text), K = 55, on 3 threads: the build of the packed canonical form against the
// two-strand map, the canonical form with the filter the gap closers use, and the query rate of
// each. Counters: fenetres_per_s (windows indexed per second of wall time), requetes_per_s
// (lookups per second).
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cstdlib>
#include <random>
#include <string>

#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"

namespace cg = orvan::graphasm::core_graph;
namespace pi = orvan::graphasm::paired_info;

namespace {
constexpr std::uint64_t K = 55;

struct Banc {
  cg::ObservableGraph<cg::TM> g{cg::TM{K}};
  std::vector<cg::EdgeId> aretes;
  std::vector<std::string> requetes;
  std::uint64_t fenetres = 0;
  Banc() {
    std::mt19937_64 r(55);
    for (int i = 0; i < 1000; ++i) {
      std::string s(1000 + r() % 8000, 'A');
      for (auto& c : s) c = "ACGT"[r() % 4];
      const auto a = g.add_vertex(0), b = g.add_vertex(0);
      const auto e = g.add_edge(a, b, cg::TE{orvan::graphasm::core_types::Sequence::depuis_texte(s), 0, 0});
      aretes.push_back(e);
      aretes.push_back(g.core().conjugate_edge(e));
      fenetres += 2 * (s.size() - K);
      for (int q = 0; q < 50; ++q) requetes.push_back(s.substr(r() % (s.size() - K), K + 1));
    }
  }
};
const Banc& banc() {
  static const Banc b;
  return b;
}

void BM_EdgeIndexBuild(benchmark::State& state) {
  const Banc& b = banc();
  tbb::global_control fils(tbb::global_control::max_allowed_parallelism, 3);
  if (state.range(0) != 0) ::setenv("GASM_EDGE_INDEX", "deux_brins", 1);
  for (auto _ : state) benchmark::DoNotOptimize(pi::EdgeIndex::from_edges(b.g.core(), K, b.aretes).len());
  ::unsetenv("GASM_EDGE_INDEX");
  state.counters["fenetres_per_s"] =
      benchmark::Counter(static_cast<double>(b.fenetres * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EdgeIndexBuild)->ArgName("deux_brins")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The canonical form with the filter the gap closers ask for, filled by the build; du_graphe:1
// reads the texts from the graph, as the gap closers do, instead of copying them.
void BM_EdgeIndexBuildFiltre(benchmark::State& state) {
  const Banc& b = banc();
  tbb::global_control fils(tbb::global_control::max_allowed_parallelism, 3);
  for (auto _ : state) {
    std::vector<cg::EdgeId> liste = b.aretes;
    benchmark::DoNotOptimize(
        pi::EdgeIndex::construire(b.g.core(), K, std::move(liste), false, true, state.range(0) != 0).len());
  }
  state.counters["fenetres_per_s"] =
      benchmark::Counter(static_cast<double>(b.fenetres * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EdgeIndexBuildFiltre)->ArgName("du_graphe")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EdgeIndexQuery(benchmark::State& state) {
  const Banc& b = banc();
  if (state.range(0) != 0) ::setenv("GASM_EDGE_INDEX", "deux_brins", 1);
  const auto idx = pi::EdgeIndex::from_edges(b.g.core(), K, b.aretes);
  ::unsetenv("GASM_EDGE_INDEX");
  std::size_t trouvees = 0;
  for (auto _ : state)
    for (const auto& q : b.requetes) trouvees += idx.get(q).has_value();
  benchmark::DoNotOptimize(trouvees);
  state.counters["requetes_per_s"] =
      benchmark::Counter(static_cast<double>(b.requetes.size() * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EdgeIndexQuery)->ArgName("deux_brins")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
