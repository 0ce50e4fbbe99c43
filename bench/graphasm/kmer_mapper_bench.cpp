// The k-mer mapper's map on the glues of a bulge removal, (k+1) = 56 as at K = 55: each glue
// maps a weak edge's text (a path's text with one base changed, 10 to 104 windows, 57 on average
// as at K = 55 on the 5 Mb reads) onto the path's, then its conjugate maps the reverse
// complements, as the gluings of a run tell the map. BM_CarteDesKmers: `glues` pairs on one
// thread (20,000 for callgrind), the texts built outside the timed region; counter glues_per_s.
// BM_CarteDesKmersParLots: the same glues in lots of 256, as the mapper's thread hands them to
// remap_lot, on an arena of `fils` threads; with `chaine` 1, to enchainer_lot (a lot's lookups
// beside the decisions of the one before), finished at the end.
// The map grows to millions of windows, so that its slots do not stay in the caches.
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_types/sequence.hpp"
#include "orvan/graphasm/paired_info/kmer_mapper.hpp"

namespace ct = orvan::graphasm::core_types;
namespace pi = orvan::graphasm::paired_info;

namespace {
constexpr std::size_t K1 = 56;

std::vector<std::pair<ct::Sequence, ct::Sequence>> glues(int n) {
  std::mt19937_64 r(55);
  std::vector<std::pair<ct::Sequence, ct::Sequence>> v;
  v.reserve(2 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::size_t l = 10 + r() % 95;
    std::string chemin(K1 - 1 + l, 'A');
    for (auto& c : chemin) c = "ACGT"[r() % 4];
    std::string faible = chemin;
    faible[chemin.size() / 2] = faible[chemin.size() / 2] == 'A' ? 'C' : 'A';
    const ct::Sequence x = ct::Sequence::depuis_texte(faible), y = ct::Sequence::depuis_texte(chemin);
    v.emplace_back(x, y);
    v.emplace_back(x.complement_view(), y.complement_view());
  }
  return v;
}

void BM_CarteDesKmers(benchmark::State& state) {
  const auto paires = glues(static_cast<int>(state.range(0)));
  std::size_t total = 0, fenetres = 0;
  for (auto _ : state) {
    auto carte = std::make_unique<pi::KmerMap>(K1);
    for (const auto& [x, y] : paires) carte->remap_kmers(x, y);
    total += paires.size();
    fenetres = carte->len();
    state.PauseTiming();
    carte.reset();  // the map's memory goes back outside the timed region
    state.ResumeTiming();
  }
  state.counters["glues_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  state.counters["fenetres"] = static_cast<double>(fenetres);
}

void BM_CarteDesKmersParLots(benchmark::State& state) {
  auto paires = glues(static_cast<int>(state.range(0)));
  const std::size_t n = paires.size();
  constexpr std::size_t LOT = 256;
  // Moved, not copied, so that the peak memory is that of BM_CarteDesKmers's glues.
  std::vector<std::vector<std::pair<ct::Sequence, ct::Sequence>>> lots;
  for (std::size_t i = 0; i < n; i += LOT)
    lots.emplace_back(std::make_move_iterator(paires.begin() + static_cast<std::ptrdiff_t>(i)),
                      std::make_move_iterator(paires.begin() + static_cast<std::ptrdiff_t>(std::min(n, i + LOT))));
  paires = {};
  tbb::task_arena arene(static_cast<int>(state.range(1)));
  std::size_t total = 0, fenetres = 0;
  for (auto _ : state) {
    auto carte = std::make_unique<pi::KmerMap>(K1);
    arene.execute([&] {
      if (state.range(2) != 0) {
        for (const auto& lot : lots) carte->enchainer_lot(lot);
        carte->terminer_lots();
      } else {
        for (const auto& lot : lots) carte->remap_lot(lot);
      }
    });
    total += n;
    fenetres = carte->len();
    state.PauseTiming();
    carte.reset();
    state.ResumeTiming();
  }
  state.counters["glues_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  state.counters["fenetres"] = static_cast<double>(fenetres);
}
}  // namespace

BENCHMARK(BM_CarteDesKmersParLots)
    ->ArgNames({"glues", "fils", "chaine"})
    ->Args({20000, 1, 0})
    ->Args({200000, 1, 0})
    ->Args({200000, 2, 0})
    ->Args({200000, 8, 0})
    ->Args({200000, 3, 0})
    ->Args({200000, 3, 1})
    ->Args({200000, 8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CarteDesKmers)->ArgName("glues")->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
