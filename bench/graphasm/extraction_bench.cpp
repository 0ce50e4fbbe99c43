// Unbranching path extraction from a frozen extension index: a random 2 Mb genome carrying 200
// copies of a 1 kb repeat (so the graph has junctions), K = 21 and 55, on 3 threads. The index is
// rebuilt outside the timed region for every iteration, because the extraction clears its masks.
// Counter: kmers_per_s (index keys handled per second of wall time).
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "orvan/graphasm/construction/unbranching_path_extractor.hpp"

namespace gc = orvan::graphasm::construction;
namespace ci = orvan::graphasm::core_index;
using orvan::graphasm::core_types::RtSeq;

namespace {

const std::string& genome() {
  static const std::string g = [] {
    std::mt19937_64 r(37);
    auto tirer = [&](std::size_t n) {
      std::string s(n, 'A');
      for (auto& c : s) c = "ACGT"[r() % 4];
      return s;
    };
    const std::string repete = tirer(1000);
    std::string s;
    for (int i = 0; i < 200; ++i) s += tirer(9000) + repete;
    return s;
  }();
  return g;
}

ci::DeBruijnExtensionIndex indexer(std::size_t k) {
  ci::DeBruijnExtensionIndex index(k);
  index.preparer_plage(0, orvan::graphasm::core_types::NB_PARTITIONS);
  const std::string& g = genome();
  RtSeq e = RtSeq::from_acgt(g.substr(0, k + 1));
  for (std::size_t i = 0;; ++i) {
    for (const RtSeq& x : {e, e.complement_view()}) {
      index.add_outgoing(x.prefix(k), x.get(k));
      index.add_incoming(x.without_first(x.len() - 1), x.get(0));
    }
    if (i + k + 1 >= g.size()) break;
    e.decaler_gauche(orvan::graphasm::core_types::dignucl_total(g[i + k + 1]));
  }
  index.absorber_plage();
  index.figer();
  return index;
}

void BM_Extraction(benchmark::State& state) {
  const auto k = static_cast<std::size_t>(state.range(0));
  tbb::task_arena arene(3);
  std::size_t cles = 0, sequences = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto index = indexer(k);
    cles += index.nb_cles();
    state.ResumeTiming();
    arene.execute([&] {
      gc::UnbranchingPathExtractor x(index, k);
      sequences = x.extract_unbranching_paths_and_loops().size();
    });
  }
  state.counters["kmers_per_s"] = benchmark::Counter(static_cast<double>(cles), benchmark::Counter::kIsRate);
  state.counters["sequences"] = static_cast<double>(sequences);
}
BENCHMARK(BM_Extraction)->Arg(21)->Arg(55)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The second pass of the extension index as the assembler runs it: the genome's canonical
// (k+1)-mers, in blocks of 2^18 keys, added range of partitions by range (state.range(1) ranges:
// every range reads all the keys again), then absorbed and frozen. 3 threads.
// state.range(2) = 1: the ranges announced, the first noting each key's ranges in a byte a key
// that the later ones read back.
void BM_IndexParPlages(benchmark::State& state) {
  const auto k = static_cast<std::size_t>(state.range(0));
  const auto plages = static_cast<std::size_t>(state.range(1));
  const bool noter = state.range(2) != 0;
  constexpr std::size_t P = orvan::graphasm::core_types::NB_PARTITIONS;
  const std::size_t mots = orvan::graphasm::core_types::rtseq::mots_utiles(k + 1);
  std::vector<std::uint64_t> cles;
  {
    const std::string& g = genome();
    RtSeq e = RtSeq::from_acgt(g.substr(0, k + 1));
    for (std::size_t i = 0;; ++i) {
      const auto c = e.get_minimal().cle();
      cles.insert(cles.end(), c.mots.begin(), c.mots.begin() + static_cast<std::ptrdiff_t>(mots));
      if (i + k + 1 >= g.size()) break;
      e.decaler_gauche(orvan::graphasm::core_types::dignucl_total(g[i + k + 1]));
    }
  }
  const std::size_t n = cles.size() / mots, bloc = std::size_t{1} << 18;
  tbb::task_arena arene(3);
  std::size_t nb = 0;
  for (auto _ : state) {
    arene.execute([&] {
      ci::DeBruijnExtensionIndex index(k);
      std::vector<std::size_t> bornes;
      for (std::size_t r = 0; r <= plages; ++r) bornes.push_back(r * P / plages);
      std::vector<std::uint8_t> notes;
      const bool annoncees = noter && index.annoncer_plages(bornes);
      if (annoncees) notes.resize(n);
      for (std::size_t r = 0; r < plages; ++r) {
        index.preparer_plage(bornes[r], bornes[r + 1]);
        index.reserver_plage(n / P + n / P / 8 + 8);
        for (std::size_t d = 0; d < n; d += bloc) {
          const std::size_t m = std::min(bloc, n - d);
          const auto bloc_cles = std::span<const std::uint64_t>(cles).subspan(d * mots, m * mots);
          if (annoncees) {
            index.ajouter_aretes(bloc_cles, std::span<std::uint8_t>(notes).subspan(d, m));
          } else {
            index.ajouter_aretes(bloc_cles);
          }
        }
        index.absorber_plage();
      }
      index.figer();
      nb = index.nb_cles();
    });
  }
  state.counters["cles"] = static_cast<double>(nb);
  state.counters["aretes_par_s"] = benchmark::Counter(
      static_cast<double>(n * plages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexParPlages)
    ->Args({33, 1, 0})
    ->Args({33, 4, 0})
    ->Args({77, 8, 0})
    ->Args({33, 4, 1})
    ->Args({77, 8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
