// Mapping speed with base-level alignment and PAF lines: the demo long reads against the demo
// reference, and a 5 Mb random genome queried with 50 kb pieces of itself carrying planted
// substitutions and indels; each at 1 thread and at every core. Also the alignment kernel alone
// in its plain, SSE2 and SSE4.1 copies.
#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <sys/resource.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

// The kernel copies are internal to the library; the benchmark picks them directly.
#include "../../libs/anchormap/src/align/ksw_kernels.hpp"
#include "orvan/anchormap/index.hpp"
#include "orvan/anchormap/ksw.hpp"
#include "orvan/anchormap/map.hpp"
#include "orvan/anchormap/options.hpp"
#include "orvan/base/fastx.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvan::anchormap;

const fs::path kData = "/usr/share/unicycler-data/sample_data";

// Appends to two parallel vectors, so names[i] belongs to seqs[i]. One record object is refilled
// by each next(), which is why its id and bases go into strings of their own before the next read.
void read_all(const fs::path& p, std::vector<std::string>& names, std::vector<std::string>& seqs) {
  auto r = orvan::base::FastxReader::open(p);
  orvan::base::SeqRecord rec;
  while (r.next(rec)) {
    names.emplace_back(rec.id());
    seqs.emplace_back(rec.seq);
  }
}

// Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB. It is a high-water mark of the
// whole process and never falls: a benchmark that runs later also reports the peak of those before
// it.
double peak_rss_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// An argument of 0 stands for the core count; anything above 0 is taken as the thread count
// itself.
int threads_arg(const benchmark::State& state) {
  return state.range(0) > 0 ? static_cast<int>(state.range(0)) : static_cast<int>(std::thread::hardware_concurrency());
}

// Maps every query on `threads` threads; returns the number of PAF lines.
size_t map_all(const AmIdx& idx, const MapOptions& mo, const std::vector<std::string>& qs, int threads) {
  // The cap holds just while this object lives, so it must stay in the same scope as the parallel
  // loop.
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
  std::vector<size_t> lines(qs.size());
  // Each task writes its own slot of `lines`, so no lock is needed; the slots are summed after the
  // loop has joined.
  tbb::parallel_for(size_t{0}, qs.size(), [&](size_t i) { lines[i] = am_map_paf(idx, mo, qs[i], "query").size(); });
  size_t n = 0;
  for (const size_t l : lines) n += l;
  return n;
}

void BM_LongReadsAgainstReference(benchmark::State& state) {
  std::vector<std::string> rn, rs, qn, qs;
  read_all(kData / "reference.fasta", rn, rs);
  read_all(kData / "long_reads_high_depth.fastq.gz", qn, qs);
  IndexOptions io;
  MapOptions mo;
  // The call without a preset comes first, the named preset next and the benchmark's own settings
  // last, so that these have the final word.
  set_opt(std::nullopt, io, mo);
  set_opt("map-ont", io, mo);
  mo.max_seed_occ = 100;
  // Or-ing adds the two output flags and keeps those the preset set.
  mo.flags |= FLAG_CIGAR | FLAG_OUT_CG;
  // Built before the timed loop, so this benchmark measures mapping alone, while the 5 Mb one
  // below also times its index.
  const AmIdx idx = AmIdx::from_seqs(io.w, io.k, io.flags & 1, rn, rs);
  const int threads = threads_arg(state);
  size_t bases = 0;
  for (const auto& q : qs) bases += q.size();
  for (auto _ : state) benchmark::DoNotOptimize(map_all(idx, mo, qs, threads));
  state.counters["threads"] = threads;
  state.counters["reads/s"] =
      benchmark::Counter(static_cast<double>(qs.size() * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["Mbases/s"] =
      benchmark::Counter(static_cast<double>(bases * state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = peak_rss_mb();
}
// Wall time is needed because the mapping is spread over worker threads, whose CPU time the main
// thread's clock would miss.
BENCHMARK(BM_LongReadsAgainstReference)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Genome5MbAgainstItself(benchmark::State& state) {
  // A fixed seed gives the same genome and the same planted changes in each run, which keeps
  // timings comparable.
  std::mt19937 rng(11);
  std::string g(5000000, 'A');
  for (auto& c : g) c = "ACGT"[rng() & 3];
  std::vector<std::string> pieces;
  // Steps without overlap: 5,000,000 / 50,000 gives 100 pieces, the last starting at 4,950,000.
  for (size_t st = 0; st + 50000 <= g.size(); st += 50000) {
    std::string p = g.substr(st, 50000);
    // Since 97 % 3 is 1, the three kinds of change take turns: i = 50 inserts "TG", i = 147
    // substitutes, i = 244 erases 1 + 244 % 4 = 1 base, and erasures span 1 to 4 bases. The
    // positions refer to the piece as already edited, so p.size() is read afresh each time, and
    // the margin of 10 keeps each erasure inside the piece.
    for (size_t i = 50; i + 10 < p.size(); i += 97) {
      if (i % 3 == 0)
        p[i] = p[i] == 'A' ? 'G' : 'A';
      else if (i % 3 == 1)
        p.erase(i, 1 + i % 4);
      else
        p.insert(i, "TG");
    }
    pieces.push_back(std::move(p));
  }
  IndexOptions io;
  MapOptions mo;
  set_opt(std::nullopt, io, mo);
  set_opt("asm10", io, mo);
  mo.max_seed_occ = 100;
  mo.flags |= FLAG_CIGAR | FLAG_OUT_CG;
  const int threads = threads_arg(state);
  for (auto _ : state) {
    const AmIdx idx = AmIdx::from_seqs(io.w, io.k, false, {"g"}, {g});
    benchmark::DoNotOptimize(map_all(idx, mo, pieces, threads));
  }
  state.counters["threads"] = threads;
  state.counters["contigs/s"] =
      benchmark::Counter(static_cast<double>(pieces.size() * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = peak_rss_mb();
}
BENCHMARK(BM_Genome5MbAgainstItself)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_KernelCopies(benchmark::State& state) {
  const auto kind = static_cast<detail::KernelKind>(state.range(0));
  // SSE4.1 instructions would crash a processor lacking them, so that copy runs just when it is
  // also the best one the library picks here.
  if (kind == detail::KernelKind::Sse41 && detail::best_kernel() != detail::KernelKind::Sse41) {
    state.SkipWithError("no SSE4.1");
    return;
  }
  std::mt19937 rng(5);
  std::vector<uint8_t> t(5000), q;
  for (auto& c : t) c = static_cast<uint8_t>(rng() % 4);
  q = t;
  // Adding 1 modulo 4 always yields another base code (3 becomes 0), so each of the 82 positions
  // 30, 91, 152 and so on is a true mismatch.
  for (size_t i = 30; i < q.size(); i += 61) q[i] = static_cast<uint8_t>((q[i] + 1) % 4);
  const std::vector<int8_t> mat = ksw_gen_simple_mat(5, 2, 4, 1);
  ExtensionResult ez;
  for (auto _ : state) {
    detail::ksw_extd2_with(detail::kernels(kind), static_cast<int32_t>(q.size()), q.data(),
                           static_cast<int32_t>(t.size()), t.data(), 5, mat.data(), 4, 2, 24, 1, 751, 400, -1, 0, ez);
    benchmark::DoNotOptimize(ez.end_to_end_score);
  }
  // The band of 751 on both sides of the diagonal is 2 * 751 + 1 = 1503 cells wide, so one call
  // counts as 5000 * 1503 = 7,515,000 cells. This is nominal: band cells falling outside the
  // matrix at its corners are counted too. A change of the band argument above must be repeated
  // here.
  state.counters["Gcells/s"] = benchmark::Counter(5000.0 * 1503 * static_cast<double>(state.iterations()) / 1e9,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KernelCopies)
    ->Arg(static_cast<int>(detail::KernelKind::Plain))
    ->Arg(static_cast<int>(detail::KernelKind::Sse2))
    ->Arg(static_cast<int>(detail::KernelKind::Sse41))
    ->Unit(benchmark::kMillisecond);

}  // namespace
