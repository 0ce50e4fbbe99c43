// The worker loops of the mapping run's parallel stages, run on the run's one thread pool.
#pragma once

#include <cstddef>
#include <functional>

namespace orvan::base {
class ThreadPool;
}

namespace orvan::refhits {

// Calls body(w) for every w in [0, workers) at once, each on a thread of its own, and waits.
// One worker runs on the calling thread. Without `pool` (callers outside a run) a pool of
// `workers` threads is made for the call. A body's failure is thrown here once the others end.
void run_workers(base::ThreadPool* pool, std::size_t workers, const std::function<void(std::size_t)>& body);

}  // namespace orvan::refhits
