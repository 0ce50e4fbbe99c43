/*
 * Runs a body for worker numbers from 0: directly for one worker, otherwise through the caller's
 * pool or one made for this call.
 */
#include "orvan/refhits/workers.hpp"

#include "orvan/base/thread_pool.hpp"

namespace orvan::refhits {

void run_workers(base::ThreadPool* pool, std::size_t workers, const std::function<void(std::size_t)>& body) {
  if (workers <= 1) {
    if (workers == 1) body(0);
    return;
  }
  if (pool) return pool->parallel_for(workers, body);
  base::ThreadPool own(static_cast<int>(workers));
  own.parallel_for(workers, body);
}

}  // namespace orvan::refhits
