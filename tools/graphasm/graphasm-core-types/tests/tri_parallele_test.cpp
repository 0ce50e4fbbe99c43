#include "orvan/graphasm/core_types/tri_parallele.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace ct = orvan::graphasm::core_types;

// The sorted range is the one std::sort gives, whatever the pivots meet: ranges under the size
// that partitions, many equal values (the unused slots the graph's build sorts last), a median
// that is the least value, ranges already in order or reversed.
TEST(TriParallele, SortsAsTheSequentialSort) {
  struct Cas {
    const char* nom;
    std::size_t n;
    std::function<std::uint64_t(std::size_t, std::mt19937_64&)> valeur;
  };
  const Cas cas[] = {
      {"empty", 0, [](std::size_t, std::mt19937_64& g) { return g(); }},
      {"under the threshold", 1000, [](std::size_t, std::mt19937_64& g) { return g(); }},
      {"random", std::size_t{1} << 21, [](std::size_t, std::mt19937_64& g) { return g(); }},
      {"a third all ones", 1500007,
       [](std::size_t, std::mt19937_64& g) { return g() % 3 == 0 ? UINT64_MAX : g() >> 1; }},
      {"few values", std::size_t{1} << 20, [](std::size_t, std::mt19937_64& g) { return g() % 5; }},
      {"the median the least", std::size_t{1} << 20,
       [](std::size_t, std::mt19937_64& g) { return g() % 10 == 0 ? g() : 0; }},
      {"in order", 700001, [](std::size_t i, std::mt19937_64&) { return std::uint64_t{i}; }},
      {"reversed", 700001, [](std::size_t i, std::mt19937_64&) { return std::uint64_t{~i}; }},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    std::mt19937_64 g(42);
    std::vector<std::uint64_t> v(c.n);
    for (std::size_t i = 0; i < c.n; ++i) v[i] = c.valeur(i, g);
    std::vector<std::uint64_t> attendu = v;
    std::sort(attendu.begin(), attendu.end());
    ct::trier_en_parallele(v.data(), v.data() + v.size(), std::less<>());
    ASSERT_EQ(v, attendu);
  }
}

// One partition, checked alone: every element left of the bound is less than the pivot, every one
// right of it is not, and the elements are those given.
TEST(TriParallele, PartitionSplitsAroundThePivot) {
  std::mt19937_64 g(7);
  std::vector<std::uint64_t> v(std::size_t{1} << 20);
  for (auto& x : v) x = g() % 1000;
  std::vector<std::uint64_t> avant = v;
  const std::size_t l = ct::tri::partitionner(v.data(), v.size(), std::uint64_t{300}, std::less<>());
  EXPECT_EQ(l, static_cast<std::size_t>(std::count_if(avant.begin(), avant.end(), [](auto x) { return x < 300; })));
  for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i] < 300, i < l) << i;
  std::sort(v.begin(), v.end());
  std::sort(avant.begin(), avant.end());
  EXPECT_EQ(v, avant);
}
