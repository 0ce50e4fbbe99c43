// The contig analyzer on a 5 Mb assembly against its reference: a real Klebsiella assembly (its
// records joined as the reference) cut into 200 contigs with a planted substitution every 2 kb,
// aligned in process, read back and analysed. Reports the whole analysis' time, the mapper's
// share (index and mapping alone) and the peak memory. Also, when the assembler is built, the
// demo reads' own assembly against the demo reference: genome fraction, misassemblies, NGA50.
// And the asmqual program itself run whole on the same 5 Mb assembly and reference (every report,
// plot and page), with --threads 2 and 8: its wall time and its own peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "orvan/anchormap/index.hpp"
#include "orvan/anchormap/map.hpp"
#include "orvan/asmqual/ca/align_contigs.hpp"
#include "orvan/asmqual/ca/analyze_contigs.hpp"
#include "orvan/asmqual/ca/coverage.hpp"
#include "orvan/asmqual/ca/save_results.hpp"
#include "orvan/asmqual/fasta.hpp"
#include "orvan/asmqual/n50.hpp"
#include "orvan/asmqual/report/fields.hpp"
#include "orvan/base/atomic_file.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvan::asmqual;

double peak_rss_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Writes the reference and the contigs into a folder of its own on construction and removes it on
// destruction. Copying is deleted, since a dying copy would take the folder away from the other.
struct Inputs {
  fs::path dir, reference, contigs;
  std::size_t genome = 0;

  Inputs() {
    const fs::path source =
        fs::path(std::string(ORVAN_SOURCE_DIR)) / "data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz";
    std::string seq;
    // Joins the records in file order into a single sequence, which becomes the one reference
    // record "genome".
    for (const auto& rec : read_fasta_one_time(source)) seq += rec.seq;
    genome = seq.size();
    dir = fs::temp_directory_path() / ("asmqual_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    reference = dir / "reference.fa";
    contigs = dir / "contigs.fa";
    write_fasta(reference, {{"genome", seq}});
    std::vector<FastaRecord> pieces;
    // Integer division leaves up to 199 bases over, and the last contig takes them: 5,400,123
    // bases give 199 pieces of 27,000 and a last one of 27,123.
    const std::size_t piece = seq.size() / 200;
    for (std::size_t i = 0; i < 200; ++i) {
      std::string s = seq.substr(i * piece, i + 1 == 200 ? std::string::npos : piece);
      // The new base always differs from the old one: A becomes C, anything else becomes A. A
      // piece of 27,000 bases is changed at 1000, 3000 and so on up to 25,000, which makes 13
      // substitutions.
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

// Built on first use and shared by the benchmarks that need the 5 Mb files; they stay on disk
// until the program ends.
const Inputs& inputs() {
  static const Inputs in;
  return in;
}

// The numbers picked out of one analysis. The genome fraction is kept as the report's own text and
// stays empty when the report has no such entry.
struct Figures {
  std::int64_t misassemblies = 0;
  std::string genome_fraction;
  std::uint64_t nga50 = 0;
  std::size_t contigs = 0;
};

// Coordinates read back, every contig analysed, the metrics stored.
Figures analyse(const fs::path& coords, const fs::path& reference, const fs::path& contigs) {
  const ca::CaParams params;
  const auto table = ca::parse_coords(orvan::base::read_file(coords));
  const GenomeStats stats = get_genome_stats(reference);
  ca::RefLengths lengths;
  std::unordered_map<std::string, std::vector<std::uint64_t>> ns;
  // Summed over all reference records; it serves both the saved metrics and, further down, the
  // NGA50, which is measured against the reference length and not the assembly's.
  std::int64_t total = 0;
  for (const auto& [name, len] : stats.record_lengths) {
    lengths[name] = static_cast<std::int64_t>(len);
    total += static_cast<std::int64_t>(len);
  }
  for (const auto& [name, pos] : stats.n_positions) ns[name] = pos;
  ca::CaOutput out = ca::CaOutput::prepared();
  std::string names, info;
  const auto an = ca::analyze_assembly(out, contigs, names, info, table, lengths, ns, {}, params);
  report::Report rep("asm");
  const report::Fields fields(90, {0, 1000, 5000, 10000, 25000, 50000}, {1, 5, 10}, {0, 300, 1500, 3000});
  ca::save_result(an.result, rep, fields, an.indel_lengths, {an.mismatches, an.covered_bases, total}, params);
  Figures f;
  // Readable just after save_result has filled the report. The misassembly count is dereferenced
  // directly, so it must be present and hold a 64-bit integer, while the genome fraction may be
  // absent.
  f.misassemblies = std::get<std::int64_t>(*rep.get("# misassemblies"));
  if (const auto* g = rep.get("Genome fraction (%)")) f.genome_fraction = std::get<std::string>(*g);
  std::vector<std::uint64_t> blocks;
  for (auto l : an.result.aligned_lengths) blocks.push_back(static_cast<std::uint64_t>(l));
  // Sorting through reverse iterators puts the longest block first, the order in which an NG value
  // is accumulated. With a reference of 100 and blocks of 40, 30 and 20, the sum passes 50 at the
  // second block, so the value is 30. When the blocks never reach half of the reference there is
  // no such length, and 0 is reported.
  std::sort(blocks.rbegin(), blocks.rend());
  f.nga50 = ng_and_lg(blocks, static_cast<std::uint64_t>(total), 50).nx.value_or(0);
  f.contigs = an.result.contig_aligned_lengths.size();
  return f;
}

void BM_AnalyzeAssembly5Mb(benchmark::State& state) {
  const Inputs& in = inputs();
  const ca::CaParams params;
  // Each iteration writes the alignments to this file and the analysis reads them back, so the
  // disk round trip is part of the measured time.
  const fs::path coords = in.dir / "asm.coords";
  double mapper_seconds = 0, whole_seconds = 0;
  Figures f;
  for (auto _ : state) {
    // A clock of its own runs beside the benchmark's, because the mapper's share needs the total
    // seconds of this stretch as a plain number.
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ca::align_contigs_native(coords, in.reference, in.contigs, params));
    f = analyse(coords, in.reference, in.contigs);
    whole_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The mapper alone on the same inputs: the index and the mapping of every contig.
    state.PauseTiming();
    const auto [io, mo] = ca::build_map_opt(params);
    // Both files are read before the mapper's clock starts, so that it covers just the index and
    // the mapping.
    const auto ref = read_fasta_one_time(in.reference);
    const auto contigs = read_fasta_one_time(in.contigs);
    const auto m0 = std::chrono::steady_clock::now();
    // Using the first record alone is enough because the reference file was written with a single
    // one.
    const auto idx = orvan::anchormap::AmIdx::from_seqs(io.w, io.k, false, {ref[0].name}, {ref[0].seq});
    std::size_t n = 0;
    // The contigs are mapped one after another on this thread. The line counts are summed so that
    // the result is used and the work cannot be dropped.
    for (const auto& c : contigs) n += orvan::anchormap::am_map_paf(idx, mo, c.seq, c.name).size();
    mapper_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - m0).count();
    benchmark::DoNotOptimize(n);
    state.ResumeTiming();
  }
  state.counters["genome_bases"] = static_cast<double>(in.genome);
  state.counters["contigs"] = static_cast<double>(f.contigs);
  state.counters["misassemblies"] = static_cast<double>(f.misassemblies);
  // Both sums cover the same iterations, so 2 s of mapping against 8 s of analysis gives 0.25. The
  // mapping is a separate repeat and not a part cut out of the timed run, which makes the share an
  // estimate.
  state.counters["mapper_share"] = mapper_seconds / whole_seconds;
  state.counters["peak_rss_mb"] = peak_rss_mb();
  // One base counts as one byte, so the reported bytes per second read as reference bases per
  // second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.genome));
}
BENCHMARK(BM_AnalyzeAssembly5Mb)->Unit(benchmark::kMillisecond)->Iterations(2);

// The demo short reads assembled by the project's assembler, then analysed against the demo
// reference. Skipped when the assembler is not built.
void BM_DemoReadsAssembly(benchmark::State& state) {
  const fs::path assembler = fs::path(std::string(ORVAN_BINARY_DIR)) / "bin" / "graphasm-bin";
  const fs::path demo = "/usr/share/unicycler-data/sample_data";
  if (!fs::exists(assembler) || !fs::exists(demo / "short_reads_1.fastq.gz")) {
    state.SkipWithError("graphasm-bin or the demo reads missing");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("asmqual_bench_demo_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The single quotes keep a path with spaces in one argument, and the redirection keeps the
  // assembler's messages out of the benchmark's report.
  const std::string command = "'" + assembler.string() + "' '" + (dir / "asm").string() + "' '" +
                              (demo / "short_reads_1.fastq.gz").string() + "' '" +
                              (demo / "short_reads_2.fastq.gz").string() + "' > /dev/null 2>&1";
  // The assembly runs once, ahead of the timed loop, so its duration is not measured. This early
  // return removes the folder itself, as no destructor does it.
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError("the assembler failed");
    fs::remove_all(dir);
    return;
  }
  const fs::path contigs = dir / "asm" / "contigs.fasta";
  const fs::path reference = demo / "reference.fasta";
  Figures f;
  for (auto _ : state) {
    ca::align_contigs_native(dir / "asm.coords", reference, contigs, ca::CaParams{});
    f = analyse(dir / "asm.coords", reference, contigs);
  }
  state.counters["contigs"] = static_cast<double>(f.contigs);
  state.counters["misassemblies"] = static_cast<double>(f.misassemblies);
  // atof turns an empty or non-numeric text into 0, so an absent genome fraction shows as 0.
  state.counters["genome_fraction_pct"] = std::atof(f.genome_fraction.c_str());
  state.counters["NGA50"] = static_cast<double>(f.nga50);
  fs::remove_all(dir);
}
BENCHMARK(BM_DemoReadsAssembly)->Unit(benchmark::kMillisecond)->Iterations(1);

// POSIX leaves this declaration to the program; it is handed to posix_spawn so that the child
// inherits the environment.
extern "C" char** environ;

// The program started as a child and waited for; its peak memory from the child's own usage.
void BM_ProgramRun5Mb(benchmark::State& state) {
  const Inputs& in = inputs();
  const fs::path program = fs::path(std::string(ORVAN_BINARY_DIR)) / "bin" / "asmqual";
  if (!fs::exists(program)) {
    state.SkipWithError("asmqual not built");
    return;
  }
  const std::string threads = std::to_string(state.range(0));
  // Each thread count gets its own output folder, run_2 or run_8, inside the shared folder, so it
  // is deleted along with the inputs.
  const fs::path out = in.dir / ("run_" + threads);
  std::vector<std::string> args{program.string(), in.contigs.string(), "-r",   in.reference.string(), "-o",
                                out.string(),     "--threads",         threads};
  // Holds bare pointers into the strings of `args`, so `args` must neither change nor go away
  // before the last spawn. The closing null pointer marks the end of the list for the child.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // Just standard output goes to /dev/null; the child's error messages still reach the terminal.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  double peak_mb = 0;
  int status = 0;
  for (auto _ : state) {
    pid_t pid = 0;
    // posix_spawn returns the error number itself instead of setting errno, so anything but 0
    // means that no child was started and there is nothing to wait for.
    if (posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("could not start asmqual");
      break;
    }
    // wait4 fills in the usage of this one child. RUSAGE_CHILDREN would give the largest of all
    // children waited for so far, and the run with 2 threads could then hide the peak of the one
    // with 8.
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    peak_mb = std::max(peak_mb, static_cast<double>(ru.ru_maxrss) / 1024.0);
    // WEXITSTATUS has a meaning just for a normal exit, so WIFEXITED is tested first; a child
    // killed by a signal counts as failed as well.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("asmqual failed");
      break;
    }
  }
  // The error paths leave the loop with break and not return, so that this release is reached.
  posix_spawn_file_actions_destroy(&quiet);
  state.counters["genome_bases"] = static_cast<double>(in.genome);
  state.counters["child_peak_rss_mb"] = peak_mb;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.genome));
}
// The parent merely waits, so its own CPU time would be close to nothing; wall time shows the
// child's run.
BENCHMARK(BM_ProgramRun5Mb)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
