// Throughput of the stream and FASTQ reading layers on the demo reads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"

namespace base = orvan::base;

namespace {

const char* kDemoReads = "/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz";

// The demo reads decompressed once into a plain file beside the system's temporary folder.
const std::filesystem::path& plain_copy() {
  // Written on the first call and reused afterwards. The stream is a temporary that closes within
  // its statement, so the file is complete when the path is returned.
  static std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() / "orvan-bench-short_reads_1.fastq";
    auto in = base::open_input(kDemoReads);
    std::ofstream(p, std::ios::binary) << base::read_all(*in);
    return p;
  }();
  return path;
}

void read_records(benchmark::State& state, const std::filesystem::path& path) {
  // Both totals grow over all iterations, so they go into the rates as they are, without a factor
  // for the iteration count.
  std::uint64_t records = 0, bytes = 0;
  base::SeqRecord rec;
  for (auto _ : state) {
    auto reader = base::FastxReader::open(path);
    while (reader.next(rec)) {
      ++records;
      // The 6 covers what a four-line FASTQ record holds besides its fields: '@', '+' and four
      // newlines. Name "r1" with 4 bases and 4 qualities gives 2 + 4 + 4 + 6 = 16 bytes.
      bytes += rec.name.size() + rec.seq.size() + rec.qual.size() + 6;
    }
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_FastqReaderGzip(benchmark::State& state) { read_records(state, kDemoReads); }
// plain_copy() is evaluated before read_records starts its loop, so making the copy is not timed.
void BM_FastqReaderPlain(benchmark::State& state) { read_records(state, plain_copy()); }

// The decompression limit: the same gzip bytes undone and thrown away.
void BM_GzipDecompressOnly(benchmark::State& state) {
  std::vector<char> buf(1 << 20);
  // Counts the bytes after decompression, which makes this rate comparable with that of the two
  // readers.
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    auto in = base::open_input(kDemoReads);
    while (std::size_t k = in->read(buf.data(), buf.size())) bytes += k;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_GzipWrite(benchmark::State& state) {
  auto in = base::open_input(plain_copy());
  // The whole text is held in memory before the loop, so reading it is not part of the time.
  std::string data = base::read_all(*in);
  auto out_path = std::filesystem::temp_directory_path() / "orvan-bench-out.fastq.gz";
  for (auto _ : state) {
    auto out = base::open_output(out_path, {.compression = base::Compression::gzip, .level = static_cast<int>(state.range(0))});
    out->write(data);
    // Finishing belongs to the timed work, since a compressor may hold data back until its stream
    // is ended.
    out->finish();
  }
  std::filesystem::remove(out_path);
  // The rate refers to the uncompressed size, so levels 1 and 6 can be compared although their
  // outputs differ in length.
  state.SetBytesProcessed(static_cast<std::int64_t>(data.size() * state.iterations()));
}

}  // namespace

BENCHMARK(BM_FastqReaderGzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastqReaderPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipDecompressOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipWrite)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
