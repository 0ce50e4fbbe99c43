// Mapping speed (seeds, chains, regions; no base-level alignment yet): the demo long reads against the demo reference,
// and a 5 Mb random genome indexed and queried with pieces of itself carrying planted differences.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "orvan/anchormap/index.hpp"
#include "orvan/anchormap/map.hpp"
#include "orvan/anchormap/options.hpp"
#include "orvan/base/fastx.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvan::anchormap;

const fs::path kData = "/usr/share/unicycler-data/sample_data";

void read_all(const fs::path& p, std::vector<std::string>& names, std::vector<std::string>& seqs, size_t limit) {
  auto r = orvan::base::FastxReader::open(p);
  orvan::base::SeqRecord rec;
  while (seqs.size() < limit && r.next(rec)) {
    names.emplace_back(rec.name);
    seqs.emplace_back(rec.seq);
  }
}

// Regions of one query; returns their count so the work is not optimised away.
size_t map_one(const AmIdx& idx, const MapOptions& mo, const std::string& q) {
  return am_map(idx, mo, q, "query").regs.size();
}

void BM_LongReadsAgainstReference(benchmark::State& state) {
  std::vector<std::string> rn, rs, qn, qs;
  read_all(kData / "reference.fasta", rn, rs, 100);
  read_all(kData / "long_reads_low_depth.fastq.gz", qn, qs, 2000);
  IndexOptions io;
  MapOptions mo;
  set_opt(std::nullopt, io, mo);
  set_opt("map-ont", io, mo);
  mo.max_seed_occ = 100;
  const AmIdx idx = AmIdx::from_seqs(io.w, io.k, io.flags & 1, rn, rs);
  size_t bases = 0;
  for (auto _ : state) {
    for (const auto& q : qs) {
      benchmark::DoNotOptimize(map_one(idx, mo, q));
      bases += q.size();
    }
  }
  state.counters["reads/s"] =
      benchmark::Counter(static_cast<double>(qs.size() * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bases/s"] = benchmark::Counter(static_cast<double>(bases), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LongReadsAgainstReference)->Unit(benchmark::kMillisecond);

void BM_IndexAndMap5Mb(benchmark::State& state) {
  std::mt19937 rng(11);
  std::string g(5000000, 'A');
  for (auto& c : g) c = "ACGT"[rng() & 3];
  std::vector<std::string> pieces;
  for (size_t st = 0; st + 50000 <= g.size(); st += 50000) {
    std::string p = g.substr(st, 50000);
    for (size_t i = 0; i < p.size(); i += 97) p[i] = p[i] == 'A' ? 'G' : 'A';
    pieces.push_back(std::move(p));
  }
  IndexOptions io;
  MapOptions mo;
  set_opt(std::nullopt, io, mo);
  set_opt("asm5", io, mo);
  mo.max_seed_occ = 100;
  for (auto _ : state) {
    const AmIdx idx = AmIdx::from_seqs(io.w, io.k, false, {"g"}, {g});
    for (const auto& p : pieces) benchmark::DoNotOptimize(map_one(idx, mo, p));
  }
  state.counters["Mb/s"] =
      benchmark::Counter(10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexAndMap5Mb)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
