// tRNA and tmRNA search speed: Mb/s over a real 5.4 Mb Klebsiella assembly (the batch report the
// annotation program asks for, both strands, tRNA and tmRNA search), on one thread and on all; and
// the mitochondrial search (-mt) over the assembly's first 0.3 Mb, which scores every position.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "orvan/base/stream.hpp"
#include "orvan/trnaseek/run.hpp"

namespace {

namespace fs = std::filesystem;

struct Genome {
  fs::path file;
  double megabases = 0;
  ~Genome() {
    std::error_code ignored;
    fs::remove(file, ignored);
  }
};

// The assembly as plain FASTA, whole or its first records up to `limit` bases.
Genome load(std::size_t limit, const char* tag) {
  Genome out;
  auto in = orvan::base::open_input(fs::path(std::string(ORVAN_SOURCE_DIR)) /
                                    "data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz");
  std::string text = orvan::base::read_all(*in), kept;
  std::size_t bases = 0, line_start = 0;
  bool header = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '>') {
      if (bases >= limit) break;
      header = true;
    }
    if (c == '\n') {
      header = false;
      kept.append(text, line_start, i + 1 - line_start);
      line_start = i + 1;
      continue;
    }
    if (!header) ++bases;
  }
  out.file = fs::temp_directory_path() / ("trnaseek_bench_" + std::string(tag) + std::to_string(::getpid()) + ".fa");
  std::ofstream(out.file) << kept;
  out.megabases = static_cast<double>(bases) / 1e6;
  return out;
}

const Genome& genome() {
  static const Genome g = load(static_cast<std::size_t>(-1), "whole");
  return g;
}

const Genome& slice() {
  static const Genome g = load(300000, "slice");
  return g;
}

void search(benchmark::State& state, const Genome& g, std::vector<std::string> switches) {
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0))
                                         : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  const fs::path out = g.file.string() + ".out";
  std::vector<std::string> words{"trnaseek"};
  words.insert(words.end(), switches.begin(), switches.end());
  words.push_back(g.file.string());
  words.push_back(out.string());
  for (auto _ : state) {
    orvan::trnaseek::run(words);
  }
  state.counters["Mb/s"] =
      benchmark::Counter(g.megabases * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
  fs::remove(out);
}

void BM_BatchSearch(benchmark::State& state) { search(state, genome(), {"-w"}); }
BENCHMARK(BM_BatchSearch)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

void BM_MitochondrialSearch(benchmark::State& state) { search(state, slice(), {"-mt", "-w"}); }
BENCHMARK(BM_MitochondrialSearch)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
