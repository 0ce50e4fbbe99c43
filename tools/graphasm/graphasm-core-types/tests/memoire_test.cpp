#include "orvan/graphasm/core_types/memoire.hpp"

#include <gtest/gtest.h>

#include "orvan/base/error.hpp"

namespace mem = orvan::graphasm::core_types::memoire;

TEST(Memoire, BuffersAndBatchesFromTheBudget) {
  constexpr std::uint64_t MIO = 1 << 20, GIO = 1ULL << 30;
  struct Cas {
    std::uint64_t limite;
    std::optional<std::uint64_t> prive;
    std::uint64_t tampon, lot;
  };
  const Cas cas[] = {
      {0, 5 * GIO, MIO, 16384},          // no budget
      {GIO, 600 * MIO, MIO, 16384},      // 424 MiB free - 64 MiB reserve: a third is 120 MiB
      {GIO, 980 * MIO, 8192, 100},       // nothing left to work with
      {GIO, std::nullopt, 8192, 100},    // counters unreadable: nothing free
      {16 * GIO, 15 * GIO, MIO, 16384},  // reserve capped at 512 MiB: 512 MiB left
      {GIO, 900 * MIO, 20 * MIO, 5120},  // 124 - 64 = 60 MiB, a third 20 MiB
  };
  for (const auto& c : cas) {
    EXPECT_EQ(mem::tampon_lectures_pour(c.limite, c.prive), std::min<std::uint64_t>(c.tampon, MIO)) << c.limite;
    EXPECT_EQ(mem::lot_paires_pour(c.limite, c.prive), c.lot) << c.limite;
  }
}

TEST(Memoire, DefaultAndInvalidBudgets) {
  const auto d = mem::defaut_gib();
  EXPECT_GE(d, 1u);
  EXPECT_LE(d, 250u);
  const auto avant = mem::limite();
  EXPECT_THROW(mem::configurer(0), orvan::base::Error);
  EXPECT_THROW(mem::configurer(std::uint64_t{1} << 34), orvan::base::Error);
  EXPECT_EQ(mem::limite(), avant);
}
