// A work-stealing pool with a fixed number of threads, for the programs' --threads options.
#pragma once

#include <cstddef>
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

// The variable in which the engine gives the programs it starts the thread count of the request.
inline constexpr const char* kPoolThreadsVariable = "ORVAN_POOL_THREADS";

// The cores this process may run on (its affinity mask, which a container or a `taskset`
// narrows; at least 1).
int allowed_cores();

// The thread count a program sizes its pools with: `requested` (the program's own thread
// option, 0 when not given), else the engine's pool variable when it holds a positive count,
// else `fallback` (the program's default; 0 or less for every core it may use); never above
// allowed_cores(), never below 1.
int usable_threads(long long requested, int fallback);

}  // namespace orvan::base
