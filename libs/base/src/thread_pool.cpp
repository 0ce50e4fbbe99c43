#include "orvan/base/thread_pool.hpp"

#include <sched.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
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

int affinity_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return hardware_threads();
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

int pool_threads(long long requested) {
  const int cores = affinity_cores();
  long long wanted = requested;
  if (wanted <= 0) {
    wanted = cores;
    if (const char* text = std::getenv(kPoolThreadsVariable)) {
      long long value = 0;
      const char* end = text + std::strlen(text);
      auto [p, ec] = std::from_chars(text, end, value);
      if (ec == std::errc() && p == end && value > 0) wanted = value;
    }
  }
  return static_cast<int>(std::min<long long>(wanted, cores));
}

}  // namespace orvan::base
