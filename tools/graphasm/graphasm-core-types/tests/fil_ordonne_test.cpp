#include "orvan/graphasm/core_types/fil_ordonne.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ct = orvan::graphasm::core_types;

// Tasks run in the order handed over, all on one thread that is not the caller's, whether the
// caller waits between them, fills the list past its maximum, or lets the destructor finish.
TEST(FilOrdonne, RunsTasksInOrderOnOneThread) {
  struct Cas {
    std::size_t maximum;
    int attente_tous_les;  // 0: never waits before the end
    bool par_le_destructeur;
  };
  for (const Cas c : {Cas{64, 0, false}, Cas{1, 0, false}, Cas{3, 7, false}, Cas{2, 0, true}}) {
    SCOPED_TRACE(testing::Message() << c.maximum << " " << c.attente_tous_les << " " << c.par_le_destructeur);
    std::vector<int> vus;
    std::vector<std::thread::id> fils;
    {
      ct::FilOrdonne f;
      for (int i = 0; i < 2000; ++i) {
        f.confier(
            [&vus, &fils, i] {
              vus.push_back(i);
              fils.push_back(std::this_thread::get_id());
            },
            c.maximum);
        if (c.attente_tous_les != 0 && i % c.attente_tous_les == 0) {
          f.attendre();
          ASSERT_EQ(vus.size(), static_cast<std::size_t>(i + 1));
        }
      }
      if (!c.par_le_destructeur) {
        f.attendre();
        EXPECT_EQ(vus.size(), 2000u);
      }
    }
    ASSERT_EQ(vus.size(), 2000u);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(vus[static_cast<std::size_t>(i)], i);
    for (const auto& t : fils) {
      ASSERT_EQ(t, fils.front());
      ASSERT_NE(t, std::this_thread::get_id());
    }
  }
}

TEST(FilOrdonne, WaitingWithoutTasksReturnsAtOnce) {
  ct::FilOrdonne f;
  f.attendre();
  int n = 0;
  f.confier([&n] { ++n; });
  f.attendre();
  f.attendre();
  EXPECT_EQ(n, 1);
}
