// k-mer counting throughput and memory of the assembler's counting stage: K = 21, 33, 55 on the
// demo reads and on 5 Mb of simulated 100x reads, in memory and through disk buckets.
// Counters: kmers_per_s (occurrences scanned per second) and peak_mib (peak private memory above
// the level before the run, sampled every 2 ms). Runs on 3 threads of the shared machine; the
// narrow-margin disk case on 2, as the chain runs the assembler.
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "orvan/base/fastx.hpp"
#include "orvan/graphasm/bin/comptage.hpp"
#include "orvan/graphasm/bin/compteur_disque.hpp"
#include "orvan/graphasm/core_index/table_triee.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace gb = orvan::graphasm::bin;
namespace ct = orvan::graphasm::core_types;

namespace {

constexpr int FILS = 3;

const ct::Source& demo() {
  static const ct::Source s = [] {
    ct::Stock seqs;
    for (const char* f : {"short_reads_1.fastq.gz", "short_reads_2.fastq.gz"}) {
      const std::filesystem::path p = std::filesystem::path("/usr/share/unicycler-data/sample_data") / f;
      if (!std::filesystem::exists(p)) continue;
      auto r = orvan::base::FastxReader::open(p);
      orvan::base::SeqRecord rec;
      while (r.next(rec)) seqs.push_back(rec.seq);
    }
    return ct::Source(std::move(seqs));
  }();
  return s;
}

// 5 Mb genome, 100-base reads from both strands at 100x, one substitution per 1000 bases.
const ct::Source& simulees() {
  static const ct::Source s = [] {
    std::mt19937_64 g(2024);
    std::string genome(5000000, 'A');
    for (auto& c : genome) c = "ACGT"[g() % 4];
    ct::Stock seqs;
    const std::size_t n = genome.size() * 100 / 100;
    seqs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::string r = genome.substr(g() % (genome.size() - 100), 100);
      if (g() % 2) r = ct::complement_inverse(r);
      for (auto& c : r) {
        if (g() % 1000 == 0) c = "ACGT"[g() % 4];
      }
      seqs.push_back(std::move(r));
    }
    return ct::Source(std::move(seqs));
  }();
  return s;
}

// 1 Mb genome, 150-base reads from both strands at 40x, one substitution per 200 bases: the
// real reads' shape (coverage, read length, a share of error k-mers) at a fifth of their size.
const ct::Source& simulees_1mb() {
  static const ct::Source s = [] {
    std::mt19937_64 g(2026);
    std::string genome(1000000, 'A');
    for (auto& c : genome) c = "ACGT"[g() % 4];
    ct::Stock seqs;
    const std::size_t n = genome.size() * 40 / 150;
    seqs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::string r = genome.substr(g() % (genome.size() - 150), 150);
      if (g() % 2) r = ct::complement_inverse(r);
      for (auto& c : r) {
        if (g() % 200 == 0) c = "ACGT"[g() % 4];
      }
      seqs.push_back(std::move(r));
    }
    return ct::Source(std::move(seqs));
  }();
  return s;
}

std::uint64_t occurrences(const ct::Source& s, std::size_t k) {
  std::uint64_t n = 0;
  auto l = s.lecteur(0, s.len());
  std::string t;
  while (l.lire(t)) n += t.size() >= k ? t.size() - k + 1 : 0;
  return n;
}

// Samples the private memory until stopped; keeps the highest value.
class Sonde {
 public:
  Sonde() : base_(ct::memoire::virtuel().value_or(0)), pic_(base_) {
    fil_ = std::thread([this] {
      while (!fin_.load()) {
        pic_ = std::max(pic_.load(), ct::memoire::virtuel().value_or(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  double arreter() {
    fin_ = true;
    fil_.join();
    return static_cast<double>(pic_.load() - base_) / (1024.0 * 1024.0);
  }

 private:
  std::uint64_t base_;
  std::atomic<std::uint64_t> pic_;
  std::atomic<bool> fin_{false};
  std::thread fil_;
};

void compter(benchmark::State& state, const ct::Source& (*source)()) {
  const std::size_t k = static_cast<std::size_t>(state.range(0));
  const bool disque = state.range(1) != 0;
  const ct::Source& s = source();
  const std::uint64_t n = occurrences(s, k);
  tbb::task_arena arene(FILS);
  double pic = 0;
  for (auto _ : state) {
    // Disk mode: a limit 1 GiB above the current use and a one-key range budget, so that no
    // in-memory attempt holds the count and buckets do it.
    if (disque) {
      ct::memoire::fixer_limite((ct::memoire::virtuel().value_or(0) + (1ULL << 30)) / 15 * 16);
      ::setenv("GASM_BUDGET_KMERS", "1", 1);
    }
    Sonde sonde;
    gb::Histogramme h;
    arene.execute([&] { h = gb::count_kmers(s, k); });
    pic = std::max(pic, sonde.arreter());
    ct::memoire::fixer_limite(0);
    ::unsetenv("GASM_BUDGET_KMERS");
    state.counters["distinct"] = static_cast<double>(h.distincts);
  }
  state.counters["kmers_per_s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_mib"] = pic;
}

// Disk mode with a margin of `marge` MiB above the current use: the counting buffers get a third
// of it, so 96 MiB spills them 11 to 18 times a K, as the real reads spill the 128 MiB buffers 15
// to 23 times. Under callgrind its instruction and branch counts are the same from run to run.
void BM_ComptageEtroit1Mb(benchmark::State& state) {
  const std::size_t k = static_cast<std::size_t>(state.range(0));
  const std::uint64_t marge = static_cast<std::uint64_t>(state.range(1)) << 20;
  const ct::Source& s = simulees_1mb();
  const std::uint64_t n = occurrences(s, k);
  tbb::task_arena arene(2);
  for (auto _ : state) {
    ct::memoire::fixer_limite((ct::memoire::virtuel().value_or(0) + marge) / 15 * 16);
    ::setenv("GASM_BUDGET_KMERS", "1", 1);
    gb::Histogramme h;
    arene.execute([&] { h = gb::count_kmers(s, k); });
    ct::memoire::fixer_limite(0);
    ::unsetenv("GASM_BUDGET_KMERS");
    state.counters["distinct"] = static_cast<double>(h.distincts);
  }
  state.counters["kmers_per_s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ComptageDemo(benchmark::State& state) { compter(state, demo); }
void BM_ComptageSimule5Mb(benchmark::State& state) { compter(state, simulees); }

// n random keys of length k.
std::vector<ct::CleKmer> cles_au_hasard(std::size_t k, std::size_t n, std::mt19937_64& g) {
  std::vector<ct::CleKmer> cles(n);
  for (auto& c : cles) {
    const std::uint64_t w[4] = {g(), g(), g(), g()};
    c = ct::CleKmer::depuis_mots(w, k);
  }
  return cles;
}

// One bucket's k-way merge alone: 24 runs (as a real bucket holds after 24 flushes of the store),
// each of 200,000 keys drawn from 2 M distinct ones, so that most keys are in many runs, as the
// genome's k-mers are. K = 21 / 55 / 77 (one to three words); keys per second of the merged stream.
void BM_FusionSeau(benchmark::State& state) {
  const std::size_t k = static_cast<std::size_t>(state.range(0));
  constexpr std::size_t RUNS = 24, PAR_RUN = 200000, DISTINCTES = 2000000;
  std::mt19937_64 g(k);
  const std::vector<ct::CleKmer> pool = cles_au_hasard(k, DISTINCTES, g);
  auto s = gb::Seaux::avec_budget(k, 1, 256 << 20, false);
  std::vector<ct::CleKmer> lot(PAR_RUN);
  for (std::size_t r = 0; r < RUNS; ++r) {
    for (auto& c : lot) c = pool[g() % DISTINCTES];
    s->ajouter(0, lot, true);
    s->vider();
  }
  s->sceller();
  const std::size_t mots = ct::rtseq::mots_utiles(k);
  std::uint64_t cles = 0;
  for (auto _ : state) {
    auto f = s->fusion(0);
    std::uint64_t somme = 0;
    const auto recevoir = [&](const std::uint64_t* w, std::uint32_t c) {
      somme += w[0] + c;
      ++cles;
    };
    switch (mots) {
      case 1:
        f->pour_chaque<1>(recevoir);
        break;
      case 2:
        f->pour_chaque<2>(recevoir);
        break;
      default:
        f->pour_chaque<3>(recevoir);
        break;
    }
    benchmark::DoNotOptimize(somme);
  }
  state.counters["keys_per_s"] = benchmark::Counter(static_cast<double>(cles), benchmark::Counter::kIsRate);
}

// One bucket's flush alone (the spread into slices, their sorts and the run's write), of as many
// records as a bucket receives at each flush of a 2-thread run: 838,860 / 419,430 / 279,620 (one to
// three words, K = 21 / 55 / 77), drawn from 4 M distinct keys. Records per second flushed.
void vider_seau(benchmark::State& state, std::size_t distinctes) {
  const std::size_t k = static_cast<std::size_t>(state.range(0));
  const std::size_t W = k / 32 + 1;
  const std::size_t n = 134217600 / (8 * W) / 20;
  const std::size_t DISTINCTES = distinctes != 0 ? distinctes : n;
  std::mt19937_64 g(k);
  const std::vector<ct::CleKmer> pool = cles_au_hasard(k, DISTINCTES, g);
  auto s = gb::Seaux::avec_budget(k, 1, 256 << 20, false);
  std::vector<ct::CleKmer> lot(n);
  std::uint64_t enregistrements = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& c : lot) c = pool[g() % DISTINCTES];
    s->ajouter(0, lot, true);
    state.ResumeTiming();
    s->vider();
    enregistrements += n;
  }
  s->sceller();
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(enregistrements), benchmark::Counter::kIsRate);
}
void BM_VidageSeau(benchmark::State& state) { vider_seau(state, 4000000); }
// The same flush with its records drawn from as many keys as it holds: about a third of them repeat
// a key, as in a flush of the 5 Mb run's pass 1 (a read error's k-mer once, a genome's about once or
// twice a flush).
void BM_VidageSeauRepetes(benchmark::State& state) { vider_seau(state, 0); }

// The counts' histogram of one merged range, as the in-order hand-over adds it: the 580,000 keys of
// a K=77 bucket at 8 threads, 80 % seen once (the reads' errors), 5 % two or three times, the rest
// 10 to 60 times (the genome's). Counts per second.
void BM_HistogrammePlage(benchmark::State& state) {
  constexpr std::size_t N = 580000;
  std::mt19937_64 g(77);
  std::vector<std::uint32_t> comptes(N);
  for (auto& c : comptes) {
    const std::uint64_t u = g() % 100;
    c = u < 80 ? 1 : u < 85 ? static_cast<std::uint32_t>(2 + g() % 2) : static_cast<std::uint32_t>(10 + g() % 51);
  }
  std::vector<std::uint64_t> h;
  std::uint64_t n = 0;
  for (auto _ : state) {
    orvan::graphasm::core_index::ajouter_histogramme(h, comptes, 2);
    n += N;
  }
  benchmark::DoNotOptimize(h.data());
  state.counters["counts_per_s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_HistogrammePlage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FusionSeau)->Arg(21)->Arg(55)->Arg(77)->ArgName("K")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VidageSeau)->Arg(22)->Arg(56)->Arg(78)->ArgName("w")->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_VidageSeauRepetes)->Arg(22)->Arg(56)->Arg(78)->ArgName("w")->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_ComptageDemo)
    ->ArgsProduct({{21, 33, 55}, {0, 1}})
    ->ArgNames({"K", "disk"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_ComptageEtroit1Mb)
    ->ArgsProduct({{22, 56, 78}, {96}})
    ->ArgNames({"K", "margin_mib"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_ComptageSimule5Mb)
    ->ArgsProduct({{21, 33, 55}, {0, 1}})
    ->ArgNames({"K", "disk"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
