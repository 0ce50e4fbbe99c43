#include "orvan/base/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace base = orvan::base;

TEST(ThreadPool, RunsEveryIndexOnceWithinItsThreadLimit) {
  base::ThreadPool pool(3);
  std::vector<std::atomic<int>> hits(10000);
  std::mutex m;
  std::set<std::thread::id> ids;
  pool.parallel_for(hits.size(), [&](std::size_t i) {
    hits[i]++;
    std::lock_guard lock(m);
    ids.insert(std::this_thread::get_id());
  });
  for (auto& h : hits) EXPECT_EQ(h.load(), 1);
  EXPECT_LE(ids.size(), 3u);
}

TEST(ThreadPool, ExceptionsReachTheCaller) {
  base::ThreadPool pool(2);
  EXPECT_THROW(pool.parallel_for(100, [](std::size_t i) {
    if (i == 57) throw std::runtime_error("boom");
  }),
               std::runtime_error);
  EXPECT_EQ(base::ThreadPool(0).threads(), 1);
  EXPECT_GE(base::hardware_threads(), 1);
}
