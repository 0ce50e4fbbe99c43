#include "orvan/graphasm/core_graph/id_storage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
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
      {
        // The next identifiers listed are those the plain form hands out next, in order; the list
        // stops only where the plain form has to add flags.
        const std::size_t n = 1 + (static_cast<std::size_t>(pas) * 7 + graine) % 20;
        std::vector<std::uint64_t> listes;
        d.pour_les_prochains(n, [&](std::uint64_t id) { listes.push_back(id); });
        DistributeurSimple copie = m;
        ASSERT_LE(listes.size(), n);
        for (std::uint64_t id : listes) ASSERT_EQ(id, copie.allocate()) << graine << " " << pas;
        if (listes.size() < n) {
          const std::size_t drapeaux = copie.libres.size();
          ASSERT_EQ(copie.allocate(), drapeaux + cg::PREMIER_ID) << graine << " " << pas;
        }
      }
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

// A reserve that grows a table holding records, over room mapped ahead by the pool: the records
// stay, the new slots are empty and take records as any other.
TEST(IdStorage, ReserveKeepsRecordsAndLeavesNewSlotsEmpty) {
  cg::IdStorage<std::uint64_t> t;
  for (std::uint64_t i = 0; i < 1000; ++i) t.create(i * 7 + 1);
  constexpr std::uint64_t N = std::uint64_t{3} << 20;  // 24 MiB of slots: several pieces
  t.reserve(N);
  EXPECT_EQ(t.rangement().longueur(), N + cg::PREMIER_ID + 1);
  for (std::uint64_t i = 0; i < 1000; ++i) ASSERT_EQ(t.at(i + cg::PREMIER_ID), i * 7 + 1) << i;
  for (std::uint64_t id = 1000 + cg::PREMIER_ID; id <= N + cg::PREMIER_ID; id += 4099)
    ASSERT_FALSE(t.contains(id)) << id;
  const std::uint64_t id = N + cg::PREMIER_ID;
  t.emplace(id, 42);
  EXPECT_EQ(t.at(id), 42u);
  EXPECT_EQ(t.size(), 1001u);
}

// A range placed at once makes the table one emplace after the other makes: the same records and
// count, the same free flags (the creations after it), the same groups (the turn to pages later).
TEST(IdStorage, RangePlacedAtOnceIsTheOneByOneTable) {
  struct Cas {
    const char* nom;
    std::uint64_t reserve;  // 0: none, the table grows one by one
    std::uint64_t debut, fin;
    bool trous;  // ids divisible by 3 and a whole word of ids left out
  };
  const Cas cas[] = {
      {"reserved, every id", 200000, 11, 150011, false},
      {"reserved, from a word's start", 200000, 64, 150003, false},
      {"reserved, unaligned, holes", 9000, 70, 8001, true},
      {"reserved to the range's end", 4998, 70, 5001, true},
      {"past the reserve", 1000, 70, 5001, true},
      {"no reserve", 0, 70, 5001, true},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const auto garder = [&](std::uint64_t id) { return !c.trous || (id % 3 != 0 && (id < 256 || id >= 320)); };
    const auto faire = [](std::uint64_t id) { return id * 10 + 1; };
    cg::IdStorage<std::uint64_t> a(64), b(64);
    for (auto* t : {&a, &b}) {
      if (c.reserve != 0) t->reserve(c.reserve);
      for (std::uint64_t i = 0; i < 8; ++i) t->create(i);  // ids 3..10, before the range
    }
    a.emplacer_plage(c.debut, c.fin, garder, faire);
    for (std::uint64_t id = c.debut; id < c.fin; ++id)
      if (garder(id)) b.emplace(id, faire(id));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.ids(), b.ids());
    ASSERT_EQ(a.rangement().longueur(), b.rangement().longueur());
    for (std::uint64_t id = c.debut; id < c.fin; ++id) {
      if (!garder(id)) continue;
      ASSERT_EQ(a.at(id), faire(id)) << id;
    }
    for (int i = 0; i < 70; ++i) ASSERT_EQ(a.create(7), b.create(7)) << i;
    // Erasing all but every 16th record turns both tables, or neither, at the same erasure.
    for (std::uint64_t id = c.debut; id < c.fin; ++id) {
      if (!garder(id) || id % 16 == 0) continue;
      a.erase(id);
      b.erase(id);
      ASSERT_EQ(a.rangement().est_pagine(), b.rangement().est_pagine()) << id;
    }
    EXPECT_EQ(a.ids(), b.ids());
  }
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

// Deletions that leave the survivors clustered (the low identifiers here) empty whole pages: the
// table turns once its pages would take at most half the dense room, long before an eighth of
// the identifiers are in use, and not while more than half the records remain.
TEST(IdStorage, ClusteredSurvivorsTurnPagedBeforeAnEighth) {
  cg::IdStorage<std::uint64_t> t(64);
  constexpr std::uint64_t N = 1024;
  for (std::uint64_t i = 0; i < N; ++i) t.create(i * 7 + 1);
  for (std::uint64_t id = cg::PREMIER_ID + N - 1; id >= cg::PREMIER_ID + N / 4; --id) {
    t.erase(id);
    const std::uint64_t restants = id - cg::PREMIER_ID;
    if (restants > N / 2) {
      ASSERT_FALSE(t.rangement().est_pagine()) << restants;
    }
  }
  ASSERT_TRUE(t.rangement().est_pagine());
  ASSERT_EQ(t.size(), N / 4);
  for (std::uint64_t id = 0; id < cg::PREMIER_ID + N + 8; ++id) {
    const bool vivant = id >= cg::PREMIER_ID && id < cg::PREMIER_ID + N / 4;
    ASSERT_EQ(t.contains(id), vivant) << id;
    ASSERT_EQ(t.rangement().case_(id) != nullptr, vivant) << id;
    if (vivant) {
      ASSERT_EQ(t.at(id), (id - cg::PREMIER_ID) * 7 + 1) << id;
    }
  }
}

// The pages are built from the end of the dense vector while its spent tail is cut and handed
// back to the system. Every record must arrive once, in its own slot, whatever the tranche: one
// page, less than a system page, several system pages, or the whole table. The records own a
// heap string, so a record lost, destroyed twice or zeroed under the cut shows in its text or
// in its owner count.
TEST(Pagination, BuiltFromTheEndKeepsEveryRecordAtEveryTranche) {
  using Rec = std::shared_ptr<const std::string>;
  struct Cas {
    std::size_t longueur;
    std::size_t tranche;  // bytes
    unsigned densite;     // one slot in densite holds a record
  };
  const Cas cas[] = {{0, 4096, 8},
                     {1, 1, 1},
                     {7, 1, 1},
                     {9, 1, 2},
                     {70001, 1, 9},
                     {70001, 4096, 9},
                     {70001, 20000, 9},
                     {70003, 65536, 1},
                     {70001, 1u << 22, 12},
                     {262147, 8192, 9},
                     {262147, 1u << 30, 9}};
  for (const Cas& c : cas) {
    std::mt19937_64 g(c.longueur + c.tranche);
    std::vector<Rec> dense;
    dense.reserve(c.longueur + c.longueur / 8);  // spare capacity, as the growth leaves it
    dense.resize(c.longueur);
    std::vector<std::uint64_t> presents(c.longueur / 64 + 1, 0);
    std::vector<std::weak_ptr<const std::string>> temoins(c.longueur);
    std::size_t n = 0;
    for (std::size_t i = 0; i < c.longueur; ++i) {
      if (g() % c.densite != 0) continue;
      dense[i] = std::make_shared<const std::string>("enregistrement numero " + std::to_string(i));
      temoins[i] = dense[i];
      presents[i / 64] |= std::uint64_t{1} << (i % 64);
      ++n;
    }
    const auto p = cg::Pagination<Rec>::depuis_dense(std::move(dense), presents, c.tranche);
    ASSERT_EQ(p.longueur(), c.longueur);
    std::size_t pages = 0;
    for (std::size_t pg = 0; 8 * pg < c.longueur; ++pg) {
      bool pleine = false;
      for (std::size_t i = 8 * pg; i < std::min(c.longueur, 8 * pg + 8); ++i) pleine |= !temoins[i].expired();
      pages += pleine;
    }
    EXPECT_EQ(p.pages_allouees(), pages) << c.longueur << " " << c.tranche;
    EXPECT_EQ(p.pages_au_realignement(), pages);
    std::size_t vus = 0;
    for (std::size_t i = 0; i < c.longueur + 9; ++i) {
      const Rec* r = p.case_(i);
      if (i >= c.longueur || temoins[i].expired()) {
        ASSERT_EQ(r, nullptr) << c.longueur << " " << c.tranche << " " << i;
        continue;
      }
      ASSERT_NE(r, nullptr) << c.longueur << " " << c.tranche << " " << i;
      ASSERT_EQ(**r, "enregistrement numero " + std::to_string(i)) << c.tranche << " " << i;
      ASSERT_EQ(r->use_count(), 1) << i;
      ++vus;
    }
    EXPECT_EQ(vus, n);
  }
}

// Random histories through the turn and the realignments give the same answers as a plain map.
TEST(IdStorage, AgreesWithAPlainMapThroughTheTurn) {
  for (std::uint64_t graine = 1; graine <= 6; ++graine) {
    std::mt19937_64 g(graine);
    cg::IdStorage<std::string> t(4096);
    std::map<std::uint64_t, std::string> m;
    std::vector<std::uint64_t> vivants;
    bool tourne = false;
    for (int pas = 0; pas < 40000; ++pas) {
      // Grow to about 6,000 records, then mostly erase, then grow again.
      const auto op = g() % 100;
      const bool croissance = pas < 8000 || pas > 30000;
      if (op < (croissance ? 80u : 8u)) {
        const std::string r = std::string(20, 'a' + static_cast<char>(pas % 26)) + std::to_string(pas);
        const std::uint64_t id = t.create(r);
        ASSERT_EQ(m.count(id), 0u);
        m[id] = r;
        vivants.push_back(id);
      } else if (op < 97 && !vivants.empty()) {
        const std::size_t j = g() % vivants.size();
        t.erase(vivants[j]);
        m.erase(vivants[j]);
        vivants[j] = vivants.back();
        vivants.pop_back();
      } else if (op < 99) {
        t.clear_state();
      } else {
        const std::uint64_t id = t.rangement().longueur() + g() % 50;
        if (!t.contains(id)) {
          t.emplace(id, "pose " + std::to_string(id));
          m[id] = "pose " + std::to_string(id);
          vivants.push_back(id);
        }
      }
      tourne |= t.rangement().est_pagine();
      ASSERT_EQ(t.size(), m.size());
      if (pas % 997 == 0 || pas == 39999) {
        std::vector<std::uint64_t> ids;
        for (const auto& [id, r] : m) {
          ASSERT_TRUE(t.contains(id)) << graine << " " << pas << " " << id;
          ASSERT_EQ(t.at(id), r);
          ids.push_back(id);
        }
        ASSERT_EQ(t.ids(), ids) << graine << " " << pas;
        for (std::uint64_t id = 0; id < t.rangement().longueur() + 16; ++id)
          ASSERT_EQ(t.rangement().case_(id) != nullptr, m.count(id) == 1) << graine << " " << pas << " " << id;
      }
    }
    EXPECT_TRUE(tourne) << graine;
  }
}

// A held table stays dense through the erasures that would turn it, and turns when the last hold
// goes if the rule still holds then. Every record is found again in either form.
TEST(IdStorage, HeldTableStaysDenseUntilLetGo) {
  struct Cas {
    const char* nom;
    bool du;                       // erased up to one erasure short of the turn before the hold
    std::uint64_t gardes_pendant;  // records left while held
    int prises;                    // holds taken (nested)
    bool pagine_apres;             // paged once the last hold goes
  };
  const Cas cas[] = {
      {"turn held back, made when let go", false, 100, 1, true},
      {"nested holds: made when the last goes", false, 100, 2, true},
      {"due when the hold is taken: held all the same", true, 50, 1, true},
      {"not due at the end: stays dense", false, 900, 1, false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    cg::IdStorage<std::uint64_t> t(64);
    constexpr std::uint64_t N = 1024;
    for (std::uint64_t i = 0; i < N; ++i) t.create(i * 7 + 1);
    // The odd slots first, then the even ones from the low end.
    std::vector<std::uint64_t> ordre;
    for (std::uint64_t i = 0; i < N; i += 2) ordre.push_back(cg::PREMIER_ID + i + 1);
    for (std::uint64_t i = 0; i < N; i += 2) ordre.push_back(cg::PREMIER_ID + i);
    std::size_t pos = 0;
    const auto effacer_jusqua = [&](std::uint64_t reste) {
      while (t.size() > reste) t.erase(ordre[pos++]);
    };
    if (c.du) {
      // One erasure short of the turn: the next erasure would make it.
      cg::IdStorage<std::uint64_t> sonde(64);
      for (std::uint64_t i = 0; i < N; ++i) sonde.create(i);
      std::size_t p = 0;
      while (!sonde.rangement().est_pagine()) sonde.erase(ordre[p++]);
      effacer_jusqua(N - (p - 1));
      ASSERT_FALSE(t.rangement().est_pagine());
    }
    for (int i = 0; i < c.prises; ++i) t.retenir_forme();
    effacer_jusqua(c.gardes_pendant);
    for (int i = 0; i < c.prises; ++i) {
      EXPECT_FALSE(t.rangement().est_pagine());
      t.relacher_forme();
    }
    EXPECT_EQ(t.rangement().est_pagine(), c.pagine_apres);
    std::set<std::uint64_t> effaces(ordre.begin(), ordre.begin() + static_cast<long>(pos));
    for (std::uint64_t id = 0; id < cg::PREMIER_ID + N + 8; ++id) {
      const bool vivant = id >= cg::PREMIER_ID && id < cg::PREMIER_ID + N && effaces.count(id) == 0;
      ASSERT_EQ(t.contains(id), vivant) << id;
      if (vivant) {
        ASSERT_EQ(t.at(id), (id - cg::PREMIER_ID) * 7 + 1) << id;
      }
    }
  }
}

// A turn asked for by a stage: made at once whatever the rule says, not while held, nothing on a
// paged table; the records, erasures and creations after it as in a table never turned.
TEST(IdStorage, PaginerTurnsAtOnceUnlessHeld) {
  struct Cas {
    const char* nom;
    std::uint64_t gardes;  // records left before the call (the rule turns under 128 of 1024)
    bool tenue;            // held during the call
    bool avant;            // paged before it
    bool pagine;           // paged right after it
  };
  const Cas cas[] = {
      {"not due: turned all the same", 900, false, false, true},
      {"already paged by the rule: unchanged", 100, false, true, true},
      {"held: stays dense", 900, true, false, false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    cg::IdStorage<std::uint64_t> t(64);
    std::map<std::uint64_t, std::uint64_t> m;
    constexpr std::uint64_t N = 1024;
    for (std::uint64_t i = 0; i < N; ++i) m[t.create(i * 7 + 1)] = i * 7 + 1;
    // Every identifier but one in eleven, from the low end: the survivors stay spread.
    for (std::uint64_t id = cg::PREMIER_ID; t.size() > c.gardes; ++id) {
      if (id % 11 == 0) continue;
      t.erase(id);
      m.erase(id);
    }
    ASSERT_EQ(t.rangement().est_pagine(), c.avant);
    if (c.tenue) t.retenir_forme();
    t.paginer();
    EXPECT_EQ(t.rangement().est_pagine(), c.pagine);
    if (c.tenue) t.relacher_forme();
    // Erasures and creations (into the freed identifiers) after the call.
    for (std::uint64_t id = cg::PREMIER_ID; id < cg::PREMIER_ID + N; id += 6)
      if (m.erase(id) != 0) t.erase(id);
    for (std::uint64_t i = 0; i < 200; ++i) m[t.create(i + 5000)] = i + 5000;
    ASSERT_EQ(t.size(), m.size());
    for (std::uint64_t id = 0; id < cg::PREMIER_ID + N + 8; ++id) {
      const auto it = m.find(id);
      ASSERT_EQ(t.contains(id), it != m.end()) << id;
      if (it != m.end()) {
        ASSERT_EQ(t.at(id), it->second) << id;
      }
    }
  }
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
  EXPECT_DEATH(t.relacher_forme(), "without a hold");
  EXPECT_DEATH(t.emplace(3, 2), "!self.id_distributor.occupied\\(at\\)");
  // The same identifier in a range placed at once, by the pool.
  cg::IdStorage<int> r;
  r.reserve(1000);
  r.create(1);
  EXPECT_DEATH(r.emplacer_plage(
                   3, 900, [](std::uint64_t) { return true; }, [](std::uint64_t) { return 0; }),
               "!self.id_distributor.occupied\\(at\\)");
  EXPECT_DEATH((void)t.at(4), "assertion failed");
}

// An erasure releases what its record held, and a slot freed and taken again holds the new record
// alone, in either form of the table (the graph's records hold shared sequence buffers).
struct Tenu {
  std::shared_ptr<int> p;
};

TEST(IdStorage, ErasedSlotsReleaseTheirRecordAndTakeTheNextAlone) {
  for (const bool pagine : {false, true}) {
    SCOPED_TRACE(pagine ? "paged" : "dense");
    const auto vieux = std::make_shared<int>(1);
    const auto neuf = std::make_shared<int>(2);
    {
      cg::IdStorage<Tenu> t(pagine ? 64 : std::uint64_t{1} << 20);
      for (int i = 0; i < 80; ++i) t.create(Tenu{vieux});
      // One survivor in every page of 8 (ids 8, 16, ..., 80): with 10 of 83 slots the table turns
      // paged, and most freed slots stay in pages still allocated.
      std::vector<std::uint64_t> survivants;
      for (std::uint64_t id = cg::PREMIER_ID; id < cg::PREMIER_ID + 80; ++id) {
        if (pagine && id % 8 == 0) {
          survivants.push_back(id);
        } else {
          t.erase(id);
        }
      }
      ASSERT_EQ(t.rangement().est_pagine(), pagine);
      EXPECT_EQ(vieux.use_count(), static_cast<long>(1 + survivants.size()));
      t.clear_state();
      std::vector<std::uint64_t> repris;
      for (int i = 0; i < 20; ++i) repris.push_back(t.create(Tenu{neuf}));
      EXPECT_EQ(repris.front(), cg::PREMIER_ID);  // slots freed before, taken again
      EXPECT_EQ(neuf.use_count(), 21);
      EXPECT_EQ(vieux.use_count(), static_cast<long>(1 + survivants.size()));
      for (std::uint64_t id : repris) EXPECT_EQ(t.at(id).p, neuf) << id;
      for (std::uint64_t id : survivants) EXPECT_EQ(t.at(id).p, vieux) << id;
      for (std::uint64_t id : repris) t.erase(id);
      EXPECT_EQ(neuf.use_count(), 1);
    }
    EXPECT_EQ(vieux.use_count(), 1);
  }
}

// A large paged table: pages emptied and filled again, and the realignment moving every page, hold
// every record exactly once throughout (the owner count of the records' shared value), and the
// table lets them go with it.
TEST(Pagination, PagesHoldEachRecordOnceThroughRealignments) {
  constexpr std::uint64_t N = 600000;  // 75,000 pages of 8
  const auto valeur = std::make_shared<int>(7);
  {
    cg::IdStorage<Tenu> t(64);
    for (std::uint64_t i = 0; i < N; ++i) t.create(Tenu{valeur});
    std::set<std::uint64_t> vivants;
    for (std::uint64_t id = cg::PREMIER_ID; id < cg::PREMIER_ID + N; ++id) {
      // Every other page keeps one record, every fourth one two: the table turns paged.
      const std::uint64_t pg = id / 8, i = id % 8;
      if (pg % 2 == 0 && (i == 0 || (pg % 4 == 0 && i == 5))) {
        vivants.insert(id);
      } else {
        t.erase(id);
      }
    }
    ASSERT_TRUE(t.rangement().est_pagine());
    const auto* p = t.rangement().pagination();
    ASSERT_EQ(valeur.use_count(), static_cast<long>(1 + vivants.size()));
    const auto verifier = [&](const char* quand) {
      SCOPED_TRACE(quand);
      ASSERT_EQ(valeur.use_count(), static_cast<long>(1 + vivants.size()));
      ASSERT_EQ(t.size(), vivants.size());
      for (std::uint64_t id = 0; id < cg::PREMIER_ID + N + 8; ++id) {
        ASSERT_EQ(t.contains(id), vivants.count(id) == 1) << id;
        ASSERT_EQ(t.rangement().case_(id) != nullptr, vivants.count(id) == 1) << id;
        if (vivants.count(id)) {
          ASSERT_EQ(t.at(id).p, valeur) << id;
        }
      }
    };
    verifier("turned");
    // Two pages in three emptied: more than half of the pages go, which realigns them.
    const std::uint64_t avant = p->pages_allouees();
    for (auto it = vivants.begin(); it != vivants.end();) {
      if ((*it / 16) % 3 != 0) {
        t.erase(*it);
        it = vivants.erase(it);
      } else {
        ++it;
      }
    }
    EXPECT_LT(2 * p->pages_allouees(), avant);
    EXPECT_LT(p->pages_au_realignement(), avant);  // realigned on the way
    verifier("realigned");
    // Refilled: the freed identifiers come back into new pages.
    t.clear_state();
    for (int i = 0; i < 30000; ++i) vivants.insert(t.create(Tenu{valeur}));
    verifier("refilled");
  }
  EXPECT_EQ(valeur.use_count(), 1);
}

// A page holds its present records alone, in slot order: each record entering or leaving moves
// its neighbours. Filled and emptied in every kind of order, each slot must answer its own record
// (a text naming it), the absent ones none, every record held once (its owner count), and the page
// go when its last record does.
TEST(Pagination, RecordsKeepTheirSlotWhateverOrderTheirPageFillsAndEmpties) {
  using Rec = std::shared_ptr<const std::string>;
  using Ordre = std::array<unsigned, 8>;
  const Ordre ordres[] = {{0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0}, {3, 4, 2, 5, 1, 6, 0, 7},
                          {1, 3, 5, 7, 0, 2, 4, 6}, {0, 7, 1, 6, 2, 5, 3, 4}};
  for (const Ordre& remplir : ordres) {
    for (const Ordre& vider : ordres) {
      cg::Pagination<Rec> p = cg::Pagination<Rec>::depuis_dense({}, {0});
      p.ensure_capacity(23);  // three pages: the middle one is edited, its neighbours stay empty
      std::map<std::uint64_t, std::weak_ptr<const std::string>> tenus;
      const auto verifier = [&](const char* quand, unsigned pas) {
        SCOPED_TRACE(::testing::Message() << quand << " step " << pas);
        for (std::uint64_t id = 0; id < 24; ++id) {
          const Rec* r = p.case_(id);
          const auto it = tenus.find(id);
          if (it == tenus.end()) {
            ASSERT_EQ(r, nullptr) << id;
            continue;
          }
          ASSERT_NE(r, nullptr) << id;
          ASSERT_EQ(**r, "record " + std::to_string(id));
          ASSERT_EQ(r->use_count(), 1) << id;
          ASSERT_EQ(p.emplacement(id), r);
        }
        ASSERT_EQ(p.pages_allouees(), tenus.empty() ? 0u : 1u);
      };
      for (unsigned i = 0; i < 8; ++i) {
        const std::uint64_t id = 8 + remplir[i];
        auto r = std::make_shared<const std::string>("record " + std::to_string(id));
        tenus[id] = r;
        p.poser(id, std::move(r));
        verifier("filled", i);
      }
      // A record set again over one present replaces it where it stands.
      const Rec ancien = *p.case_(8 + vider[0]);
      p.poser(8 + vider[0], std::make_shared<const std::string>(*ancien));
      EXPECT_EQ(ancien.use_count(), 1);
      tenus[8 + vider[0]] = *p.case_(8 + vider[0]);
      verifier("replaced", 0);
      p.realigner();
      verifier("realigned", 0);
      for (unsigned i = 0; i < 8; ++i) {
        const std::uint64_t id = 8 + vider[i];
        const std::weak_ptr<const std::string> temoin = tenus[id];
        p.retirer(id);
        p.retirer(id);  // absent now: nothing moves
        tenus.erase(id);
        EXPECT_TRUE(temoin.expired()) << id;
        verifier("emptied", i);
      }
    }
  }
}
