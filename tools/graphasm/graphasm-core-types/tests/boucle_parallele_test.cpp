#include "orvan/graphasm/core_types/boucle_parallele.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

namespace ct = orvan::graphasm::core_types;

namespace {

struct Intervalle {
  std::size_t debut, fin, grain;
};

// The cases: empty, one element, a start past 0, a grain larger than the range, a long range.
constexpr Intervalle CAS[] = {{0, 0, 1},     {5, 5, 1},       {0, 1, 1},
                              {7, 8, 4},     {3, 1000, 1},    {100, 1100, 64},
                              {0, 50, 4096}, {0, 100000, 16}, {12345, 112345, 1024}};

// How many times each index in [0, fin) was reached.
std::unique_ptr<std::atomic<int>[]> compteurs(std::size_t fin) {
  auto c = std::make_unique<std::atomic<int>[]>(fin + 1);
  for (std::size_t i = 0; i <= fin; ++i) c[i] = 0;
  return c;
}

}  // namespace

// Both forms reach every index of the range exactly once and nothing outside it, on one thread
// and on several; the range form hands the body sub-ranges of the given one with its grain.
TEST(BoucleParallele, CoversEachIndexOnce) {
  for (const std::size_t fils : {std::size_t{1}, std::size_t{4}}) {
    tbb::global_control limite(tbb::global_control::max_allowed_parallelism, fils);
    for (const Intervalle c : CAS) {
      SCOPED_TRACE(testing::Message() << fils << " threads, [" << c.debut << ", " << c.fin << ") grain " << c.grain);
      auto par_indice = compteurs(c.fin);
      ct::parallel_for(c.debut, c.fin, [&](std::size_t i) { par_indice[i].fetch_add(1); });
      auto par_plage = compteurs(c.fin);
      std::atomic<bool> plage_hors = false, grain_perdu = false;
      ct::parallel_for(tbb::blocked_range<std::size_t>(c.debut, c.fin, c.grain),
                       [&](const tbb::blocked_range<std::size_t>& r) {
                         if (r.begin() < c.debut || r.end() > c.fin || r.empty()) plage_hors = true;
                         if (r.grainsize() != c.grain) grain_perdu = true;
                         for (std::size_t i = r.begin(); i != r.end(); ++i) par_plage[i].fetch_add(1);
                       });
      EXPECT_FALSE(plage_hors);
      EXPECT_FALSE(grain_perdu);
      for (std::size_t i = 0; i <= c.fin; ++i) {
        const int attendu = i >= c.debut && i < c.fin ? 1 : 0;
        ASSERT_EQ(par_indice[i], attendu) << "index form, i = " << i;
        ASSERT_EQ(par_plage[i], attendu) << "range form, i = " << i;
      }
    }
  }
}

// An exception thrown by the body reaches the caller, as from tbb::parallel_for.
TEST(BoucleParallele, PassesTheBodysExceptionOn) {
  EXPECT_THROW(ct::parallel_for(std::size_t{0}, std::size_t{10000},
                                [](std::size_t i) {
                                  if (i == 4321) throw std::runtime_error("corps");
                                }),
               std::runtime_error);
  EXPECT_THROW(ct::parallel_for(tbb::blocked_range<std::size_t>(0, 10000, 16),
                                [](const tbb::blocked_range<std::size_t>& r) {
                                  if (r.begin() <= 4321 && 4321 < r.end()) throw std::runtime_error("corps");
                                }),
               std::runtime_error);
}
