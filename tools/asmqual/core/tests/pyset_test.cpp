/*
 * Checks that PySet lists strings in the slot order of a Python set under hash seed 0, which
 * depends on the hashes and the table size and not on sorting. Keys go in through add, and order
 * reads the slots back.
 */
#include "orvan/asmqual/pyset.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace orvan::asmqual {

TEST(PySet, SlotOrderOfKnownSets) {
  struct Case {
    std::vector<std::string> keys;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases{
      {{"a", "b", "c"}, {"a", "b", "c"}},
      {{"chr1", "chr2", "plasmid"}, {"plasmid", "chr2", "chr1"}},
      {{"contig_1", "contig_2", "contig_3", "contig_4", "contig_5", "contig_6"},
       {"contig_5", "contig_6", "contig_2", "contig_3", "contig_1", "contig_4"}},
      {{}, {}},
      {{""}, {""}},
  };
  for (const auto& c : cases) {
    PySet s;
    for (const auto& k : c.keys) s.add(k);
    EXPECT_EQ(s.order(), c.order);
  }
}

TEST(PySet, GrowsAtTheFifthKeyAndIgnoresRepeats) {
  PySet s;
  for (int i = 1; i <= 4; ++i) s.add("contig_" + std::to_string(i));
  EXPECT_EQ(s.slot_count(), 8u);
  // Four keys stay under the three-fifths load of 8 slots (4 * 5 < 7 * 3) and the fifth passes it;
  // four times 5 keys, 20, then rounds up to 32.
  s.add("contig_5");
  EXPECT_EQ(s.slot_count(), 32u);
  auto before = s.order();
  s.add("contig_3");
  s.add("contig_5");
  EXPECT_EQ(s.size(), 5u);
  EXPECT_EQ(s.order(), before);
}

TEST(PySet, HashOfTheEmptyTextAndManyKeysStayDistinct) {
  EXPECT_EQ(py_str_hash_seed0(""), 0);
  EXPECT_NE(py_str_hash_seed0("a"), py_str_hash_seed0("b"));
  PySet s;
  std::set<std::string> want;
  for (int i = 0; i < 5000; ++i) {
    // 5003 is prime and i stays below it, so the 5000 keys are all distinct but arrive out of
    // numeric order.
    std::string k = "k" + std::to_string(i * 7919 % 5003);
    s.add(k);
    want.insert(k);
  }
  auto got = s.order();
  EXPECT_EQ(got.size(), want.size());
  std::sort(got.begin(), got.end());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.end()));
}

}  // namespace orvan::asmqual
