#include "orvan/base/thread_pool.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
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
  EXPECT_THROW(pool.parallel_for(100,
                                 [](std::size_t i) {
                                   if (i == 57) throw std::runtime_error("boom");
                                 }),
               std::runtime_error);
  EXPECT_EQ(base::ThreadPool(0).threads(), 1);
  EXPECT_GE(base::hardware_threads(), 1);
}

// The pool's size: the option, else the engine's variable, else every usable core; never more
// than the cores the affinity mask allows.
TEST(PoolThreads, OptionThenVariableCappedByAffinity) {
  const int cores = base::affinity_cores();
  ASSERT_GE(cores, 1);
  const char* old = std::getenv(base::kPoolThreadsVariable);
  const std::string saved = old ? old : "";
  struct Case {
    long long requested;
    const char* variable;  // nullptr: unset
    int expected;
  };
  for (const Case& c : std::vector<Case>{{2, nullptr, std::min(2, cores)},
                                         {1, "8", 1},
                                         {0, nullptr, cores},
                                         {0, "1", 1},
                                         {0, "3", std::min(3, cores)},
                                         {0, "0", cores},
                                         {0, "x", cores},
                                         {0, "2x", cores},
                                         {-1, "-4", cores},
                                         {1000000, nullptr, cores}}) {
    if (c.variable)
      ::setenv(base::kPoolThreadsVariable, c.variable, 1);
    else
      ::unsetenv(base::kPoolThreadsVariable);
    EXPECT_EQ(base::pool_threads(c.requested), c.expected) << c.requested << " " << (c.variable ? c.variable : "-");
  }
  // A thread pinned to one core is given one, whatever was asked.
  ::setenv(base::kPoolThreadsVariable, "16", 1);
  int pinned = 0, pinned_cores = 0;
  std::thread([&] {
    cpu_set_t set;
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    int first = 0;
    while (!CPU_ISSET(first, &set)) ++first;
    CPU_ZERO(&set);
    CPU_SET(first, &set);
    ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
    pinned_cores = base::affinity_cores();
    pinned = base::pool_threads(0) + 10 * base::pool_threads(8);
  }).join();
  EXPECT_EQ(pinned_cores, 1);
  EXPECT_EQ(pinned, 11);
  if (old)
    ::setenv(base::kPoolThreadsVariable, saved.c_str(), 1);
  else
    ::unsetenv(base::kPoolThreadsVariable);
}
