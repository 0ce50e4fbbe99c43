#include "orvan/search/driver/spread.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_group.h>
#include <tbb/task_arena.h>

namespace orvan::search {

namespace {
thread_local bool t_keep_on_thread = false;
}  // namespace

bool spread_over_workers() { return !t_keep_on_thread && tbb::this_task_arena::max_concurrency() > 1; }

KeepSearchOnThread::KeepSearchOnThread(bool keep) : previous_(t_keep_on_thread) {
  t_keep_on_thread = previous_ || keep;
}

KeepSearchOnThread::~KeepSearchOnThread() { t_keep_on_thread = previous_; }

void for_each_block(std::size_t n, bool spread, const std::function<void(std::size_t, std::size_t)>& body) {
  if (n == 0) return;
  if (!spread || n == 1) {
    body(0, n);
    return;
  }
  // Isolated: while it waits, the calling thread takes only blocks of this search, never
  // another search of the pool, which would pile a second search's tables on this thread.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n),
                      [&](const tbb::blocked_range<std::size_t>& r) { body(r.begin(), r.end()); });
  });
}

void run_beside(bool spread, const std::function<void()>& here, const std::function<void()>& beside) {
  if (!spread) {
    here();
    beside();
    return;
  }
  tbb::this_task_arena::isolate([&] {
    tbb::task_group group;
    group.run(beside);
    try {
      here();
    } catch (...) {
      group.wait();
      throw;
    }
    group.wait();
  });
}

void run_both(bool spread, const std::function<void()>& first, const std::function<void()>& second) {
  if (!spread) {
    first();
    second();
    return;
  }
  tbb::this_task_arena::isolate([&] { tbb::parallel_invoke(first, second); });
}

}  // namespace orvan::search
