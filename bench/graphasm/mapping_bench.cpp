// Read mapping onto a graph: the demo short reads (both mates, 100,400 reads of up to 125 bases in
// /usr/share/unicycler-data/sample_data) against a graph whose edges are the three replicons of
// the demo reference, K = 55. BM_MapSequence maps every read once on one thread (counter
// lectures_per_s); BM_PassesAppariees runs the three passes of the paired library (insert sizes,
// pair filter, raw index filling) on 1 and 3 threads (counter paires_per_s, read pairs through
// all three passes per second of wall time). Skipped when the data is not installed.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"
#include "orvan/graphasm/paired_info/pair_info_count.hpp"
#include "orvan/graphasm/paired_info/sequence_mapper.hpp"

namespace cg = orvan::graphasm::core_graph;
namespace ct = orvan::graphasm::core_types;
namespace pi = orvan::graphasm::paired_info;

namespace {
constexpr std::uint64_t K = 55;
const char* const DOSSIER = "/usr/share/unicycler-data/sample_data/";

std::vector<std::string> sequences_fastq(const std::string& chemin) {
  std::vector<std::string> r;
  gzFile f = gzopen(chemin.c_str(), "rb");
  if (f == nullptr) return r;
  char ligne[1 << 16];
  for (std::size_t n = 0; gzgets(f, ligne, sizeof ligne) != nullptr; ++n) {
    if (n % 4 != 1) continue;
    std::string s(ligne);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    r.push_back(std::move(s));
  }
  gzclose(f);
  return r;
}

// The demo reference's replicons, in the file's order.
std::vector<std::string> replicons() {
  std::ifstream ref(std::string(DOSSIER) + "reference.fasta");
  std::vector<std::string> r;
  for (std::string l; std::getline(ref, l);) {
    if (!l.empty() && l[0] == '>') {
      r.emplace_back();
    } else if (!r.empty()) {
      r.back() += l;
    }
  }
  return r;
}

struct Demo {
  cg::ObservableGraph<cg::TM> g{cg::TM{K}};
  std::vector<std::string> lectures;  // first mates, then second mates
  std::size_t paires = 0;
  std::uint64_t longueur_max = 0;
  std::vector<cg::EdgeId> conj;
  Demo() {
    for (const auto& s : replicons()) {
      if (s.size() <= K) continue;
      const auto a = g.add_vertex(0), b = g.add_vertex(0);
      g.add_edge(a, b, cg::TE{ct::Sequence::depuis_texte(s), 0, 0});
    }
    lectures = sequences_fastq(std::string(DOSSIER) + "short_reads_1.fastq.gz");
    auto secondes = sequences_fastq(std::string(DOSSIER) + "short_reads_2.fastq.gz");
    paires = std::min(lectures.size(), secondes.size());
    lectures.resize(paires);
    secondes.resize(paires);
    lectures.insert(lectures.end(), secondes.begin(), secondes.end());
    for (const auto& l : lectures) longueur_max = std::max<std::uint64_t>(longueur_max, l.size());
    for (const auto e : g.core().edges()) {
      if (conj.size() <= e.id) conj.resize(e.id + 1);
      conj[e.id] = g.core().conjugate_edge(e);
    }
  }
};
const Demo& demo() {
  static const Demo d;
  return d;
}

// Every demo read mapped by `m` into one path reused from read to read: reads a second and the
// path entries a pass.
template <class Mappeur>
void mapper_les_lectures(benchmark::State& state, const Demo& d, const Mappeur& m) {
  pi::MappingPath chemin;
  std::uint64_t entrees = 0;
  for (auto _ : state)
    for (const auto& l : d.lectures) {
      m.map_sequence_dans(l, chemin);
      entrees += chemin.len();
    }
  benchmark::DoNotOptimize(entrees);
  state.counters["lectures_per_s"] =
      benchmark::Counter(static_cast<double>(d.lectures.size() * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["entrees"] = static_cast<double>(entrees) / static_cast<double>(state.iterations());
}

void BM_MapSequence(benchmark::State& state) {
  const Demo& d = demo();
  if (d.paires == 0) {
    state.SkipWithError("demo reads not installed");
    return;
  }
  const auto index = pi::EdgeIndex::from_edges(d.g.core(), K, d.g.core().edges());
  const auto m = pi::BasicSequenceMapper::nouveau(d.g.core(), index);
  std::uint64_t entrees = 0;
  for (auto _ : state)
    for (const auto& l : d.lectures) entrees += m.map_sequence(l).len();
  benchmark::DoNotOptimize(entrees);
  state.counters["lectures_per_s"] =
      benchmark::Counter(static_cast<double>(d.lectures.size() * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MapSequence)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same reads in lots of 16, the first windows of a lot looked up together (as mismatch
// correction maps them).
void BM_MapSequenceLots(benchmark::State& state) {
  const Demo& d = demo();
  if (d.paires == 0) {
    state.SkipWithError("demo reads not installed");
    return;
  }
  const auto index = pi::EdgeIndex::from_edges(d.g.core(), K, d.g.core().edges());
  const auto m = pi::BasicSequenceMapper::nouveau(d.g.core(), index);
  constexpr std::size_t LOT = 16;
  std::vector<std::string_view> vues(d.lectures.begin(), d.lectures.end());
  std::vector<pi::BasicSequenceMapper::Premiere> premieres(LOT);
  pi::MappingPath chemin;
  std::uint64_t entrees = 0;
  for (auto _ : state)
    for (std::size_t i = 0; i < vues.size(); i += LOT) {
      const std::size_t n = std::min(LOT, vues.size() - i);
      m.chercher_premieres(std::span(vues).subspan(i, n), std::span(premieres).first(n));
      for (std::size_t j = 0; j < n; ++j) {
        m.map_sequence_dans(vues[i + j], premieres[j], chemin);
        entrees += chemin.len();
      }
    }
  benchmark::DoNotOptimize(entrees);
  state.counters["lectures_per_s"] =
      benchmark::Counter(static_cast<double>(d.lectures.size() * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MapSequenceLots)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same reads against the index of the two shorter replicons only, with the window filter, as
// the gap closers map reads onto the tips' neighbourhood: most windows are absent and are turned
// away by the filter in runs of lookups.
void BM_MapSequencePartie(benchmark::State& state) {
  const Demo& d = demo();
  if (d.paires == 0) {
    state.SkipWithError("demo reads not installed");
    return;
  }
  std::vector<cg::EdgeId> partie;
  for (const auto e : d.g.core().edges()) partie.push_back(e);
  std::sort(partie.begin(), partie.end(), [&](cg::EdgeId a, cg::EdgeId b) {
    return std::pair(d.g.core().length_edge(a), a) < std::pair(d.g.core().length_edge(b), b);
  });
  // Both strands of every replicon but the longest.
  partie.resize(partie.size() >= 2 ? partie.size() - 2 : 0);
  const auto index = pi::EdgeIndex::construire(d.g.core(), K, partie, false, true);
  const auto m = pi::BasicSequenceMapper::with_optimization(d.g.core(), index, nullptr, true);
  mapper_les_lectures(state, d, m);
}
BENCHMARK(BM_MapSequencePartie)->Unit(benchmark::kMillisecond)->UseRealTime();

// The demo reference cut into edges of 100 windows chained through their vertices, the index over
// every third edge and its conjugate with the window filter: a read threads past an edge's end
// at every hundred letters, reading the end vertex's ways out from their copy, its identifiers in
// `octets` bytes each (3, as the early gap closer's at K=55/77, or 4).
void BM_MapSequenceSorties(benchmark::State& state) {
  const Demo& d = demo();
  if (d.paires == 0) {
    state.SkipWithError("demo reads not installed");
    return;
  }
  static const auto coupe = [] {
    auto g = std::make_unique<cg::ObservableGraph<cg::TM>>(cg::TM{K});
    constexpr std::size_t L = 100;
    for (const auto& s : replicons()) {
      if (s.size() <= K + L) continue;
      auto v = g->add_vertex(0);
      for (std::size_t i = 0; i + L + K <= s.size(); i += L) {
        const auto w = g->add_vertex(0);
        g->add_edge(v, w, cg::TE{ct::Sequence::depuis_texte(s.substr(i, L + K)), 0, 0});
        v = w;
      }
    }
    return g;
  }();
  std::vector<cg::EdgeId> partie;
  std::size_t i = 0;
  for (const auto e : coupe->core().edges())
    if (i++ % 3 == 0) {
      partie.push_back(e);
      partie.push_back(coupe->core().conjugate_edge(e));
    }
  std::sort(partie.begin(), partie.end());
  partie.erase(std::unique(partie.begin(), partie.end()), partie.end());
  const auto index = pi::EdgeIndex::construire(coupe->core(), K, partie, false, true);
  const pi::SortiesDesSommets sorties(coupe->core(), static_cast<unsigned>(state.range(0)));
  auto m = pi::BasicSequenceMapper::with_optimization(coupe->core(), index, nullptr, true);
  m.lire_les_sorties_dans(sorties);
  mapper_les_lectures(state, d, m);
  state.counters["octets"] = static_cast<double>(sorties.octets_par_sortie());
}
BENCHMARK(BM_MapSequenceSorties)->ArgName("octets")->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PassesAppariees(benchmark::State& state) {
  const Demo& d = demo();
  if (d.paires == 0) {
    state.SkipWithError("demo reads not installed");
    return;
  }
  tbb::global_control fils(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(0)));
  const auto index = pi::EdgeIndex::from_edges(d.g.core(), K, d.g.core().edges());
  const auto m = pi::BasicSequenceMapper::nouveau(d.g.core(), index);
  const ct::Source source(d.lectures);
  const std::size_t n = d.paires;
  const pi::SourceDePaires flux{n, [&](std::size_t a, std::size_t b) { return source.paires(a, b, n, true); }};
  const pi::Mappeur fn = [&](std::string_view r) { return m.map_sequence(r); };
  const auto conj = [&](cg::EdgeId e) { return d.conj[e.id]; };
  for (auto _ : state) {
    pi::BufferBrut cible(conj);
    const auto r = pi::traiter_bibliotheque_appariee({0, d.longueur_max, 4}, {K, 2, 2.0, 0.0, 0}, 0, d.g.core(), d.conj,
                                                     flux, fn, cible);
    benchmark::DoNotOptimize(r.information.has_value());
  }
  state.counters["paires_per_s"] =
      benchmark::Counter(static_cast<double>(n * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PassesAppariees)->ArgName("fils")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
