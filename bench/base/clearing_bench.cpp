// The clearing of what ended runs left beside a run's outputs, in a folder of 100,000 unrelated
// files (an output folder shared with other work): each iteration is one run, a process of its own
// that writes ten outputs there through the output set, as a program writes its report files, and
// ends. The time is the run's whole wall time; one listing of the folder per run serves every
// clearing.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "orvan/base/output_set.hpp"

namespace base = orvan::base;
namespace fs = std::filesystem;

namespace {

// A folder of `count` empty unrelated files, made once and removed when the program ends.
struct Crowded {
  fs::path dir;
  explicit Crowded(int count) : dir(fs::temp_directory_path() / ("orvan-bench-crowded-" + std::to_string(::getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) std::ofstream(dir / ("unrelated_" + std::to_string(i) + ".txt"));
  }
  ~Crowded() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const fs::path& crowded_folder(int count) {
  static const Crowded folder(count);
  return folder.dir;
}

void BM_RunOfTenOutputsInACrowdedFolder(benchmark::State& state) {
  const fs::path& dir = crowded_folder(100'000);
  for (auto _ : state) {
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        for (int i = 0; i < 10; ++i) {
          // Unsynced: the time measured is the run's own, not the disk's.
          base::OutputSet set(false, false);
          set.write(dir / ("report_" + std::to_string(i) + ".txt"), "a report\n");
          set.commit();
        }
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the run failed");
      break;
    }
  }
}
BENCHMARK(BM_RunOfTenOutputsInACrowdedFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
