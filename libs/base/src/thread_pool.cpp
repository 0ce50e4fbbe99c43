#include "orvan/base/thread_pool.hpp"

#include <sched.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

namespace orvan::base {

struct ThreadPool::Impl {
  explicit Impl(int threads) : arena(threads) {}
  tbb::task_arena arena;
};

ThreadPool::ThreadPool(int threads) : threads_(std::max(1, threads)) { impl_ = std::make_unique<Impl>(threads_); }
ThreadPool::~ThreadPool() = default;

void ThreadPool::run(const std::function<void()>& work) {
  impl_->arena.execute([&] { work(); });
}

void ThreadPool::parallel_for(std::size_t n, const std::function<void(std::size_t)>& body) {
  impl_->arena.execute([&] { tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) { body(i); }); });
}

int hardware_threads() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

int allowed_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  // More than CPU_SETSIZE cores or no answer: the hardware count is the best bound left.
  return hardware_threads();
}

int usable_threads(long long requested, int fallback) {
  long long n = requested;
  if (n <= 0) {
    if (const char* v = std::getenv(kPoolThreadsVariable); v && *v) {
      char* end = nullptr;
      errno = 0;
      const long long parsed = std::strtoll(v, &end, 10);
      // A value that is not a plain positive count is ignored, as if it were not set.
      if (errno == 0 && *end == '\0' && parsed > 0) n = parsed;
    }
  }
  if (n <= 0) n = fallback;
  const int cores = allowed_cores();
  if (n <= 0 || n > cores) return cores;
  return static_cast<int>(n);
}

}  // namespace orvan::base
