// Classification throughput of one worker: reads simulated from the demo plasmids, classified
// against a database built from them (the table file mapped as the program maps it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "orvan/base/fastx.hpp"
#include "orvan/taxsorter/classify.hpp"
#include "orvan/taxsorter/db_writer.hpp"

namespace {

using namespace orvan::taxsorter;

// Everything up to the loop is untimed setup; the timed part is the `work` call over the same
// prepared reads.
void BM_ClassifyReads(benchmark::State& state) {
  const char* ref = "/usr/share/unicycler-data/sample_data/reference.fasta";
  if (!std::filesystem::exists(ref)) {
    state.SkipWithError("demo reference absent");
    return;
  }
  // The process id keeps the databases of concurrent runs apart.
  const auto dir = std::filesystem::temp_directory_path() / ("taxsorter_bench_" + std::to_string(::getpid()));
  std::vector<dbwriter::Genome> genomes;
  auto reader = orvan::base::FastxReader::open(ref);
  orvan::base::SeqRecord r;
  // Ids 0 and 1 go to the blank node and the root below, so genomes count from 2 and `taxon` ends
  // one past the last.
  std::uint64_t taxon = 2;
  while (reader.next(r)) genomes.push_back({taxon++, r.seq});
  std::vector<dbwriter::Node> nodes = {{0, 0, "", ""}, {0, 1, "root", "no rank"}};
  for (std::uint64_t t = 2; t < taxon; ++t) nodes.push_back({1, t, "plasmid " + std::to_string(t), "species"});
  DatabaseOptions opts;
  opts.k = 35;
  opts.l = 31;
  dbwriter::build_database(dir.string(), opts, nodes, genomes);
  const auto table = CompactHashTable::load((dir / "hash.tsd").string());
  const auto taxonomy = Taxonomy::load((dir / "taxo.tsd").string());
  Ctx ctx;
  ctx.k = 35;
  ctx.l = 31;
  // Taken from the build's options, since reads must be scanned with the mask the table was built
  // with.
  ctx.toggle_mask = opts.toggle_mask;
  ctx.hash = &table;
  ctx.taxonomy = &taxonomy;
  ctx.block_bytes = 1 << 16;

  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::mt19937_64 rng(1);
  std::string buffer;
  std::vector<RecordEntry> entries;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& g = genomes[i % genomes.size()].sequence;
    RecordEntry e{};
    // Entries hold offsets, not pointers, so growth of `buffer` cannot invalidate them. The first
    // read has its name at 0-4 and its bases at 4-154; the second starts at 154.
    e.name_start = buffer.size();
    buffer += "read";
    e.name_end = e.mate1_start = buffer.size();
    // Starts run from 0 to size - 151, which requires genomes longer than 150 bases.
    buffer += g.substr(rng() % (g.size() - 150), 150);
    e.mate1_end = buffer.size();
    // An empty range: these reads have no second mate.
    e.mate2_start = e.mate2_end = e.name_start;
    entries.push_back(e);
  }
  Spool hits, out;
  Counters counters;
  std::mutex lock;
  std::atomic<bool> abort{false};
  for (auto _ : state) {
    work(hits, out, entries, {reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size()}, ctx, counters, lock,
         64, abort);
    benchmark::DoNotOptimize(out.total());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
  // `table` is still mapped here; on POSIX systems the mapping outlives the unlinked file.
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ClassifyReads)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
