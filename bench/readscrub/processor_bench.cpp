// Throughput of readscrub on real reads: single-end and paired-end gzip in and out with 1, 2 and
// all threads, next to the physical limit of gzip decompression plus compression of the same bytes.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "orvan/base/stream.hpp"
#include "orvan/readscrub/processor.hpp"

namespace {

namespace fs = std::filesystem;
using orvan::readscrub::Options;

// The name goes into the benchmark label; r1 and r2 are paths to gzip files, and single-end runs
// use r1 alone.
struct Dataset {
  const char* name;
  std::string r1, r2;
};

// The position in this list is the first benchmark argument. It is used as an index with no range
// check, so the values in args() must stay below the number of entries.
std::vector<Dataset> datasets() {
  const std::string sp = std::string(ORVAN_SOURCE_DIR) + "/data/seqprep/usr/share/doc/seqprep/examples/SimTest/";
  return {{"demo", "/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz",
           "/usr/share/unicycler-data/sample_data/short_reads_2.fastq.gz"},
          {"simseq10k", sp + "simSeq10k_1.fq.gz", sp + "simSeq10k_2.fq.gz"}};
}

// Returns the whole decompressed content in memory. A file that can't be opened gives an empty
// string, and a read error ends the loop with the bytes read so far, so callers see no difference
// between a failure and a short file.
std::string gunzip(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  std::string out;
  if (!f) return out;
  char buf[1 << 16];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  gzclose(f);
  return out;
}

std::int64_t count_lines(const std::string& s) {
  return static_cast<std::int64_t>(std::count(s.begin(), s.end(), '\n'));
}

// The process id keeps parallel runs of the program apart. Within one process the path stays the
// same, and each call makes the folder again if an earlier benchmark removed it.
std::string scratch() {
  fs::path p = fs::temp_directory_path() / ("readscrub-bench-" + std::to_string(::getpid()));
  fs::create_directories(p);
  return p.string();
}

// An argument of 0 stands for all hardware threads: on a machine with 8 of them, 0 gives 8 while 2
// stays 2.
int threads_of(int arg) { return arg > 0 ? arg : static_cast<int>(std::thread::hardware_concurrency()); }

void run_processor(benchmark::State& state, bool paired) {
  const Dataset d = datasets()[static_cast<std::size_t>(state.range(0))];
  // The second file is needed only for paired runs, so single-end figures can be had from r1
  // alone.
  if (!fs::exists(d.r1) || (paired && !fs::exists(d.r2))) {
    state.SkipWithError("input reads absent");
    return;
  }
  // Decompressed before the timed loop, and used only to count reads and bytes for the rates. In a
  // single-end run raw2 is empty and adds nothing to either.
  const std::string raw1 = gunzip(d.r1), raw2 = paired ? gunzip(d.r2) : std::string();
  const std::string dir = scratch();
  Options o;
  o.length_filter.enabled = true;
  o.in1 = d.r1;
  o.out1 = dir + "/out1.fq.gz";
  if (paired) {
    o.in2 = d.r2;
    o.out2 = dir + "/out2.fq.gz";
  }
  o.thread = threads_of(static_cast<int>(state.range(1)));
  // Each iteration is a complete run from gzip files to gzip files, writing to the same output
  // paths, so file access is part of the time.
  for (auto _ : state) {
    if (paired) {
      auto r = orvan::readscrub::PairEndProcessor::process(o);
      benchmark::DoNotOptimize(r.filter.filter_read_stats[0]);
    } else {
      auto r = orvan::readscrub::SingleEndProcessor::process(o);
      benchmark::DoNotOptimize(r.filter.filter_read_stats[0]);
    }
  }
  // A FASTQ record has four lines. Two paired files of 40,000 lines each count as 20,000 reads,
  // since both mates of a pair are counted.
  const std::int64_t reads = (count_lines(raw1) + count_lines(raw2)) / 4;
  state.SetItemsProcessed(state.iterations() * reads);
  // The byte rate is over uncompressed data, as in BM_GzipRoundTripLimit, so that the two can be
  // compared directly.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(raw1.size() + raw2.size()));
  state.SetLabel(std::string(d.name) + " threads=" + std::to_string(o.thread));
  // Must come after the loop, as out1 and out2 lie in this folder.
  fs::remove_all(dir);
}

void BM_SingleEndGzip(benchmark::State& state) { run_processor(state, false); }
void BM_PairedEndGzip(benchmark::State& state) { run_processor(state, true); }

// The physical limit: decompress the same inputs and compress the same bytes in 128 KiB
// gzip members on the same number of threads, with no read processing at all.
void BM_GzipRoundTripLimit(benchmark::State& state) {
  const Dataset d = datasets()[static_cast<std::size_t>(state.range(0))];
  if (!fs::exists(d.r1) || !fs::exists(d.r2)) {
    state.SkipWithError("input reads absent");
    return;
  }
  const int threads = threads_of(static_cast<int>(state.range(1)));
  // The arena caps the threads of the parallel loops run inside execute(), the nested ones
  // included; outside it they would use TBB's default number.
  tbb::task_arena arena(threads);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    std::string raw[2];
    arena.execute([&] {
      // Each task writes only its own element of raw, so no lock is needed. At most two threads
      // can be busy here, as one gzip file is decompressed by one task.
      tbb::parallel_for(0, 2, [&](int i) { raw[i] = gunzip(i == 0 ? d.r1 : d.r2); });
      for (const auto& r : raw) {
        const std::size_t block = 128u << 10;
        // Rounds up, so that a partial last block is counted: 300,000 bytes give 3 blocks, two of
        // 131,072 and one of 37,856. An empty input gives 0 blocks and the loop below does
        // nothing.
        const std::size_t n = (r.size() + block - 1) / block;
        std::vector<std::string> out(n);
        tbb::parallel_for(std::size_t{0}, n, [&](std::size_t b) {
          // substr cuts the last block at the end of the data. Blocks are independent members with
          // an output string each, so they can be compressed in any order.
          orvan::base::gzip_member(std::string_view(r).substr(b * block, block), 4, out[b]);
        });
        benchmark::DoNotOptimize(out.data());
      }
    });
    bytes = static_cast<std::int64_t>(raw[0].size() + raw[1].size());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetLabel(std::string(d.name) + " threads=" + std::to_string(threads));
}

// The gzip floor of one readscrub run (bench/readscrub/run-ratios.sh sets the files): the
// run's gzip inputs decompressed and its gzip outputs compressed again in 128 KiB members at
// the run's level, with the same libraries, on ORVAN_FLOOR_THREADS threads.
std::vector<std::string> env_list(const char* name) {
  // Splits a comma-separated environment variable. An unset variable counts as empty and gives an
  // empty list, which the caller takes as a reason to skip.
  std::vector<std::string> out;
  const char* v = std::getenv(name);
  std::string s = v ? v : "";
  for (std::size_t pos = 0; pos < s.size();) {
    std::size_t comma = s.find(',', pos);
    if (comma == std::string::npos) comma = s.size();
    // Empty fields are dropped: "a,,b," gives a and b.
    if (comma > pos) out.push_back(s.substr(pos, comma - pos));
    pos = comma + 1;
  }
  return out;
}

void BM_GzipFloorOfRun(benchmark::State& state) {
  const auto inputs = env_list("ORVAN_FLOOR_INPUTS"), outputs = env_list("ORVAN_FLOOR_OUTPUTS");
  if (inputs.empty() || outputs.empty()) {
    state.SkipWithError("ORVAN_FLOOR_INPUTS and ORVAN_FLOOR_OUTPUTS name the run's gzip files");
    return;
  }
  const char* t = std::getenv("ORVAN_FLOOR_THREADS");
  const char* l = std::getenv("ORVAN_FLOOR_LEVEL");
  // Two threads when the variable is unset; text that is not a number reads as 0 and is raised to
  // 1.
  const int threads = t ? std::max(1, std::atoi(t)) : 2;
  const int level = l ? std::atoi(l) : 4;
  std::vector<std::string> raw_out;
  // The outputs are decompressed before timing starts, because the run itself only compresses
  // them.
  for (const auto& o : outputs) raw_out.push_back(gunzip(o));
  tbb::task_arena arena(threads);
  for (auto _ : state) {
    arena.execute([&] {
      // One index range covers both kinds of work, so decompression and compression share the
      // threads. With 2 inputs and 3 outputs, k of 0 and 1 decompress, and 2 to 4 compress
      // raw_out[0] to raw_out[2].
      tbb::parallel_for(std::size_t{0}, inputs.size() + raw_out.size(), [&](std::size_t k) {
        if (k < inputs.size()) {
          benchmark::DoNotOptimize(gunzip(inputs[k]).size());
          return;
        }
        const std::string& r = raw_out[k - inputs.size()];
        const std::size_t block = 128u << 10;
        const std::size_t n = (r.size() + block - 1) / block;
        std::vector<std::string> out(n);
        // The nested loop lets idle threads take blocks of a large output instead of leaving it to
        // one thread.
        tbb::parallel_for(std::size_t{0}, n, [&](std::size_t b) {
          orvan::base::gzip_member(std::string_view(r).substr(b * block, block), level, out[b]);
        });
        benchmark::DoNotOptimize(out.data());
      });
    });
  }
  state.SetLabel("threads=" + std::to_string(threads) + " level=" + std::to_string(level));
}
// Wall-clock time is reported because the work is spread over threads, and CPU time of the main
// thread alone would miss most of it.
BENCHMARK(BM_GzipFloorOfRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Registers six runs per benchmark: both datasets, each with 1, 2 and all threads (0, see
// threads_of).
void args(benchmark::internal::Benchmark* b) {
  for (int data : {0, 1})
    for (int threads : {1, 2, 0}) b->Args({data, threads});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_SingleEndGzip)->Apply(args);
BENCHMARK(BM_PairedEndGzip)->Apply(args);
BENCHMARK(BM_GzipRoundTripLimit)->Apply(args);

}  // namespace
