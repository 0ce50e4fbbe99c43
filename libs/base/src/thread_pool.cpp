#include "orvan/base/thread_pool.hpp"

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <thread>

namespace orvan::base {

struct ThreadPool::Impl {
  explicit Impl(int threads) : arena(threads) {}
  tbb::task_arena arena;
};

ThreadPool::ThreadPool(int threads) : threads_(std::max(1, threads)) {
  impl_ = std::make_unique<Impl>(threads_);
}
ThreadPool::~ThreadPool() = default;

void ThreadPool::run(const std::function<void()>& work) { impl_->arena.execute([&] { work(); }); }

void ThreadPool::parallel_for(std::size_t n, const std::function<void(std::size_t)>& body) {
  impl_->arena.execute([&] {
    tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) { body(i); });
  });
}

int hardware_threads() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace orvan::base
