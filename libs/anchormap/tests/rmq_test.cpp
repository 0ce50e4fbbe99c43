// The range-minimum tree against a plain sorted list under random insertions and removals.
#include "orvan/anchormap/rmq.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace orvan::anchormap {
namespace {

using Key = std::pair<int32_t, int64_t>;

// Height of a subtree, checking order-independent invariants on the way.
int check(const KrmqTree& t, int64_t p, double& minprio) {
  if (p < 0) return 0;
  const auto& h = t.heads[static_cast<size_t>(p)];
  double ml = 1e300, mr = 1e300;
  const int hl = check(t, h.left, ml), hr = check(t, h.right, mr);
  EXPECT_EQ(h.balance, hr - hl);
  EXPECT_LE(std::abs(hr - hl), 1);
  const uint32_t sl = h.left >= 0 ? t.heads[static_cast<size_t>(h.left)].size : 0;
  const uint32_t sr = h.right >= 0 ? t.heads[static_cast<size_t>(h.right)].size : 0;
  EXPECT_EQ(h.size, 1 + sl + sr);
  minprio = std::min({ml, mr, t.elems[static_cast<size_t>(p)].priority});
  EXPECT_EQ(t.elems[static_cast<size_t>(h.min_elem)].priority, minprio);
  return 1 + std::max(hl, hr);
}

TEST(Krmq, RandomOperationsAgreeWithSortedList) {
  std::mt19937 rng(7);
  KrmqTree t;
  std::map<Key, double> ref;
  int64_t next = 0;
  for (int step = 0; step < 6000; ++step) {
    const unsigned op = rng() % 10;
    if (op < 6 || ref.empty()) {
      LcElem e{next++ % 50, static_cast<double>(rng() % 1000000) + step * 1e-7, static_cast<int32_t>(rng() % 200)};
      const size_t before = t.elems.size();
      t.insert(e);
      const bool added = ref.emplace(Key{e.query_pos, e.anchor}, e.priority).second;
      EXPECT_EQ(t.elems.size(), before + (added ? 1 : 0));
    } else {
      auto it = ref.begin();
      std::advance(it, static_cast<long>(rng() % ref.size()));
      t.erase(LcElem{it->first.second, -5.0, it->first.first});
      ref.erase(it);
    }
    ASSERT_EQ(t.size(), ref.size());
    if (step % 50 == 0) {
      double m = 0;
      check(t, t.root, m);
    }
    // A random closed interval, sometimes reversed.
    LcElem lo{static_cast<int64_t>(rng() % 50), 0, static_cast<int32_t>(rng() % 200)};
    LcElem hi{static_cast<int64_t>(rng() % 50), 0, static_cast<int32_t>(rng() % 200)};
    std::optional<double> want;
    for (auto i = ref.lower_bound({lo.query_pos, lo.anchor});
         i != ref.end() && i->first <= Key{hi.query_pos, hi.anchor}; ++i)
      if (!want || i->second < *want) want = i->second;
    const auto got = t.rmq(lo, hi);
    ASSERT_EQ(got.has_value(), want.has_value());
    if (got) {
      EXPECT_EQ(got->priority, *want);
      EXPECT_EQ(ref.at({got->query_pos, got->anchor}), got->priority);
    }
  }
  // In-order iteration both ways from the ends.
  ASSERT_FALSE(ref.empty());
  int64_t first = t.root;
  while (t.heads[static_cast<size_t>(first)].left >= 0) first = t.heads[static_cast<size_t>(first)].left;
  auto it = t.itr_at(first);
  std::vector<Key> seen;
  do {
    const auto& e = t.elems[static_cast<size_t>(it.back())];
    seen.push_back({e.query_pos, e.anchor});
  } while (t.itr_next(it, true));
  std::vector<Key> keys;
  for (const auto& [k, v] : ref) keys.push_back(k);
  EXPECT_EQ(seen, keys);
  it = t.itr_at(first);
  EXPECT_FALSE(t.itr_next(it, false));
  EXPECT_TRUE(it.empty());
}

TEST(Krmq, EdgeCases) {
  KrmqTree t;
  t.erase(LcElem{1, 0, 1});  // empty tree
  EXPECT_FALSE(t.rmq(LcElem{0, 0, 0}, LcElem{9, 0, 9}));
  EXPECT_TRUE(t.itr_at(-1).empty());
  t.insert(LcElem{1, 5.0, 10});
  t.insert(LcElem{1, 1.0, 10});  // same key: ignored, arenas unchanged
  EXPECT_EQ(t.elems.size(), 1u);
  EXPECT_EQ(t.rmq(LcElem{0, 0, 0}, LcElem{9, 0, 99})->priority, 5.0);
  t.insert(LcElem{2, 5.0, 20});
  t.insert(LcElem{3, 5.0, 30});
  // Equal priorities: the right subtree's minimum wins over the node and the left one.
  EXPECT_EQ(t.heads[static_cast<size_t>(t.root)].min_elem, 2);
  // The query keeps the split node (anchor 2) and takes the others only when strictly smaller.
  EXPECT_EQ(t.rmq(LcElem{0, 0, 0}, LcElem{9, 0, 99})->anchor, 2);
  EXPECT_FALSE(t.rmq(LcElem{0, 0, 30}, LcElem{0, 0, 20}));  // lo above hi
  EXPECT_FALSE(t.rmq(LcElem{5, 0, 11}, LcElem{0, 0, 19}));  // between neighbours
  EXPECT_EQ(t.rmq(LcElem{0, 0, 20}, LcElem{9, 0, 20})->anchor, 2);
  t.erase(LcElem{7, 0, 20});  // absent key
  EXPECT_EQ(t.size(), 3u);
  t.erase(LcElem{1, 0, 10});
  t.erase(LcElem{2, 0, 20});
  t.erase(LcElem{3, 0, 30});
  EXPECT_EQ(t.root, -1);
  EXPECT_EQ(t.elems.size(), 3u);
  EXPECT_EQ(t.size(), 0u);
}

}  // namespace
}  // namespace orvan::anchormap
