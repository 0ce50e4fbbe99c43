// Input inspection plus fingerprint on the demo read pair, in MB/s of decompressed reads,
// beside the same work done by the system's `zcat | sha256sum` on the same files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "inputs/sample_inspection.hpp"
#include "orvan/base/stream.hpp"

namespace {

const std::filesystem::path kR1 = "/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz";
const std::filesystem::path kR2 = "/usr/share/unicycler-data/sample_data/short_reads_2.fastq.gz";

// Reads in chunks of 64 KiB and keeps just the count, so memory use does not depend on the file's
// size.
std::uint64_t decompressed_size(const std::filesystem::path& path) {
  auto in = orvan::base::open_input(path);
  std::vector<char> buf(1 << 16);
  std::uint64_t total = 0;
  while (std::size_t n = in->read(buf.data(), buf.size())) total += n;
  return total;
}

std::uint64_t pair_bytes() {
  // Both files are decompressed once, on the first call. The benchmarks ask for the figure after
  // their loops, so this work is not timed, and sharing one figure puts the two rates on the same
  // scale.
  static const std::uint64_t bytes = decompressed_size(kR1) + decompressed_size(kR2);
  return bytes;
}

void BM_InspectPairedReads(benchmark::State& state) {
  if (!std::filesystem::exists(kR1)) {
    state.SkipWithError("demo reads not installed");
    return;
  }
  std::uint64_t records = 0;
  for (auto _ : state) {
    auto files = orvan::engine::inspect_sample_inputs("fastq_paired", {kR1, kR2});
    // Just the first file's records are counted: each pair has one read there, so the counter
    // gives pairs and not single reads.
    records += files[0].records;
    benchmark::DoNotOptimize(files);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(pair_bytes() * state.iterations()));
  state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InspectPairedReads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: decompress and fingerprint each file with the system's own tools.
void BM_ZcatSha256Reference(benchmark::State& state) {
  if (!std::filesystem::exists(kR1)) {
    state.SkipWithError("demo reads not installed");
    return;
  }
  // The two files are handled one after the other, since && starts the second pipeline after the
  // first has succeeded. The digests are thrown away; just the time matters.
  const std::string command = "zcat '" + kR1.string() + "' | sha256sum > /dev/null && zcat '" + kR2.string() +
                              "' | sha256sum > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      // Marks the benchmark as failed and leaves, so that no rate is worked out from an incomplete
      // run.
      state.SkipWithError("zcat | sha256sum failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(pair_bytes() * state.iterations()));
}
// The work happens in child processes, whose CPU time is not this process's own, so the wall time
// is reported.
BENCHMARK(BM_ZcatSha256Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

