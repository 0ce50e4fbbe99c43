// Bulge removal on a graph of independent bubbles (each: a weak edge of 10 to 40 (k+1)-mers
// beside a well-covered two-edge path of the same length), K = 55: the sequential road (heap of
// candidates, one search at a time) against the batched road whose large batches are searched in
// parallel (3 threads). Every bubble is folded in both. The graph is rebuilt outside the timed
// region. Counter: bulles_per_s (bubbles folded per second of wall time).
// BM_BullesGestionnaires: the batched road on a graph that carries the handlers of a run's
// simplification (both coverages, the k-mer mapper, the tip queue started), as the folds of a
// run tell them all; 200,000 bubbles so that the records do not all stay in the caches. The
// figure for the editing thread is the CPU column (the k-mer mapper's thread runs beside it).
// With creuses=1 the graph's record tables are left as the stages before the first bulge round
// leave them at K=55: a third of the edge slots and a quarter of the vertex slots hold a record
// (isolated edges and vertices made among the bubbles, then deleted), so that a round beside the
// k-mer mapper's growing map turns them paged before its first fold.
// BM_Pointes: tip removal of a cycle (the persistent queue filled from the graph, then popped and
// each tip deleted and its vertex compressed on the calling thread) on a graph of independent
// forks: a well-covered path of two edges with a weak tip of 10 to 40 (k+1)-mers leaving its
// middle vertex; the graph carries both coverages and the bulge queue, as in a run. Every tip is
// deleted. Counter: pointes_per_s (tips deleted per second of wall time).
// BM_BullesInteragissantes: every bubble has a second weak edge beside the first, whose result
// shares the path: a lot glues the first ones and hands the second ones to its local set, searched
// and glued one by one on the calling thread (1 and 3 threads: only the lots' searches share out).
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "orvan/graphasm/core_graph/coverage_index.hpp"
#include "orvan/graphasm/paired_info/kmer_mapper.hpp"
#include "orvan/graphasm/simplification/bulge_remover.hpp"
#include "orvan/graphasm/simplification/simplification_pipeline.hpp"

namespace gs = orvan::graphasm::simplification;
namespace cg = orvan::graphasm::core_graph;

namespace {
constexpr std::uint64_t K = 55;

std::unique_ptr<gs::Graphe> bulles(int n, bool gestionnaires = false, bool doubles = false, bool creuses = false) {
  auto g = std::make_unique<gs::Graphe>(cg::TM{K});
  g->add_action_handler(std::make_unique<cg::CoverageIndex>(g->core_mut()));
  if (gestionnaires) {
    g->add_action_handler(std::make_unique<cg::FlankingCoverage>(g->core_mut(), 55));
    g->add_action_handler(std::make_unique<orvan::graphasm::paired_info::KmerMapper>(g->core(), K + 1));
  }
  std::mt19937_64 r(38);
  const auto arete = [&](gs::VertexId a, gs::VertexId b, std::uint64_t l, std::uint32_t cov) {
    std::string s(K + l, 'A');
    for (auto& c : s) c = "ACGT"[r() % 4];
    g->add_edge(a, b, cg::TE{orvan::graphasm::core_types::Sequence::depuis_texte(s), cov, 0});
  };
  const auto texte = [&](gs::VertexId a, gs::VertexId b, std::string s, std::uint32_t cov) {
    g->add_edge(a, b, cg::TE{orvan::graphasm::core_types::Sequence::depuis_texte(s), cov, 0});
  };
  std::vector<gs::EdgeId> a_effacer;
  std::vector<gs::VertexId> sommets_a_effacer;
  for (int i = 0; i < n; ++i) {
    if (creuses) {
      const auto u = g->add_vertex(0), w = g->add_vertex(0);
      for (int j = 0; j < 10; ++j) {
        std::string s(K + 20, 'A');
        for (auto& c : s) c = "ACGT"[r() % 4];
        a_effacer.push_back(g->add_edge(u, w, cg::TE{orvan::graphasm::core_types::Sequence::depuis_texte(s), 5, 0}));
      }
      sommets_a_effacer.push_back(u);
      sommets_a_effacer.push_back(w);
      for (int j = 0; j < 10; ++j) sommets_a_effacer.push_back(g->add_vertex(0));
    }
    const auto avant = g->add_vertex(0), s = g->add_vertex(0), m = g->add_vertex(0), t = g->add_vertex(0),
               apres = g->add_vertex(0);
    const std::uint64_t l = 10 + r() % 31, l1 = l / 2;
    arete(avant, s, 200, 6000);
    if (gestionnaires) {
      // A bubble as sequencing errors make them: the weak edge is the path's text with one base
      // changed, so the k-mer mapper's work per fold is that of a run.
      std::string chemin(K + l, 'A');
      for (auto& c : chemin) c = "ACGT"[r() % 4];
      std::string faible = chemin;
      faible[(K + l) / 2] = faible[(K + l) / 2] == 'A' ? 'C' : 'A';
      texte(s, t, faible, static_cast<std::uint32_t>(2 * l));
      texte(s, m, chemin.substr(0, K + l1), static_cast<std::uint32_t>(30 * l1));
      texte(m, t, chemin.substr(l1), static_cast<std::uint32_t>(30 * (l - l1)));
    } else {
      if (doubles) {
        // The two weak edges of a bubble just apart in the queue (their lot is the same), the
        // bubbles spread over a hundred levels.
        const auto c = static_cast<std::uint32_t>(200 + i % 100);
        arete(s, t, l, c * static_cast<std::uint32_t>(l));
        arete(s, t, l + 1, c * static_cast<std::uint32_t>(l + 1) + 1);
        arete(s, m, l1, static_cast<std::uint32_t>(3000 * l1));
        arete(m, t, l - l1, static_cast<std::uint32_t>(3000 * (l - l1)));
      } else {
        arete(s, t, l, static_cast<std::uint32_t>(2 * l));
        arete(s, m, l1, static_cast<std::uint32_t>(30 * l1));
        arete(m, t, l - l1, static_cast<std::uint32_t>(30 * (l - l1)));
      }
    }
    arete(t, apres, 200, 6000);
  }
  for (gs::EdgeId e : a_effacer) g->delete_edge(e);
  for (gs::VertexId v : sommets_a_effacer) g->delete_vertex(v);
  return g;
}

// One bulge removal round a pass over graphs from `bulles(n, ...)`, the graph's making untimed.
void tours_de_bulles(benchmark::State& state, std::size_t fils, int n, bool parallele, bool interagissantes) {
  tbb::global_control limite(tbb::global_control::max_allowed_parallelism, fils);
  std::size_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto g = interagissantes ? bulles(n, false, true) : bulles(n);
    auto file = parallele ? gs::SimplificationPipeline::file_bulles(*g, 200) : nullptr;
    state.ResumeTiming();
    total += gs::SimplificationPipeline::remove_bulges_tour(*g, file.get(), true, 200, 1.1).size();
    state.PauseTiming();
    file.reset();
    g.reset();
    state.ResumeTiming();
  }
  state.counters["bulles_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

void BM_Bulles(benchmark::State& state) {
  tours_de_bulles(state, 3, static_cast<int>(state.range(1)), state.range(0) != 0, false);
}

void BM_BullesInteragissantes(benchmark::State& state) {
  tours_de_bulles(state, static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)), true, true);
}

void BM_BullesGestionnaires(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool creuses = state.range(1) != 0;
  tbb::global_control fils(tbb::global_control::max_allowed_parallelism, 3);
  std::size_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto g = bulles(n, true, false, creuses);
    auto file = gs::SimplificationPipeline::file_bulles(*g, 200);
    auto pointes = gs::SimplificationPipeline::file_pointes(*g);
    if (pointes) pointes->lancer(g->core(), true, [](gs::EdgeId) { return true; });
    state.ResumeTiming();
    total += gs::SimplificationPipeline::remove_bulges_tour(*g, file.get(), true, 200, 1.1).size();
    state.PauseTiming();
    pointes.reset();
    file.reset();
    g.reset();
    state.ResumeTiming();
  }
  state.counters["bulles_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
std::unique_ptr<gs::Graphe> fourches(int n) {
  auto g = std::make_unique<gs::Graphe>(cg::TM{K});
  g->add_action_handler(std::make_unique<cg::CoverageIndex>(g->core_mut()));
  g->add_action_handler(std::make_unique<cg::FlankingCoverage>(g->core_mut(), 55));
  std::mt19937_64 r(41);
  const auto arete = [&](gs::VertexId a, gs::VertexId b, std::uint64_t l, std::uint32_t cov) {
    std::string s(K + l, 'A');
    for (auto& c : s) c = "ACGT"[r() % 4];
    g->add_edge(a, b, cg::TE{orvan::graphasm::core_types::Sequence::depuis_texte(s), cov, 0});
  };
  for (int i = 0; i < n; ++i) {
    const auto avant = g->add_vertex(0), m = g->add_vertex(0), apres = g->add_vertex(0), bout = g->add_vertex(0);
    const std::uint64_t l = 10 + r() % 31;
    arete(avant, m, 200, 6000);
    arete(m, apres, 200, 6000);
    arete(m, bout, l, static_cast<std::uint32_t>(l / 2 + 1));
  }
  return g;
}

void BM_Pointes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  tbb::global_control fils(tbb::global_control::max_allowed_parallelism, 2);
  gs::SimplificationParams p;
  p.k = K;
  p.read_length = 150;
  p.ec_bound = 1.0;
  std::size_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto g = fourches(n);
    auto bulles = gs::SimplificationPipeline::file_bulles(*g, 200);
    auto pointes = gs::SimplificationPipeline::file_pointes(*g);
    state.ResumeTiming();
    std::optional<gs::SimplificationPipeline::FileEtRemplissage> file;
    if (pointes) file = gs::SimplificationPipeline::FileEtRemplissage{&*pointes, true};
    total += gs::SimplificationPipeline::remove_tips_faithful(*g, p, false, file).size();
    state.PauseTiming();
    pointes.reset();
    bulles.reset();
    g.reset();
    state.ResumeTiming();
  }
  state.counters["pointes_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
}  // namespace

BENCHMARK(BM_Pointes)->ArgNames({"pointes"})->Arg(20000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_BullesGestionnaires)
    ->ArgNames({"bulles", "creuses"})
    ->Args({200000, 0})
    ->Args({200000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_BullesInteragissantes)
    ->ArgNames({"fils", "bulles"})
    ->Args({1, 20000})
    ->Args({3, 20000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_Bulles)
    ->ArgNames({"parallele", "bulles"})
    ->Args({0, 20000})
    ->Args({1, 20000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
