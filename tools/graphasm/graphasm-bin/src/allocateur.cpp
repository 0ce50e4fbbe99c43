#include "orvan/graphasm/bin/allocateur.hpp"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <thread>

#if defined(GRAPHASM_MIMALLOC)
#include <mimalloc.h>
#else
#include <malloc.h>
#endif

namespace orvan::graphasm::bin::allocateur {

namespace {
void collecter_ici() {
#if defined(GRAPHASM_MIMALLOC)
  mi_collect(true);
#else
  malloc_trim(0);
#endif
}
}  // namespace

void sur_chaque_fil(const std::function<void()>& f, std::chrono::milliseconds attente) {
  const int n = tbb::this_task_arena::max_concurrency();
  std::atomic<int> arrives{0};
  const auto limite = std::chrono::steady_clock::now() + attente;
  // A thread that took a task spins in it until the others have theirs, so the n tasks land on
  // n threads; the pool has no other way to run a task on a given worker.
  tbb::parallel_for(
      0, n,
      [&](int) {
        arrives.fetch_add(1, std::memory_order_acq_rel);
        while (arrives.load(std::memory_order_acquire) < n && std::chrono::steady_clock::now() < limite)
          std::this_thread::yield();
        f();
      },
      tbb::simple_partitioner());
}

void collecter() {
#if defined(GRAPHASM_MIMALLOC)
  sur_chaque_fil(collecter_ici);
#else
  // The system allocator trims every arena from one call, and its trim is not safe to run on
  // several threads at once.
  collecter_ici();
#endif
}

void collecter(const std::function<void()>& rendre) {
#if defined(GRAPHASM_MIMALLOC)
  sur_chaque_fil([&] {
    rendre();
    collecter_ici();
  });
#else
  sur_chaque_fil(rendre);
  collecter_ici();
#endif
}

}  // namespace orvan::graphasm::bin::allocateur
