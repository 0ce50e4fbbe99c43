// Index building, the whole builder from a FASTA file: k-mers of the templates into the
// build-time map, the name, sequence and length files, then the compressed index file.
// Figures: time per build, and the index file's size as the "bytes" counter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "orvan/refhits/make_db.hpp"

namespace {

namespace fs = std::filesystem;

fs::path scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("refhits-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string resfinder_fasta() {
  fs::path out = scratch() / "genes.fsa";
  std::ofstream o(out, std::ios::binary);
  if (fs::exists("/usr/share/resfinder/db"))
    for (const auto& entry : fs::directory_iterator("/usr/share/resfinder/db"))
      if (entry.path().extension() == ".fsa") o << std::ifstream(entry.path(), std::ios::binary).rdbuf();
  return out.string();
}

std::string random_genome_fasta(std::size_t length) {
  fs::path out = scratch() / "genome.fa";
  std::mt19937_64 rng(47);
  std::string s(length, 'A');
  for (char& c : s) c = "ACGT"[rng() & 3];
  std::ofstream(out, std::ios::binary) << ">genome\n" << s << "\n";
  return out.string();
}

void build(benchmark::State& state, const std::string& fasta) {
  const std::string db = (scratch() / "db").string();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    orvan::refhits::make_db({fasta}, db, orvan::refhits::IndexOptions{});
    bytes = fs::file_size(db + ".comp.b");
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(fasta) * state.iterations()));
}

void BM_IndexResFinderGenes(benchmark::State& state) {
  static const std::string fasta = resfinder_fasta();
  if (fs::file_size(fasta) == 0) return state.SkipWithError("no ResFinder genes");
  build(state, fasta);
}
BENCHMARK(BM_IndexResFinderGenes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IndexGenome5Mb(benchmark::State& state) {
  static const std::string fasta = random_genome_fasta(5'000'000);
  build(state, fasta);
}
BENCHMARK(BM_IndexGenome5Mb)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
