// What checking a database's digests before a command costs, beside what loading its index costs:
// the check reads every file of the database once more (warm in the page cache here, as after a
// build or an earlier run) and hashes it with SHA-256. Figures: time per check or load, and bytes
// per second over the files read.
#include "orvan/refhits/index_digest.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "orvan/base/digest.hpp"
#include "orvan/refhits/make_db.hpp"
#include "orvan/refhits/refhits_map.hpp"

namespace {

namespace fs = std::filesystem;

fs::path scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("refhits-digest-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The index of a random 5 Mb genome, built with its digest records.
const std::string& genome_db() {
  static const std::string db = [] {
    const fs::path fasta = scratch() / "genome.fa";
    std::mt19937_64 rng(47);
    std::string s(5'000'000, 'A');
    for (char& c : s) c = "ACGT"[rng() & 3];
    std::ofstream(fasta, std::ios::binary) << ">genome\n" << s << "\n";
    const std::string prefix = (scratch() / "genome").string();
    orvan::refhits::make_db({fasta.string()}, prefix, orvan::refhits::IndexOptions{});
    return prefix;
  }();
  return db;
}

std::uint64_t files_bytes(const std::vector<std::string>& files) {
  std::uint64_t n = 0;
  for (const auto& f : files) n += fs::file_size(f);
  return n;
}

void BM_CheckDigestsGenomeIndex(benchmark::State& state) {
  const auto files = orvan::refhits::database_files(genome_db());
  for (auto _ : state) orvan::refhits::check_index_digests(files);
  state.counters["bytes"] = static_cast<double>(files_bytes(files));
  state.SetBytesProcessed(static_cast<std::int64_t>(files_bytes(files) * state.iterations()));
}
BENCHMARK(BM_CheckDigestsGenomeIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

// The loads a mapping run makes (in memory, and mapped with -mmap), with their checks of the arrays.
void BM_LoadGenomeIndex(benchmark::State& state) {
  const std::string comp = genome_db() + ".comp.b";
  const bool mapped = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(orvan::refhits::load_mapping_index(comp, mapped));
  state.counters["bytes"] = static_cast<double>(fs::file_size(comp));
  state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(comp) * state.iterations()));
}
BENCHMARK(BM_LoadGenomeIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// A file of a large index's size (its bytes do not change the work): the check's rate alone.
void BM_CheckDigests512MiB(benchmark::State& state) {
  static const std::string file = [] {
    const fs::path f = scratch() / "large.comp.b";
    std::mt19937_64 rng(7);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    std::ofstream out(f, std::ios::binary);
    for (int mib = 0; mib < 512; ++mib) {
      for (auto& w : block) w = rng();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    out.close();
    std::ofstream(orvan::refhits::digest_record_of(f.string()), std::ios::binary)
        << orvan::base::sha256_file(f) << "  large.comp.b\n";
    return f.string();
  }();
  for (auto _ : state) orvan::refhits::check_index_digests({file});
  state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(file) * state.iterations()));
}
BENCHMARK(BM_CheckDigests512MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The scratch folder goes with the program.
struct Cleanup {
  Cleanup() { scratch(); }  // made first, so that it is still there when this goes
  ~Cleanup() {
    std::error_code ec;
    fs::remove_all(scratch(), ec);
  }
} cleanup;

}  // namespace
