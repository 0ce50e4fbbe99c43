// Index building: k-mers of the templates into the build-time map, then the compressed index
// file. Figures: time per build, and the file's size as the "bytes" counter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "orvan/base/fastx.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/compress.hpp"
#include "orvan/refhits/generic.hpp"

namespace {

namespace fs = std::filesystem;
using orvan::refhits::GenericHashMap;

std::vector<std::string> resfinder_genes() {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator("/usr/share/resfinder/db")) {
    if (entry.path().extension() != ".fsa") continue;
    auto reader = orvan::base::FastxReader::open(entry.path());
    orvan::base::SeqRecord rec;
    while (reader.next(rec)) out.push_back(rec.seq);
  }
  return out;
}

std::vector<std::string> random_genome(std::size_t length) {
  std::mt19937_64 rng(47);
  std::string s(length, 'A');
  for (char& c : s) c = "ACGT"[rng() & 3];
  return {s};
}

void build(benchmark::State& state, const std::vector<std::string>& seqs) {
  const std::uint32_t k = 16;
  fs::path prefix = fs::temp_directory_path() / ("refhits-bench-" + std::to_string(::getpid()));
  const auto& table = orvan::refhits::letter_table();
  std::uint64_t bytes = 0, letters = 0;
  for (auto _ : state) {
    GenericHashMap map(1 << 20, k, k, 1);
    std::uint32_t t = 0;
    letters = 0;
    for (const auto& s : seqs) {
      ++t;
      std::uint64_t key = 0;
      std::uint32_t valid = 0;
      for (unsigned char ch : s) {
        std::uint8_t c = table[ch];
        if (c > 3) {
          valid = 0;
          continue;
        }
        key = ((key << 2) | c) & map.key_mask;
        if (++valid >= k) map.add(key, t);
      }
      letters += s.size();
      map.db_size = t + 1;
    }
    orvan::refhits::compress_db(std::move(map), prefix.string());
    bytes = fs::file_size(prefix.string() + ".comp.b");
  }
  fs::remove(prefix.string() + ".comp.b");
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(letters * state.iterations()));
}

void BM_IndexResFinderGenes(benchmark::State& state) {
  static const auto genes = resfinder_genes();
  if (genes.empty()) return state.SkipWithError("no ResFinder genes");
  build(state, genes);
}
BENCHMARK(BM_IndexResFinderGenes)->Unit(benchmark::kMillisecond);

void BM_IndexGenome5Mb(benchmark::State& state) {
  static const auto genome = random_genome(5'000'000);
  build(state, genome);
}
BENCHMARK(BM_IndexGenome5Mb)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
