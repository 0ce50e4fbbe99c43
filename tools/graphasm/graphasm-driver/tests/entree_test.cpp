#include "orvan/graphasm/driver/entree.hpp"

#include <gtest/gtest.h>

using orvan::graphasm::driver::memoire_par_defaut;

TEST(Entree, DefaultMemoryIsTheMachineCappedAt250) {
  constexpr std::uint64_t GIO = 1ULL << 30;
  const std::pair<std::optional<std::uint64_t>, std::int64_t> cas[] = {
      {300 * GIO, 250}, {250 * GIO, 250}, {159 * GIO / 10, 15}, {GIO - 1, 0}, {0, 250}, {std::nullopt, 250}, {GIO, 1},
  };
  for (const auto& [octets, attendu] : cas) EXPECT_EQ(memoire_par_defaut(octets), attendu);
}
