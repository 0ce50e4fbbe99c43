// The graph's paths laid end to end on their shared K bases (Sequence::regrouper), over a real
// run's paths: GASM_BENCH_CHEMINS names a folder of k<K>.bin files (the K as 4 bytes, then each
// path's length as 4 bytes and its packed words), written by a run's throwaway dump just before the
// call. Without it, the paths are pieces of a random 16 Mb genome, 1 to 60 bases beyond K each,
// every one starting on the previous one's last K bases, in a shuffled list. Each path gets a
// buffer of its own first, as the extraction leaves them. Argument: the K. Counters:
// ns_par_chemin (wall time per path), liens (paths laid on another's K bases), tampons (buffers);
// on its error stream, once a K, a digest of each view's buffer (numbered in the order they first
// appear) and offset, to tell two layouts apart.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvan/graphasm/core_types/sequence.hpp"

namespace ct = orvan::graphasm::core_types;

namespace {
std::vector<ct::Sequence> chemins_tires(std::size_t k) {
  std::mt19937_64 g(k);
  std::string genome(16'000'000, 'A');
  for (auto& c : genome) c = "ACGT"[g() % 4];
  std::vector<ct::Sequence> chemins;
  for (std::size_t debut = 0; debut + k < genome.size();) {
    const std::size_t len = std::min(genome.size() - debut, k + 1 + g() % 60);
    chemins.push_back(ct::Sequence::depuis_texte(std::string_view(genome).substr(debut, len)));
    debut += len - k;
  }
  std::shuffle(chemins.begin(), chemins.end(), g);
  return chemins;
}

std::vector<ct::Sequence> lire_chemins(std::size_t k) {
  std::vector<ct::Sequence> chemins;
  const char* dossier = std::getenv("GASM_BENCH_CHEMINS");
  if (dossier == nullptr) return chemins_tires(k);
  std::FILE* f = std::fopen(fmt::format("{}/k{}.bin", dossier, k).c_str(), "rb");
  if (f == nullptr) return chemins;
  std::uint32_t kk = 0, len = 0;
  std::vector<std::uint64_t> mots;
  if (std::fread(&kk, 4, 1, f) == 1 && kk == k) {
    while (std::fread(&len, 4, 1, f) == 1) {
      mots.resize((len + 31) / 32);
      if (std::fread(mots.data(), 8, mots.size(), f) != mots.size()) break;
      chemins.push_back(ct::Sequence::depuis_mots(mots, len));
    }
  }
  std::fclose(f);
  return chemins;
}

struct Disposition {
  std::uint64_t empreinte = 0xcbf29ce484222325ULL;
  std::size_t liens = 0, tampons = 0;
};

// Buffers numbered as they first appear in the list, each view's (buffer, offset, length) folded in.
Disposition disposition(const std::vector<ct::Sequence>& vues, std::size_t k) {
  Disposition d;
  std::unordered_map<const void*, std::uint64_t> numeros;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> fins;  // views ending at (buffer, place)
  for (const auto& v : vues) {
    if (v.tampon() != nullptr)
      ++fins[{numeros.try_emplace(v.tampon(), numeros.size()).first->second, v.from_pos() + v.len()}];
  }
  for (const auto& v : vues) {
    const std::uint64_t t = v.tampon() == nullptr ? ~std::uint64_t{0} : numeros.at(v.tampon());
    for (const std::uint64_t x : {t, v.from_pos(), std::uint64_t{v.len()}, std::uint64_t{v.is_rtl()}}) {
      d.empreinte = (d.empreinte ^ x) * 0x100000001b3ULL;
    }
    // A view laid on another's last k bases starts k bases before that one's end (not its own).
    if (v.tampon() == nullptr || v.len() < k) continue;
    const auto f = fins.find({t, v.from_pos() + k});
    if (f != fins.end() && f->second > (v.len() == k ? 1u : 0u)) ++d.liens;
  }
  d.tampons = numeros.size();
  return d;
}

void BM_Regrouper(benchmark::State& state) {
  const auto k = static_cast<std::size_t>(state.range(0));
  const std::vector<ct::Sequence> chemins = lire_chemins(k);
  if (chemins.empty()) {
    state.SkipWithError("GASM_BENCH_CHEMINS: no paths for this K");
    return;
  }
  std::vector<ct::Sequence> vues;
  bool dit = false;
  Disposition d;
  for (auto _ : state) {
    state.PauseTiming();
    vues = chemins;
    state.ResumeTiming();
    ct::Sequence::regrouper(vues, k);
    benchmark::DoNotOptimize(vues.data());
    if (!dit) {
      state.PauseTiming();
      d = disposition(vues, k);
      std::fprintf(stderr, "K=%zu chemins=%zu empreinte=%016llx liens=%zu tampons=%zu\n", k, vues.size(),
                   static_cast<unsigned long long>(d.empreinte), d.liens, d.tampons);
      dit = true;
      state.ResumeTiming();
    }
  }
  state.counters["ns_par_chemin"] = benchmark::Counter(
      static_cast<double>(chemins.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["liens"] = static_cast<double>(d.liens);
  state.counters["tampons"] = static_cast<double>(d.tampons);
}
BENCHMARK(BM_Regrouper)->Arg(21)->Arg(33)->Arg(55)->Arg(77)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
