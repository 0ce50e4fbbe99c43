// Spreading one search over the workers of the pool that runs it. The per-subject work of
// the preliminary and traceback stages depends on nothing but its own subject, so it can
// run on any worker as long as the results are gathered back in subject order: that keeps
// every report identical whatever the thread count. No thread is created here: the work
// goes to the workers of the calling thread's pool (all of one thread when the pool has one).
#pragma once

#include <cstddef>
#include <functional>

namespace orvan::search {

// True when the calling thread's pool has more than one worker and the thread is not
// inside a KeepSearchOnThread scope.
bool spread_over_workers();

// While it lives, the searches the calling thread runs stay on that thread: for a caller
// that already keeps every worker busy with searches of its own, where spreading each one
// would only add waits at its joins.
class KeepSearchOnThread {
 public:
  explicit KeepSearchOnThread(bool keep = true);
  ~KeepSearchOnThread();
  KeepSearchOnThread(const KeepSearchOnThread&) = delete;
  KeepSearchOnThread& operator=(const KeepSearchOnThread&) = delete;

 private:
  bool previous_;
};

// Calls body(begin, end) on consecutive blocks that cover [0, n) exactly once: spread over
// the pool's workers when `spread` is set, else as one block on the calling thread. A body
// owns its per-block state; the blocks' order of execution is not defined.
void for_each_block(std::size_t n, bool spread, const std::function<void(std::size_t, std::size_t)>& body);

// As for_each_block, for bodies that spread loops of their own (each block one search of a
// batch): those inner for_each_block loops join this loop's isolation instead of starting
// their own, so that a thread done with its block helps with the other blocks' loops rather
// than wait idle for them. The inner loops' bodies start no further loop of this kind.
void for_each_block_joined(std::size_t n, bool spread, const std::function<void(std::size_t, std::size_t)>& body);

// Runs both tasks, side by side when `spread` is set, else one after the other.
void run_both(bool spread, const std::function<void()>& first, const std::function<void()>& second);

// Runs `here` on the calling thread and, when `spread` is set, `beside` on another worker if
// one is free (else after `here`, on the calling thread): for a `here` whose buffers go back
// to the calling thread's own pools.
void run_beside(bool spread, const std::function<void()>& here, const std::function<void()>& beside);

}  // namespace orvan::search
