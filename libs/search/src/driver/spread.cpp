#include "orvan/search/driver/spread.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace orvan::search {

namespace {
thread_local bool t_keep_on_thread = false;
// Set while the calling thread runs a block of for_each_block_joined: the spread loops it
// starts then stay in that loop's isolation.
thread_local bool t_in_joined_block = false;

class JoinedBlockScope {
 public:
  explicit JoinedBlockScope(bool joined) : previous_(t_in_joined_block) { t_in_joined_block = joined; }
  ~JoinedBlockScope() { t_in_joined_block = previous_; }
  JoinedBlockScope(const JoinedBlockScope&) = delete;
  JoinedBlockScope& operator=(const JoinedBlockScope&) = delete;

 private:
  bool previous_;
};

void spread_blocks(std::size_t n, bool joined, const std::function<void(std::size_t, std::size_t)>& body) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t>& r) {
    const JoinedBlockScope scope(joined);
    body(r.begin(), r.end());
  });
}
}  // namespace

bool spread_over_workers() { return !t_keep_on_thread && tbb::this_task_arena::max_concurrency() > 1; }

KeepSearchOnThread::KeepSearchOnThread(bool keep) : previous_(t_keep_on_thread) {
  t_keep_on_thread = previous_ || keep;
}

KeepSearchOnThread::~KeepSearchOnThread() { t_keep_on_thread = previous_; }

void for_each_block(std::size_t n, bool spread, const std::function<void(std::size_t, std::size_t)>& body) {
  if (n == 0) return;
  if (!spread || n == 1) {
    const JoinedBlockScope scope(false);
    body(0, n);
    return;
  }
  // Inside a block of a joined loop, the blocks go to that loop's isolation: a thread waiting
  // there takes them too.
  if (t_in_joined_block) {
    spread_blocks(n, false, body);
    return;
  }
  // Isolated: while it waits, the calling thread takes only blocks of this search, never
  // another search of the pool, which would pile a second search's tables on this thread.
  tbb::this_task_arena::isolate([&] { spread_blocks(n, false, body); });
}

void for_each_block_joined(std::size_t n, bool spread, const std::function<void(std::size_t, std::size_t)>& body) {
  if (n == 0) return;
  if (!spread || n == 1) {
    body(0, n);
    return;
  }
  tbb::this_task_arena::isolate([&] { spread_blocks(n, true, body); });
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
