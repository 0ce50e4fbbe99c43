#include "orvan/profile/long_target.hpp"

#include <gtest/gtest.h>

namespace orvan::profile {
namespace {

LongTargetHit hit(std::string name, std::int64_t from, std::int64_t to, double e, std::string tag) {
  LongTargetHit h;
  h.target_name = std::move(name);
  h.ali_start = from;
  h.ali_end = to;
  h.evalue = e;
  h.query_name = std::move(tag);
  return h;
}

std::string order(std::vector<LongTargetHit> v) {
  sort_long_target_hits(v);
  std::string s = " ";
  for (auto& h : v) s += h.query_name + " ";
  return s;
}

TEST(LongTargetOrder, Keys) {
  std::vector<LongTargetHit> v = {
      hit("seq10", 5, 50, 1e-9, "a"),     // a later target name
      hit("seq1", 300, 200, 1e-20, "b"),  // reverse strand: after every forward hit of seq1
      hit("seq1", 100, 150, 1e-3, "c"),   // same lower end as d, shorter
      hit("seq1", 100, 180, 1e-2, "d"),  hit("seq1", 100, 180, 1e-4, "e"),  // equal to d but better E-value
      hit("seq1", 20, 40, 5.0, "f"),     hit("seq1", 7, 7, 1.0, "g"),       // equal ends count as the reverse strand
  };
  EXPECT_EQ(order(v), " f e d c g b a ");
  // The same content in lists of 20 and 21 hits orders alike.
  std::vector<LongTargetHit> big;
  for (int i = 0; i < 21; ++i)
    big.push_back(hit(i % 2 ? "x" : "y", 100 - i, 200 + i % 3, 1.0 / (1 + i % 4), std::to_string(i)));
  std::vector<LongTargetHit> twenty(big.begin(), big.end() - 1);
  std::string all = order(big), less = order(twenty);
  ASSERT_NE(all.find(" 20 "), std::string::npos);
  all.erase(all.find(" 20 ") + 1, 3);
  EXPECT_EQ(all, less);
  EXPECT_EQ(order({}), " ");
}

}  // namespace
}  // namespace orvan::profile
