#include "orvan/graphasm/core_graph/id_storage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>

namespace cg = orvan::graphasm::core_graph;

TEST(ReclaimingIdDistributor, HandsOutFromThreeReusesAfterWrapAndDoubles) {
  cg::IdStorage<int> t;
  // Each step: operation ('c' create, 'e' erase), identifier expected or erased, flags after.
  struct Pas {
    char op;
    std::uint64_t id;
    std::size_t drapeaux;
  };
  const Pas pas[] = {{'c', 3, 1}, {'c', 4, 2}, {'c', 5, 4}, {'c', 6, 4},
                     {'e', 4, 4}, {'c', 4, 4}, {'c', 7, 8}, {'c', 8, 8}};
  for (const auto& p : pas) {
    if (p.op == 'c') {
      EXPECT_EQ(t.create(static_cast<int>(p.id)), p.id);
    } else {
      t.erase(p.id);
    }
    EXPECT_EQ(t.distributeur().nombre_drapeaux(), p.drapeaux) << p.op << p.id;
  }
  EXPECT_EQ(t.size(), 6u);
  EXPECT_EQ(t.ids(), (std::vector<std::uint64_t>{3, 4, 5, 6, 7, 8}));
  for (std::uint64_t id = 3; id <= 8; ++id) EXPECT_EQ(t.at(id), static_cast<int>(id));
}

TEST(ReclaimingIdDistributor, FreedBelowCursorWaitForWrapOrClearState) {
  cg::IdStorage<int> t;
  for (int i = 0; i < 8; ++i) t.create(i);  // 3..10, cursor at the last flag
  t.erase(5);
  t.erase(9);
  EXPECT_EQ(t.create(0), 5u);  // nothing free after the cursor: wraps, lowest first
  EXPECT_EQ(t.create(0), 9u);
  t.erase(4);
  t.erase(6);
  t.clear_state();
  EXPECT_EQ(t.create(0), 4u);
  EXPECT_EQ(t.create(0), 6u);
}

TEST(ReclaimingIdDistributor, EmplaceKeepsTheCursor) {
  cg::IdStorage<int> t;
  EXPECT_EQ(t.emplace(10, 1), 10u);
  EXPECT_EQ(t.distributeur().nombre_drapeaux(), 8u);
  EXPECT_EQ(t.ids(), std::vector<std::uint64_t>{10});
  EXPECT_EQ(t.create(2), 3u);
  for (std::uint64_t id : {0u, 1u, 2u}) EXPECT_FALSE(t.contains(id));
  EXPECT_TRUE(t.contains(10));
  EXPECT_FALSE(t.contains(9));
}

namespace {
// The plain form of the distributor: one boolean per identifier, searched flag by flag.
struct DistributeurSimple {
  std::vector<bool> libres = std::vector<bool>(1, true);
  std::size_t curseur = 0;
  std::optional<std::size_t> chercher(std::size_t depuis) const {
    for (std::size_t i = depuis; i < libres.size(); ++i)
      if (libres[i]) return i;
    return std::nullopt;
  }
  std::uint64_t allocate() {
    auto i = chercher(curseur);
    if (!i) i = chercher(0);
    if (!i) {
      i = libres.size();
      libres.resize(2 * libres.size(), true);
    }
    curseur = *i;
    libres[*i] = false;
    return *i + cg::PREMIER_ID;
  }
  void acquire(std::uint64_t id) {
    const std::uint64_t i = id - cg::PREMIER_ID;
    if (i >= libres.size()) libres.resize(i + 1, true);
    libres[i] = false;
  }
  std::vector<std::uint64_t> ids() const {
    std::vector<std::uint64_t> r;
    for (std::size_t i = 0; i < libres.size(); ++i)
      if (!libres[i]) r.push_back(i + cg::PREMIER_ID);
    return r;
  }
};
}  // namespace

// Random histories of every operation, with word edges crossed often (sizes around multiples of
// 64), give the same identifiers, flags, cursor and listing as the plain form.
TEST(ReclaimingIdDistributor, WordFormAgreesWithOneFlagAtATime) {
  for (std::uint64_t graine = 1; graine <= 40; ++graine) {
    std::mt19937_64 g(graine);
    cg::ReclaimingIdDistributor d;
    DistributeurSimple m;
    std::vector<std::uint64_t> pris;
    const std::uint64_t portee = graine % 4 == 0 ? 700 : 150;
    for (int pas = 0; pas < 3000; ++pas) {
      const auto op = g() % 100;
      if (op < 45) {
        const std::uint64_t id = d.allocate();
        ASSERT_EQ(id, m.allocate()) << graine << " " << pas;
        pris.push_back(id);
      } else if (op < 80 && !pris.empty()) {
        const std::size_t j = g() % pris.size();
        d.release(pris[j]);
        m.libres[pris[j] - cg::PREMIER_ID] = true;
        pris[j] = pris.back();
        pris.pop_back();
      } else if (op < 88) {
        const std::uint64_t id = cg::PREMIER_ID + g() % portee;
        ASSERT_EQ(d.occupied(id), id - cg::PREMIER_ID < m.libres.size() && !m.libres[id - cg::PREMIER_ID]);
        if (!d.occupied(id)) {
          d.acquire(id);
          m.acquire(id);
          pris.push_back(id);
        }
      } else if (op < 92) {
        d.clear_state();
        m.curseur = 0;
      } else if (op < 96) {
        // Growth to any length (truncation only drops free flags, as the tables use it).
        std::uint64_t haut = 0;
        for (std::uint64_t id : pris) haut = std::max(haut, id - cg::PREMIER_ID + 1);
        const std::uint64_t n = haut + g() % 130;
        d.resize(n);
        m.libres.resize(n, true);
      } else {
        for (std::uint64_t id = 0; id < portee + 10; ++id)
          ASSERT_EQ(d.occupied(id),
                    id >= cg::PREMIER_ID && id - cg::PREMIER_ID < m.libres.size() && !m.libres[id - cg::PREMIER_ID])
              << graine << " " << pas << " " << id;
      }
      ASSERT_EQ(d.nombre_drapeaux(), m.libres.size());
      ASSERT_EQ(d.cursor(), m.curseur);
      if (pas % 50 == 0) {
        ASSERT_EQ(d.ids(), m.ids()) << graine << " " << pas;
        ASSERT_EQ(d.nombre_pris(), pris.size());
      }
    }
    ASSERT_EQ(d.ids(), m.ids());
  }
}

TEST(IdStorage, ReserveOnLongTableChangesNothing) {
  cg::IdStorage<int> t;
  t.reserve(10);
  EXPECT_EQ(t.rangement().longueur(), 14u);
  EXPECT_EQ(t.distributeur().nombre_drapeaux(), 10u);
  t.create(1);
  t.reserve(4);
  EXPECT_EQ(t.rangement().longueur(), 14u);
  EXPECT_EQ(t.distributeur().nombre_drapeaux(), 10u);
}

TEST(IdStorage, SparseTableTurnsPagedAndFreesEmptyPages) {
  // A low threshold shows the conversion without a million slots.
  cg::IdStorage<std::unique_ptr<std::string>> t(64);
  for (int i = 0; i < 80; ++i) t.create(std::make_unique<std::string>(std::to_string(i + 3)));
  std::mt19937_64 g(3);
  std::set<std::uint64_t> vivants;
  for (std::uint64_t id = 3; id < 83; ++id) vivants.insert(id);
  // 83 slots: the erase that brings the count below one eighth (10 records) converts.
  while (vivants.size() > 10) {
    auto it = vivants.begin();
    std::advance(it, static_cast<long>(g() % vivants.size()));
    t.erase(*it);
    vivants.erase(it);
    ASSERT_EQ(t.rangement().est_pagine(), 8 * vivants.size() < 83) << vivants.size();
  }
  ASSERT_TRUE(t.rangement().est_pagine());
  for (std::uint64_t id = 0; id < 90; ++id) {
    ASSERT_EQ(t.contains(id), vivants.count(id) == 1) << id;
    if (vivants.count(id)) {
      ASSERT_EQ(*t.at(id), std::to_string(id));
    }
  }
  // Empty a page completely: its slots read as absent and the page is gone.
  const std::uint64_t id = *vivants.rbegin();
  const std::uint64_t page = id / 8;
  const auto avant = t.rangement().pagination()->pages_allouees();
  for (std::uint64_t j = 8 * page; j < 8 * page + 8; ++j) {
    if (vivants.erase(j)) t.erase(j);
  }
  EXPECT_EQ(t.rangement().pagination()->pages_allouees(), avant - 1);
  for (std::uint64_t j = 8 * page; j < 8 * page + 8; ++j) EXPECT_EQ(t.rangement().case_(j), nullptr);
  // New records after conversion land in fresh pages and are found again.
  const std::uint64_t n = t.create(std::make_unique<std::string>("neuf"));
  EXPECT_EQ(*t.at(n), "neuf");
  EXPECT_EQ(t.size(), vivants.size() + 1);
}

TEST(IdStorage, ShortTableNeverTurnsPaged) {
  cg::IdStorage<int> t;
  for (int i = 0; i < 1000; ++i) t.create(i);
  for (std::uint64_t id = 3; id < 1002; ++id) t.erase(id);
  EXPECT_FALSE(t.rangement().est_pagine());
  EXPECT_EQ(t.size(), 1u);
}

TEST(IdStorageDeath, MisuseStops) {
  cg::IdStorage<int> t;
  t.create(1);
  EXPECT_DEATH(t.emplace(3, 2), "!self.id_distributor.occupied\\(at\\)");
  EXPECT_DEATH((void)t.at(4), "assertion failed");
}
