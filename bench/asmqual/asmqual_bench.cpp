// The contig analyzer's alignment step on a 5 Mb assembly against its reference: a real
// Klebsiella assembly (its records joined as the reference) cut into 200 contigs with a planted
// substitution every 2 kb, aligned in process and written as coordinate lines. Reports the
// whole step's time, the mapper's share (index and mapping alone) and the peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "orvan/anchormap/index.hpp"
#include "orvan/anchormap/map.hpp"
#include "orvan/asmqual/ca/align_contigs.hpp"
#include "orvan/asmqual/ca/coverage.hpp"
#include "orvan/asmqual/fasta.hpp"
#include "orvan/base/atomic_file.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvan::asmqual;

double peak_rss_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

struct Inputs {
  fs::path dir, reference, contigs;
  std::size_t genome = 0;

  Inputs() {
    const fs::path source =
        fs::path(std::string(ORVAN_SOURCE_DIR)) / "data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz";
    std::string seq;
    for (const auto& rec : read_fasta_one_time(source)) seq += rec.seq;
    genome = seq.size();
    dir = fs::temp_directory_path() / ("asmqual_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    reference = dir / "reference.fa";
    contigs = dir / "contigs.fa";
    write_fasta(reference, {{"genome", seq}});
    std::vector<FastaRecord> pieces;
    const std::size_t piece = seq.size() / 200;
    for (std::size_t i = 0; i < 200; ++i) {
      std::string s = seq.substr(i * piece, i + 1 == 200 ? std::string::npos : piece);
      for (std::size_t at = 1000; at < s.size(); at += 2000) s[at] = s[at] == 'A' ? 'C' : 'A';
      pieces.push_back({"contig_" + std::to_string(i + 1), std::move(s)});
    }
    write_fasta(contigs, pieces);
  }
  Inputs(const Inputs&) = delete;
  Inputs& operator=(const Inputs&) = delete;
  ~Inputs() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const Inputs& inputs() {
  static const Inputs in;
  return in;
}

void BM_AlignContigs5Mb(benchmark::State& state) {
  const Inputs& in = inputs();
  const ca::CaParams params;
  const fs::path coords = in.dir / "asm.coords";
  double mapper_seconds = 0, whole_seconds = 0;
  std::size_t lines = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ca::align_contigs_native(coords, in.reference, in.contigs, params));
    const auto t1 = std::chrono::steady_clock::now();
    whole_seconds += std::chrono::duration<double>(t1 - t0).count();
    // The mapper alone on the same inputs: the index and the mapping of every contig.
    state.PauseTiming();
    const auto [io, mo] = ca::build_map_opt(params);
    const auto ref = read_fasta_one_time(in.reference);
    const auto contigs = read_fasta_one_time(in.contigs);
    const auto m0 = std::chrono::steady_clock::now();
    const auto idx = orvan::anchormap::AmIdx::from_seqs(io.w, io.k, false, {ref[0].name}, {ref[0].seq});
    std::size_t n = 0;
    for (const auto& c : contigs) n += orvan::anchormap::am_map_paf(idx, mo, c.seq, c.name).size();
    mapper_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - m0).count();
    benchmark::DoNotOptimize(n);
    lines = ca::parse_coords(orvan::base::read_file(coords)).size();
    state.ResumeTiming();
  }
  state.counters["genome_bases"] = static_cast<double>(in.genome);
  state.counters["contigs_aligned"] = static_cast<double>(lines);
  state.counters["mapper_share"] = mapper_seconds / whole_seconds;
  state.counters["peak_rss_mb"] = peak_rss_mb();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.genome));
}
BENCHMARK(BM_AlignContigs5Mb)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
