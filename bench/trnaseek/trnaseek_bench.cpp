// tRNA and tmRNA search speed: Mb/s over a real 5.4 Mb Klebsiella assembly (the batch report the
// annotation program asks for, both strands, tRNA and tmRNA search), on one thread and on all.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

const Genome& genome() {
  static const Genome g = [] {
    Genome out;
    auto in = orvan::base::open_input(fs::path(std::string(ORVAN_SOURCE_DIR)) /
                                      "data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz");
    std::string text = orvan::base::read_all(*in);
    std::size_t bases = 0;
    bool header = false;
    for (char c : text) {
      if (c == '>') header = true;
      if (c == '\n') {
        header = false;
        continue;
      }
      if (!header) ++bases;
    }
    out.file = fs::temp_directory_path() / ("trnaseek_bench_" + std::to_string(::getpid()) + ".fa");
    std::ofstream(out.file) << text;
    out.megabases = static_cast<double>(bases) / 1e6;
    return out;
  }();
  return g;
}

void BM_BatchSearch(benchmark::State& state) {
  const Genome& g = genome();
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0))
                                         : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  const fs::path out = g.file.string() + ".out";
  for (auto _ : state) {
    orvan::trnaseek::run({"trnaseek", "-w", g.file.string(), out.string()});
  }
  state.counters["Mb/s"] =
      benchmark::Counter(g.megabases * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
  fs::remove(out);
}
BENCHMARK(BM_BatchSearch)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace
