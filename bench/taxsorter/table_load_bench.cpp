// hash.tsd mapped (as the program reads it) against the whole file copied into private memory in
// 2 MiB pages (as the loader did before): the first lookup after the load, with the file in the
// page cache and with its pages dropped from it, and a classification of reads from loading the
// table to the last line. Both read the same cells, so every line they write must be the same:
// the classification benchmarks refuse to run otherwise.
//
// The database is the bundle's (scripts/make-bundle's classifier database, 64 MB of table): give
// its folder as TAXSORTER_BENCH_DB; bench/taxsorter/table-load.sh makes it when absent. The reads
// are the first 20,000 of the demo read pair's first file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "orvan/base/fastx.hpp"
#include "orvan/taxsorter/classify.hpp"
#include "orvan/taxsorter/database.hpp"
#include "orvan/taxsorter/hash_table.hpp"
#include "orvan/taxsorter/spool.hpp"

namespace {

using namespace orvan::taxsorter;

constexpr std::size_t kLargePage = std::size_t{2} << 20;
const char* kReads = "/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz";

// The table read whole into private memory advised for 2 MiB pages, then looked up in place:
// the loader's former way, kept here only to be measured against the map.
class CopiedTable final : public HashLookup {
 public:
  explicit CopiedTable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
    struct stat st {};
    ::fstat(fd, &st);
    size_ = static_cast<std::size_t>(st.st_size);
    const std::size_t rounded = (size_ + kLargePage - 1) / kLargePage * kLargePage;
    void* raw = ::mmap(nullptr, rounded + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::system_error(errno, std::generic_category(), path);
    const auto at = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (at + kLargePage - 1) / kLargePage * kLargePage;
    if (start > at) ::munmap(raw, start - at);
    if (at + rounded + kLargePage > start + rounded)
      ::munmap(reinterpret_cast<void*>(start + rounded), at + rounded + kLargePage - (start + rounded));
    data_ = reinterpret_cast<std::uint8_t*>(start);
    mapped_ = rounded;
    ::madvise(data_, rounded, MADV_HUGEPAGE);
    for (std::size_t done = 0; done < size_;) {
      const ::ssize_t got = ::pread(fd, data_ + done, size_ - done, static_cast<::off_t>(done));
      if (got <= 0) {
        ::close(fd);
        throw std::system_error(got < 0 ? errno : EIO, std::generic_category(), path);
      }
      done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    capacity_ = read_le64(data_);
    value_bits_ = read_le64(data_ + 24);
    cells_ = data_ + CompactHashTable::kHeaderBytes;
  }
  ~CopiedTable() override { ::munmap(data_, mapped_); }
  CopiedTable(const CopiedTable&) = delete;
  CopiedTable& operator=(const CopiedTable&) = delete;

  std::uint32_t lookup(std::uint64_t minimizer) const override {
    return probe_cells(minimizer, capacity_, value_bits_,
                       [this](std::uint64_t i) { return read_le32(cells_ + 4 * i); });
  }
  void prefetch(std::uint64_t minimizer) const override {
    if (capacity_ != 0) __builtin_prefetch(cells_ + 4 * (fmix64(minimizer) % capacity_));
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0, mapped_ = 0;
  std::uint64_t capacity_ = 0, value_bits_ = 0;
  const std::uint8_t* cells_ = nullptr;
};

enum Way : int { kMapped = 0, kCopied = 1 };

std::unique_ptr<HashLookup> load(int way, const std::string& path) {
  if (way == kMapped) return std::make_unique<CompactHashTable>(CompactHashTable::load(path));
  return std::make_unique<CopiedTable>(path);
}

// The database folder, or none with the benchmark marked as not run.
std::optional<std::string> database(benchmark::State& state) {
  const char* db = std::getenv("TAXSORTER_BENCH_DB");
  if (db == nullptr || !std::filesystem::exists(std::filesystem::path(db) / "hash.tsd")) {
    state.SkipWithError("TAXSORTER_BENCH_DB: no database folder holding hash.tsd");
    return std::nullopt;
  }
  return std::string(db);
}

// The file's pages out of the page cache, so that the next load reads the disk.
void drop_pages(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// The minimizer of the first k-mer of the first read: a lookup the classification would make.
std::uint64_t first_minimizer(const DatabaseOptions& o, const std::string& read) {
  auto s = MinimizerScanner::with_params(static_cast<std::int64_t>(o.k), static_cast<std::int64_t>(o.l),
                                         o.spaced_seed_mask, o.toggle_mask, o.scanner_revcom_version() != 0);
  s.load_sequence({reinterpret_cast<const std::uint8_t*>(read.data()), read.size()});
  const auto m = s.next_minimizer();
  return m ? *m : 0;
}

struct Reads {
  std::string buffer;
  std::vector<RecordEntry> entries;
};

const Reads& demo_reads() {
  static const Reads reads = [] {
    Reads r;
    auto reader = orvan::base::FastxReader::open(kReads);
    orvan::base::SeqRecord rec;
    while (r.entries.size() < 20000 && reader.next(rec)) {
      RecordEntry e{};
      e.name_start = r.buffer.size();
      r.buffer += rec.name;
      e.name_end = e.mate1_start = r.buffer.size();
      r.buffer += rec.seq;
      e.mate1_end = r.buffer.size();
      e.mate2_start = e.mate2_end = e.name_start;
      r.entries.push_back(e);
    }
    return r;
  }();
  return reads;
}

// Args: the way (0 mapped, 1 copied), and whether the file's pages are dropped before each load.
void BM_FirstLookup(benchmark::State& state) {
  const auto db = database(state);
  if (!db) return;
  const std::string path = *db + "/hash.tsd";
  const DatabaseOptions opts = read_opts(*db);
  const RecordEntry& first = demo_reads().entries.at(0);
  const std::uint64_t m =
      first_minimizer(opts, demo_reads().buffer.substr(first.mate1_start, first.mate1_end - first.mate1_start));
  const bool cold = state.range(1) != 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      drop_pages(path);
      state.ResumeTiming();
    }
    std::unique_ptr<HashLookup> table = load(static_cast<int>(state.range(0)), path);
    benchmark::DoNotOptimize(table->lookup(m));
    state.PauseTiming();
    table.reset();  // the unmapping is no part of the first lookup
    state.ResumeTiming();
  }
  state.SetLabel(std::string(state.range(0) == kMapped ? "mapped" : "copied") +
                 (cold ? ", pages dropped" : ", cached"));
}
BENCHMARK(BM_FirstLookup)
    ->Args({kMapped, 0})
    ->Args({kCopied, 0})
    ->Args({kMapped, 1})
    ->Args({kCopied, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One worker's classification of the reads against `table`: the lines it writes.
std::string classify(const HashLookup& table, const Taxonomy& taxonomy, const DatabaseOptions& o) {
  Ctx ctx;
  ctx.k = static_cast<std::int64_t>(o.k);
  ctx.l = static_cast<std::int64_t>(o.l);
  ctx.spaced_seed_mask = o.spaced_seed_mask;
  ctx.toggle_mask = o.toggle_mask;
  ctx.minimum_hash_value = o.minimum_hash_value;
  ctx.revcom_version = o.scanner_revcom_version();
  ctx.hash = &table;
  ctx.taxonomy = &taxonomy;
  ctx.block_bytes = 4096;
  const Reads& reads = demo_reads();
  Spool hits, out;
  Counters counters;
  std::mutex lock;
  std::atomic<bool> abort{false};
  work(hits, out, reads.entries, {reinterpret_cast<const std::uint8_t*>(reads.buffer.data()), reads.buffer.size()}, ctx,
       counters, lock, taxonomy.node_count(), abort);
  return out.contents();
}

// Args: the way. Each iteration loads the table and classifies the reads, as one run does.
void BM_ClassificationRun(benchmark::State& state) {
  const auto db = database(state);
  if (!db) return;
  const std::string path = *db + "/hash.tsd";
  const DatabaseOptions opts = read_opts(*db);
  const Taxonomy taxonomy = Taxonomy::load(*db + "/taxo.tsd");
  const std::string mapped = classify(*load(kMapped, path), taxonomy, opts);
  if (mapped != classify(*load(kCopied, path), taxonomy, opts)) {
    state.SkipWithError("the mapped and the copied table classify differently");
    return;
  }
  for (auto _ : state) {
    const auto table = load(static_cast<int>(state.range(0)), path);
    benchmark::DoNotOptimize(classify(*table, taxonomy, opts).size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * demo_reads().entries.size()));
  state.SetLabel(state.range(0) == kMapped ? "mapped" : "copied");
}
BENCHMARK(BM_ClassificationRun)->Arg(kMapped)->Arg(kCopied)->Unit(benchmark::kMillisecond)->UseRealTime();

// Args: the way. The table loaded once; each iteration classifies the reads (the lookups' cost
// alone, the address translation of its pages included).
void BM_ClassifyLoaded(benchmark::State& state) {
  const auto db = database(state);
  if (!db) return;
  const DatabaseOptions opts = read_opts(*db);
  const Taxonomy taxonomy = Taxonomy::load(*db + "/taxo.tsd");
  const auto table = load(static_cast<int>(state.range(0)), *db + "/hash.tsd");
  for (auto _ : state) benchmark::DoNotOptimize(classify(*table, taxonomy, opts).size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * demo_reads().entries.size()));
  state.SetLabel(state.range(0) == kMapped ? "mapped" : "copied");
}
BENCHMARK(BM_ClassifyLoaded)->Arg(kMapped)->Arg(kCopied)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
