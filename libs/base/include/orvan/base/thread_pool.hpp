// A work-stealing pool with a fixed number of threads, for the programs' --threads options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace orvan::base {

// Runs work on at most `threads` threads (the calling thread included). Inside `run`,
// oneTBB algorithms (parallel_for, task_group, ...) are limited to this pool.
class ThreadPool {
 public:
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int threads() const { return threads_; }
  // Runs `work` inside the pool and waits for it.
  void run(const std::function<void()>& work);
  // Calls body(i) for i in [0, n) across the pool and waits; exceptions propagate.
  void parallel_for(std::size_t n, const std::function<void(std::size_t)>& body);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int threads_;
};

// The number of hardware threads (at least 1).
int hardware_threads();

// The cores this process may run on (its affinity mask, sched_getaffinity; at least 1).
int affinity_cores();

// The name of the variable through which the engine gives its programs their pool size.
inline constexpr const char* kPoolThreadsVariable = "ORVAN_POOL_THREADS";

// The threads a program's pool should have: `requested` when above 0, else the pool variable
// when it holds a whole number above 0, else every core it may use; never more than
// affinity_cores(), so that a pinned run neither oversubscribes its cores nor has the thread
// library refuse the extra workers.
int pool_threads(long long requested);

}  // namespace orvan::base
