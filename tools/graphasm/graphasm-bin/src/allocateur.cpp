#include "orvan/graphasm/bin/allocateur.hpp"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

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

void collecter() {
  collecter_ici();
  // One task per worker slot; the pool gives no way to pin a task to a given worker, so this
  // reaches the workers that pick the tasks up, which in practice is every idle worker.
  const int n = tbb::this_task_arena::max_concurrency();
  tbb::parallel_for(
      0, n, [](int) { collecter_ici(); }, tbb::simple_partitioner());
}

}  // namespace orvan::graphasm::bin::allocateur
