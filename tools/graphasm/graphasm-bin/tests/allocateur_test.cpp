#include "orvan/graphasm/bin/allocateur.hpp"

#include <gtest/gtest.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace al = orvan::graphasm::bin::allocateur;

namespace {
// The threads that ran the task, and how many times it ran.
std::pair<std::set<std::thread::id>, int> fils_touches(tbb::task_arena& groupe) {
  std::mutex verrou;
  std::set<std::thread::id> fils;
  int fois = 0;
  groupe.execute([&] {
    al::sur_chaque_fil(
        [&] {
          // Each run is short: a plain loop over the pool would hand most of them to one thread.
          const std::lock_guard<std::mutex> garde(verrou);
          fils.insert(std::this_thread::get_id());
          ++fois;
        },
        std::chrono::seconds(20));
  });
  return {fils, fois};
}
}  // namespace

TEST(Allocateur, ChaqueFilDuGroupeRecoitLaTache) {
  // As the program sizes its pool: never more threads than the cores it may use.
  for (const int n : {1, 2, 4}) {
    tbb::task_arena groupe(std::min(n, tbb::info::default_concurrency()));
    const int attendus = groupe.max_concurrency();
    const auto [fils, fois] = fils_touches(groupe);
    EXPECT_EQ(fois, attendus) << n;
    EXPECT_EQ(static_cast<int>(fils.size()), attendus) << n;
  }
}

TEST(Allocateur, LaCollecteRendAvantSurChaqueFil) {
  for (const int n : {1, 2}) {
    tbb::task_arena groupe(std::min(n, tbb::info::default_concurrency()));
    std::atomic<int> fois{0};
    groupe.execute([&] { al::collecter([&] { fois.fetch_add(1); }); });
    EXPECT_EQ(fois.load(), groupe.max_concurrency()) << n;
  }
}
