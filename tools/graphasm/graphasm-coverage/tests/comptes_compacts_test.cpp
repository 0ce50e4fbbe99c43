#include "orvan/graphasm/coverage/comptes_compacts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace cov = orvan::graphasm::coverage;

// Counts at and around the 8-bit limit and the 16-bit one, and at random, against a plain table:
// the same count and fingerprint back for every slot, whatever the order they were set in (a
// count in the side table keeps its slot's fingerprint, and a neighbour's bytes never spill into
// it).
TEST(ComptesCompacts, EveryCountComesBackAsSet) {
  const std::vector<std::uint32_t> bords{0, 1, 253, 254, 255, 256, 65534, 65535, 65536, 100000, UINT32_MAX};
  std::mt19937_64 alea(5);
  const std::size_t n = 5000;
  std::vector<std::uint32_t> attendu(n, 0);
  std::vector<std::uint8_t> empreintes(n, 0);
  for (std::size_t s = 0; s < n; ++s) {
    const auto r = alea() % 4;
    attendu[s] = r == 0 ? bords[alea() % bords.size()] : r == 1 ? static_cast<std::uint32_t>(alea()) : alea() % 300;
    empreintes[s] = s % 7 == 0 ? 0xff : static_cast<std::uint8_t>(alea());
  }
  std::vector<std::size_t> ordre(n);
  for (std::size_t s = 0; s < n; ++s) ordre[s] = s;
  std::shuffle(ordre.begin(), ordre.end(), alea);
  // One by one, or by four threads at once, each taking every fourth slot of the order (so
  // that neighbouring slots are written side by side), their large counts added afterwards.
  for (const bool fils : {false, true}) {
    cov::ComptesCompacts c(n);
    if (!fils) {
      for (const std::size_t s : ordre) c.poser(s, attendu[s], empreintes[s]);
    } else {
      std::vector<std::vector<std::size_t>> grands_du_fil(4);
      std::vector<std::thread> t;
      for (std::size_t f = 0; f < 4; ++f)
        t.emplace_back([&, f] {
          for (std::size_t i = f; i < n; i += 4)
            if (c.poser_case(ordre[i], attendu[ordre[i]], empreintes[ordre[i]])) grands_du_fil[f].push_back(ordre[i]);
        });
      for (auto& x : t) x.join();
      for (const auto& g : grands_du_fil)
        for (const std::size_t s : g) c.ajouter_grand(s, attendu[s]);
    }
    c.finir();
    std::size_t grands = 0;
    for (std::size_t s = 0; s < n; ++s) {
      ASSERT_EQ(c[s], attendu[s]) << s << " fils=" << fils;
      ASSERT_EQ(c.empreinte(s), empreintes[s]) << s << " fils=" << fils;
      grands += attendu[s] >= 255;
    }
    EXPECT_EQ(c.grands(), grands);
    EXPECT_GT(grands, 100u);
    EXPECT_EQ(c.size(), n);
    EXPECT_EQ(c.octets(), 2 * n + 8 * grands);
  }
}

TEST(ComptesCompacts, UnsetSlotsAreZeroAndALaterCountWins) {
  cov::ComptesCompacts c(5);
  c.poser(1, 70000);
  c.poser(1, 80000);
  c.poser(2, 70000);
  c.poser(2, 12);
  c.poser(3, 255);
  c.poser(3, 254);
  c.finir();
  EXPECT_EQ(c[0], 0u);
  EXPECT_EQ(c[1], 80000u);
  EXPECT_EQ(c[2], 12u);
  EXPECT_EQ(c[3], 254u);
  EXPECT_EQ(c[4], 0u);
}
