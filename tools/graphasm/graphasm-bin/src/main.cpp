// graphasm-bin: the assembler program.
#include <fmt/format.h>
#include <sys/prctl.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/base/program_start.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/graphasm/bin/programme.hpp"
#include "orvan/graphasm/core_types/sonde_memoire.hpp"

#if defined(GRAPHASM_MIMALLOC)
#include <mimalloc.h>
#endif

namespace {

// GRAPHASM_NUM_THREADS when it is a positive integer.
std::optional<int> variable_groupe() {
  const char* v = std::getenv("GRAPHASM_NUM_THREADS");
  if (v == nullptr) return std::nullopt;
  const std::string_view s(v);
  int n = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p != s.data() + s.size() || n <= 0) return std::nullopt;
  return n;
}

// The worker pool's size: GRAPHASM_NUM_THREADS, else the engine's pool variable, else every
// core; never above the cores the process may use, so that a pinned run makes no idle workers.
int taille_groupe() { return orvan::base::usable_threads(variable_groupe().value_or(0), 0); }

}  // namespace

int main(int argc, char** argv) {
  // Standard descriptors open, SIGXFSZ ignored, the outputs the command line names told: a link at a
  // name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::start_program(argc, argv);
  // Started through an open descriptor, the process would be listed by its number on kernels that
  // name it after the path executed: take the name of the program the driver gives as argv[0].
  if (argc > 0 && argv[0] != nullptr) {
    const std::string_view chemin = argv[0];
    const std::string nom(chemin.substr(chemin.find_last_of('/') + 1).substr(0, 15));
    if (!nom.empty()) ::prctl(PR_SET_NAME, nom.c_str());
  }
#if defined(GRAPHASM_MIMALLOC)
  // Freed memory goes back to the system at once unless the allocator's own variable says otherwise.
  // (This allocator version calls the purge delay its decommit delay.)
  if (std::getenv("MIMALLOC_PURGE_DELAY") == nullptr && std::getenv("MIMALLOC_DECOMMIT_DELAY") == nullptr)
    mi_option_set(mi_option_decommit_delay, 0);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  orvan::graphasm::core_types::sonde_memoire::declarer_allocateur_global(
      "hybride : allocateur general sous 32 Mio avec purge immediate, allocateur du systeme au-dela");
  const int n = taille_groupe();
  // An arena of that size, so that the stages that size their work by the pool (buffers and
  // buckets per thread) see it too.
  tbb::global_control limite(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(n));
  tbb::task_arena groupe(n);
  return groupe.execute([&] { return orvan::graphasm::bin::executer(args); });
}
