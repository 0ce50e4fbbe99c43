/*
 * Checks that a pool runs each index once, hands a task's exception back to its caller, and that a
 * thread count is settled from option, environment variable and default, in that order. The count
 * tests compare against the cores the process may use, read at run time, so the expected values
 * hold on different machines. Two kinds of process-wide state are changed on the way, the pool
 * variable and the affinity mask, and both are put back before a test ends.
 */
#include "orvan/base/thread_pool.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "orvan/base/scoped_env.hpp"

namespace base = orvan::base;

TEST(ThreadPool, RunsEveryIndexOnceWithinItsThreadLimit) {
  base::ThreadPool pool(3);
  std::vector<std::atomic<int>> hits(10000);
  std::mutex m;
  std::set<std::thread::id> ids;
  pool.parallel_for(hits.size(), [&](std::size_t i) {
    hits[i]++;
    // Indexes run on several threads at once and a std::set takes no concurrent inserts; the
    // counters above are atomic and need no lock.
    std::lock_guard lock(m);
    ids.insert(std::this_thread::get_id());
  });
  for (auto& h : hits) EXPECT_EQ(h.load(), 1);
  // An upper bound only: fast workers may leave another without an index.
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

namespace {

// The engine's pool variable set (or, for nullptr, cleared) for one scope.
struct PoolVariable : base::ScopedEnv {
  explicit PoolVariable(const char* value) : base::ScopedEnv(base::kPoolThreadsVariable, value) {}
};

}  // namespace

TEST(UsableThreads, OptionThenPoolVariableThenDefault) {
  const int cores = base::allowed_cores();
  ASSERT_GE(cores, 1);
  struct Case {
    const char* variable;  // nullptr: not set
    long long requested;
    int fallback;
    int expected;
  };
  // In the last row the option 1048576 beats the variable's 1 and is then cut to the cores, so a
  // result of 1 on a larger machine would mean the variable won.
  const std::vector<Case> cases = {
      {nullptr, 1, 4, 1},      // the option wins
      {"1", 0, 4, 1},          // no option: the engine's count
      {nullptr, 0, 1, 1},      // neither: the program's default
      {nullptr, 0, 0, cores},  // a default of every core
      {"0", 0, 1, 1},          // a count that is no count is ignored
      {"-3", 0, 1, 1},         //
      {"2x", 0, 1, 1},         //
      {"", 0, 1, 1},           //
      {"99999999999999999999", 0, 1, 1},
      {nullptr, 1 << 20, 1, cores},  // never above the cores the process may use
      {"100000", 0, 1, cores},
      {"1", 1 << 20, 1, cores},
  };
  for (const Case& c : cases) {
    PoolVariable v(c.variable);
    EXPECT_EQ(base::usable_threads(c.requested, c.fallback), c.expected)
        << (c.variable ? c.variable : "(unset)") << " " << c.requested << " " << c.fallback;
  }
}

TEST(UsableThreads, BoundedByTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
  if (CPU_COUNT(&saved) < 2) GTEST_SKIP() << "one core only";
  cpu_set_t one;
  CPU_ZERO(&one);
  // Takes the lowest core already allowed, as core 0 may be outside the mask: {2, 3} gives {2}.
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &saved)) {
      CPU_SET(c, &one);
      break;
    }
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const int allowed = base::allowed_cores();
  const int from_option = base::usable_threads(8, 1);
  int from_variable = 0;
  {
    PoolVariable v("8");
    from_variable = base::usable_threads(0, 1);
  }
  // Restored before the results are compared, so later tests on this thread get their cores back
  // even when a check fails.
  ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(allowed, 1);
  EXPECT_EQ(from_option, 1);
  EXPECT_EQ(from_variable, 1);
}
