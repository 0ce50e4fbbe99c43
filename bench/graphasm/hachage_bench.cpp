// Perfect-hash lookups of the coverage map's shape: 8 M random 22-mers (the K=21 map holds 28 M),
// every key looked up once in a shuffled order, with the slot's count prefetched as the fill does
// and the hash and counts regrouped into large pages as the fill's, on one thread. Argument: the
// keys per lookup call (4: the fill's lots of one edge's few windows before it gathered the
// windows of many edges; 16: one full group of the lookup's prefetching; 256: the fill's lots
// across edges). Counter: ns_par_cle (wall time per key). BM_Construction: the build itself, as the
// second pass calls it (groups of 4096 partitions, two threads).
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "orvan/graphasm/core_index/hachage_parfait.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace ci = orvan::graphasm::core_index;
namespace ct = orvan::graphasm::core_types;

namespace {
constexpr std::size_t K1 = 22;
constexpr std::size_t CLES = std::size_t{8} << 20;

struct Carte {
  ci::HachageParfait hachage;
  std::vector<ct::CleKmer> requetes;
  std::vector<std::uint32_t> valeurs;
  Carte() {
    std::mt19937_64 r(22);
    std::vector<ct::CleKmer> cles(CLES);
    const std::uint64_t masque = (std::uint64_t{1} << (2 * K1)) - 1;
    for (auto& c : cles) c.mots[0] = r() & masque;
    std::sort(cles.begin(), cles.end());
    cles.erase(std::unique(cles.begin(), cles.end()), cles.end());
    std::stable_sort(cles.begin(), cles.end(), [](const auto& a, const auto& b) {
      return ct::rtseq::partition_de(a) < ct::rtseq::partition_de(b);
    });
    std::vector<std::uint32_t> bornes(ct::NB_PARTITIONS + 1, 0);
    std::vector<std::uint64_t> mots;
    for (const auto& c : cles) {
      ++bornes[ct::rtseq::partition_de(c) + 1];
      mots.push_back(c.mots[0]);
    }
    for (std::size_t p = 0; p < ct::NB_PARTITIONS; ++p) bornes[p + 1] += bornes[p];
    auto constructeur = ci::ConstructeurHachageParfait::nouveau(K1, cles.size());
    std::vector<std::uint32_t> positions;
    constructeur.ajouter(bornes, mots, positions);
    hachage = constructeur.finir();
    valeurs.assign(cles.size(), 1);
    // As the coverage fill's counts.
    ct::memoire::regrouper_en_grandes_pages(valeurs.data(), valeurs.data() + valeurs.size());
    requetes = cles;
    std::shuffle(requetes.begin(), requetes.end(), r);
  }
};

const Carte& carte() {
  static const Carte c;
  return c;
}

void BM_IndicesLot(benchmark::State& state) {
  const Carte& c = carte();
  const auto lot = static_cast<std::size_t>(state.range(0));
  std::vector<std::optional<std::uint32_t>> indices(lot);
  std::uint64_t somme = 0;
  for (auto _ : state) {
    for (std::size_t d = 0; d < c.requetes.size(); d += lot) {
      const std::size_t n = std::min(lot, c.requetes.size() - d);
      c.hachage.indices_lot(std::span(c.requetes).subspan(d, n), std::span(indices.data(), n), c.valeurs.data());
      for (std::size_t i = 0; i < n; ++i) somme += c.valeurs[*indices[i]];
    }
  }
  benchmark::DoNotOptimize(somme);
  state.counters["ns_par_cle"] =
      benchmark::Counter(static_cast<double>(c.requetes.size()) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IndicesLot)->ArgName("lot")->Arg(4)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keys as the builder takes them: sorted by partition, then by key; each partition's bounds and
// the keys' first `mots_par_cle` words, one key after the other.
struct ParPartitions {
  std::vector<std::uint32_t> bornes;
  std::vector<std::uint64_t> mots;
};
ParPartitions par_partitions(std::vector<ct::CleKmer> cles, std::size_t mots_par_cle) {
  std::sort(cles.begin(), cles.end(), [](const auto& a, const auto& b) {
    return ct::rtseq::partition_de(a) != ct::rtseq::partition_de(b)
               ? ct::rtseq::partition_de(a) < ct::rtseq::partition_de(b)
               : a < b;
  });
  ParPartitions r;
  r.bornes.assign(ct::NB_PARTITIONS + 1, 0);
  r.mots.reserve(cles.size() * mots_par_cle);
  for (const auto& c : cles) {
    ++r.bornes[ct::rtseq::partition_de(c) + 1];
    r.mots.insert(r.mots.end(), c.mots.begin(), c.mots.begin() + static_cast<std::ptrdiff_t>(mots_par_cle));
  }
  for (std::size_t p = 0; p < ct::NB_PARTITIONS; ++p) r.bornes[p + 1] += r.bornes[p];
  return r;
}

// The coverage map's two forms over the same keys, 256 keys a call: argument 0, the hash keeps
// the fingerprints and the 16-bit counts lie apart (two random lines a key); argument 1, the
// fingerprints sit beside the counts in 3-byte slots and the caller checks them (one line a key).
struct Cartes {
  ci::HachageParfait avec, sans;
  std::vector<std::uint16_t> comptes;
  std::vector<std::uint8_t> cases;
  std::vector<ct::CleKmer> requetes;
  Cartes() {
    const Carte& c = carte();
    const std::vector<ct::CleKmer>& cles = c.requetes;
    const auto [bornes, mots] = par_partitions(cles, 1);
    std::vector<std::uint32_t> positions;
    std::vector<std::uint8_t> empreintes;
    auto a = ci::ConstructeurHachageParfait::nouveau(K1, cles.size());
    a.ajouter(bornes, mots, positions);
    avec = a.finir();
    auto s = ci::ConstructeurHachageParfait::nouveau(K1, cles.size(), false);
    s.ajouter(bornes, mots, positions, &empreintes);
    sans = s.finir();
    comptes.assign(cles.size(), 1);
    cases.assign(3 * cles.size(), 1);
    for (std::size_t i = 0; i < cles.size(); ++i) cases[3 * positions[i] + 2] = empreintes[i];
    ct::memoire::regrouper_en_grandes_pages(comptes.data(), comptes.data() + comptes.size());
    ct::memoire::regrouper_en_grandes_pages(cases.data(), cases.data() + cases.size());
    requetes = c.requetes;
  }
};

void BM_CarteCouverture(benchmark::State& state) {
  static const Cartes c;
  const bool beside = state.range(0) == 1;
  constexpr std::size_t LOT = 256;
  std::vector<std::optional<std::uint32_t>> indices(LOT);
  std::uint64_t somme = 0, refusees = 0;
  for (auto _ : state) {
    for (std::size_t d = 0; d < c.requetes.size(); d += LOT) {
      const std::size_t n = std::min(LOT, c.requetes.size() - d);
      const auto cles = std::span(c.requetes).subspan(d, n);
      if (!beside) {
        c.avec.indices_lot(cles, std::span(indices.data(), n), c.comptes.data());
        for (std::size_t i = 0; i < n; ++i) somme += indices[i] ? c.comptes[*indices[i]] : 0;
        continue;
      }
      c.sans.indices_lot_paquets(cles, std::span(indices.data(), n), c.cases.data(), 24);
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* x = &c.cases[3 * std::size_t{*indices[i]}];
        refusees += x[2] != c.sans.empreinte(cles[i]);
        somme += x[0];
      }
    }
  }
  benchmark::DoNotOptimize(somme);
  benchmark::DoNotOptimize(refusees);
  state.counters["ns_par_cle"] =
      benchmark::Counter(static_cast<double>(c.requetes.size()) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CarteCouverture)
    ->ArgName("empreintes_aux_comptes")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The build as the second pass's disk index calls it: 55-mers (two words), groups of 4096
// partitions, no count announced, on two threads. Argument: the keys a partition holds on average
// (a range of pass 2 at K=55 holds some tens). Counter: ns_par_cle (wall time per key).
void BM_Construction(benchmark::State& state) {
  constexpr std::size_t K = 55, MOTS = 2, GROUPE = 4096;
  const std::size_t n = static_cast<std::size_t>(state.range(0)) * ct::NB_PARTITIONS;
  std::mt19937_64 r(55);
  std::vector<ct::CleKmer> cles(n);
  for (auto& c : cles) {
    c.mots[0] = r();
    c.mots[1] = r() & ct::rtseq::masque_dernier(K);
  }
  const auto [bornes, mots] = par_partitions(std::move(cles), MOTS);
  tbb::task_arena arene(2);
  std::vector<std::uint32_t> groupe, positions;
  std::size_t total = 0;
  for (auto _ : state) {
    arene.execute([&] {
      auto c = ci::ConstructeurHachageParfait::sans_compte(K, 0);
      for (std::size_t g = 0; g < ct::NB_PARTITIONS; g += GROUPE) {
        groupe.assign(bornes.begin() + g, bornes.begin() + g + GROUPE + 1);
        for (auto& b : groupe) b -= bornes[g];
        c.ajouter(groupe, std::span(mots).subspan(std::size_t{bornes[g]} * MOTS, std::size_t{groupe.back()} * MOTS),
                  positions);
      }
      total += c.finir().len();
    });
  }
  benchmark::DoNotOptimize(total);
  state.counters["ns_par_cle"] = benchmark::Counter(
      static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Construction)
    ->ArgName("cles_par_partition")
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}  // namespace
