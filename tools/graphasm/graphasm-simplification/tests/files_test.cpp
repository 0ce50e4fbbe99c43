#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "banc.hpp"
#include "orvan/graphasm/simplification/bulge_remover.hpp"
#include "orvan/graphasm/simplification/file_persistante.hpp"
#include "orvan/graphasm/simplification/simplification_pipeline.hpp"

namespace gs = orvan::graphasm::simplification;
using gs::EdgeId;
using gs::test::Env;

namespace {
std::vector<std::uint64_t> vider(gs::FileEffacable& f) {
  std::vector<std::uint64_t> r;
  while (auto t = f.retirer_tete()) r.push_back(t->second.id);
  return r;
}

// A fixed pseudo-random sequence, so a failing history can be replayed.
struct Hasard {
  std::uint64_t x;
  std::uint64_t operator()(std::uint64_t n) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return (x >> 33) % n;
  }
};

// The plain ordered model the queue is checked against: each edge's priority and the
// (priority key, id) order.
struct ModeleFile {
  std::map<std::uint64_t, double> prio;
  std::set<std::pair<std::uint64_t, std::uint64_t>> ordre;

  static std::uint64_t cle(double p) { return gs::Prio{p}.cle(); }
  void poser(std::uint64_t id, double p) {
    if (auto it = prio.find(id); it != prio.end()) ordre.erase({cle(it->second), id});
    prio[id] = p;
    ordre.insert({cle(p), id});
  }
  void effacer(std::uint64_t id) {
    if (auto it = prio.find(id); it != prio.end()) {
      ordre.erase({cle(it->second), id});
      prio.erase(it);
    }
  }
  void vider() {
    prio.clear();
    ordre.clear();
  }
  std::vector<std::uint64_t> attendu() const {
    std::vector<std::uint64_t> r;
    for (const auto& [p, id] : ordre) r.push_back(id);
    return r;
  }
};

enum class Geste { inserer, effacer, retirer };

// One step of a mixed run on the queue and on the model; a pop must give the model's head.
void pas_mixte(gs::FileEffacable& f, ModeleFile& m, Geste g, std::uint64_t id, double p) {
  switch (g) {
    case Geste::inserer:
      m.poser(id, p);
      f.inserer(EdgeId{id}, p);
      break;
    case Geste::effacer:
      m.effacer(id);
      f.effacer(EdgeId{id});
      break;
    case Geste::retirer: {
      const auto t = f.retirer_tete();
      ASSERT_EQ(t.has_value(), !m.ordre.empty());
      if (!t) return;
      ASSERT_EQ(t->second.id, m.ordre.begin()->second);
      ASSERT_EQ(t->first.cle(), m.ordre.begin()->first);
      m.prio.erase(m.ordre.begin()->second);
      m.ordre.erase(m.ordre.begin());
      break;
    }
  }
  ASSERT_EQ(f.len(), m.prio.size());
  ASSERT_EQ(f.contient(EdgeId{id}), m.prio.contains(id));
}
}  // namespace

TEST(FileEffacable, PriorityThenIdentifierAndErasure) {
  gs::FileEffacable f;
  f.inserer(EdgeId{7}, 2.0);
  f.inserer(EdgeId{3}, 2.0);
  f.inserer(EdgeId{9}, 1.5);
  EXPECT_EQ(f.tete()->second.id, 9u);
  EXPECT_EQ(f.len(), 3u);
  f.effacer(EdgeId{3});
  EXPECT_EQ(f.len(), 2u);
  f.effacer(EdgeId{3});
  EXPECT_EQ(f.len(), 2u);
  EXPECT_EQ(vider(f), (std::vector<std::uint64_t>{9, 7}));
  f.inserer(EdgeId{7}, 2.0);
  f.inserer(EdgeId{3}, 2.0);
  f.inserer(EdgeId{9}, 1.5);
  EXPECT_EQ(vider(f), (std::vector<std::uint64_t>{9, 3, 7}));
  EXPECT_FALSE(f.retirer_tete());
}

// The heap holds identifiers in 32 bits: a larger one stops the run before anything is stored.
TEST(FileEffacable, RefusesAnIdentifierBeyond32Bits) {
  gs::FileEffacable f;
  EXPECT_DEATH(f.inserer(EdgeId{std::uint64_t{1} << 32}, 1.0), "identifiant d'arete sur plus de 32 bits");
}

TEST(FileEffacable, TotalOrderOfDoublesAndReinsertion) {
  gs::FileEffacable f;
  f.inserer(EdgeId{5}, 0.0);
  f.inserer(EdgeId{6}, -0.0);
  f.inserer(EdgeId{4}, std::numeric_limits<double>::infinity());
  f.inserer(EdgeId{8}, 1e-300);
  f.inserer(EdgeId{4}, 3.0);  // moved, not queued twice
  EXPECT_EQ(f.len(), 4u);
  EXPECT_EQ(vider(f), (std::vector<std::uint64_t>{6, 5, 8, 4}));
}

// Long mixed runs against a plain ordered model: erasures, moves and reinsertions past the point
// where the heap drops its dead entries must keep the model's order.
TEST(FileEffacable, MatchesAnOrderedModelOverLongRuns) {
  gs::FileEffacable f;
  ModeleFile m;
  Hasard hasard{12345};
  for (int pas = 0; pas < 200000; ++pas) {
    const std::uint64_t id = hasard(3000), choix = hasard(10);
    const Geste g = choix < 5 ? Geste::inserer : choix < 8 ? Geste::effacer : Geste::retirer;
    const double p = g == Geste::inserer ? static_cast<double>(hasard(50)) / 4.0 : 0.0;
    ASSERT_NO_FATAL_FAILURE(pas_mixte(f, m, g, id, p));
  }
  EXPECT_EQ(vider(f), m.attendu());
}

// Bulk fills (the sorted run beside the heap) against the same ordered model: fills of an empty
// queue, of a drained one and of one still holding entries, lists naming an edge twice (the later
// priority holds, as with inserer), then inserts, erasures and pops mixed in, past compactions.
// Right after a fill of an empty queue, the edges said to come next are the
// model's first ones.
TEST(FileEffacable, BulkFillsMatchAnOrderedModel) {
  gs::FileEffacable f;
  ModeleFile m;
  Hasard hasard{4242};
  for (int tour = 0; tour < 60; ++tour) {
    const std::uint64_t choix = hasard(3);
    if (choix == 0) {
      f.vider();
      m.vider();
    } else if (choix == 1) {
      while (f.retirer_tete()) {
      }
      m.vider();
    }
    const bool vide = m.prio.empty();
    std::vector<std::pair<EdgeId, double>> liste;
    const std::uint64_t n = hasard(tour % 3 == 0 ? 30 : 4000);
    bool doublon = false;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t id = 1 + hasard(tour % 2 == 0 ? 2000 : 1u << 20);
      const double p = static_cast<double>(hasard(40)) / 2.0 - 3.0;
      doublon |= m.prio.contains(id);
      liste.emplace_back(EdgeId{id}, p);
      m.poser(id, p);
    }
    f.remplir(liste);
    ASSERT_EQ(f.len(), m.prio.size());
    if (vide && !doublon) {
      std::array<EdgeId, 8> a{};
      const std::size_t k = f.a_venir(a);
      ASSERT_EQ(k, std::min<std::size_t>(8, m.ordre.size()));
      auto it = m.ordre.begin();
      for (std::size_t i = 0; i < k; ++i, ++it) ASSERT_EQ(a[i].id, it->second);
    }
    for (int pas = 0; pas < 3000; ++pas) {
      const std::uint64_t id = 1 + hasard(2000), c = hasard(10);
      const Geste g = c < 2 ? Geste::inserer : c < 5 ? Geste::effacer : Geste::retirer;
      const double p = g == Geste::inserer ? static_cast<double>(hasard(40)) / 2.0 - 3.0 : 0.0;
      ASSERT_NO_FATAL_FAILURE(pas_mixte(f, m, g, id, p));
    }
  }
  EXPECT_EQ(vider(f), m.attendu());
}

// Emptying the queue clears what erasures rely on to skip edges never queued: after each refill,
// erasing the edges of the previous fill, the new ones or edges never seen must leave exactly
// the new fill minus what was erased.
TEST(FileEffacable, ErasuresAfterRefillsMatchTheQueuedSet) {
  gs::FileEffacable f;
  std::set<std::uint64_t> dedans;
  std::uint64_t x = 77;
  const auto hasard = [&x](std::uint64_t n) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return (x >> 33) % n;
  };
  for (int tour = 0; tour < 50; ++tour) {
    f.vider();
    dedans.clear();
    const std::uint64_t n = 1 + hasard(tour % 2 == 0 ? 20 : 5000);  // sparse and crowded filters
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t id = 3 + hasard(1u << 22);
      f.inserer(EdgeId{id}, static_cast<double>(hasard(9)));
      dedans.insert(id);
    }
    for (int i = 0; i < 3000; ++i) {
      const std::uint64_t id = 3 + hasard(1u << 22);
      f.effacer(EdgeId{id});
      dedans.erase(id);
      ASSERT_EQ(f.len(), dedans.size());
    }
    for (std::uint64_t id : dedans) ASSERT_TRUE(f.contient(EdgeId{id}));
  }
  std::vector<std::uint64_t> restes = vider(f);
  std::sort(restes.begin(), restes.end());
  EXPECT_EQ(restes, std::vector<std::uint64_t>(dedans.begin(), dedans.end()));
}

// The small hash table of stamps against the same ordered model: identifiers crowded (reused
// over and over), spread over 31 bits and up to the last one it takes, with the queue emptied now
// and then (the table shrinks after a large fill) and stamps renumbered past compactions.
TEST(FileEffacable, SparseStampsMatchAnOrderedModel) {
  struct Cas {
    std::uint64_t premier, etendue;  // identifiers drawn in [premier, premier + etendue)
    std::uint64_t vider_tous;        // steps between two emptyings (0: never)
  };
  for (const Cas& cas : {Cas{0, 3000, 0}, Cas{1, std::uint64_t{1} << 31, 0}, Cas{0, 500, 700},
                         Cas{UINT32_MAX - 4000, 4000, 5000}, Cas{7, 40000, 30000}}) {
    SCOPED_TRACE(testing::Message() << "premier " << cas.premier << " etendue " << cas.etendue);
    gs::FileEffacable f(gs::FileEffacable::Timbres::Creux);
    ModeleFile m;
    Hasard hasard{cas.premier + cas.etendue};
    for (std::uint64_t pas = 1; pas <= 120000; ++pas) {
      if (cas.vider_tous != 0 && pas % cas.vider_tous == 0) {
        f.vider();
        m.vider();
        ASSERT_EQ(f.len(), 0u);
      }
      const std::uint64_t id = cas.premier + hasard(cas.etendue), choix = hasard(10);
      const Geste g = choix < 5 ? Geste::inserer : choix < 8 ? Geste::effacer : Geste::retirer;
      const double p = g == Geste::inserer ? static_cast<double>(hasard(50)) / 4.0 : 0.0;
      ASSERT_NO_FATAL_FAILURE(pas_mixte(f, m, g, id, p));
    }
    EXPECT_EQ(vider(f), m.attendu());
  }
}

// The table by identifier covers only the identifiers from the lowest one noted, and a queue that
// empties gives a large table back: against the same ordered model, identifiers drifting down
// (the table grows below its start), drifting up, spread over 2^22 from far above 0, with the
// queue drained by pops or by erasures now and then (past 64 Ki identifiers: given back, then
// started afresh wherever the next identifier is).
TEST(FileEffacable, StampsByIdentifierFollowAMovingWindow) {
  struct Cas {
    std::int64_t premier, derive;  // identifiers near premier + derive * step
    std::uint64_t etendue;         // ... drawn over this many
    std::uint64_t vidange_tous;    // steps between two drains (0: never)
    bool par_effacement;           // drained by erasing what is queued rather than by pops
  };
  for (const Cas& cas :
       {Cas{3000000, -20, 300, 0, false}, Cas{3000000, -40, 3000, 25000, false}, Cas{1 << 20, 5, 5000, 20000, false},
        Cas{1 << 22, 0, 1u << 22, 30000, false}, Cas{1 << 22, 0, 1u << 22, 30000, true}, Cas{5, 0, 2000, 7000, true}}) {
    SCOPED_TRACE(testing::Message() << "premier " << cas.premier << " derive " << cas.derive << " etendue "
                                    << cas.etendue << " vidange " << cas.vidange_tous);
    gs::FileEffacable f;
    ModeleFile m;
    Hasard hasard{static_cast<std::uint64_t>(cas.premier) + cas.etendue};
    for (std::uint64_t pas = 1; pas <= 60000; ++pas) {
      if (cas.vidange_tous != 0 && pas % cas.vidange_tous == 0) {
        if (cas.par_effacement) {
          const auto restes = m.prio;
          for (const auto& [id, p] : restes) ASSERT_NO_FATAL_FAILURE(pas_mixte(f, m, Geste::effacer, id, 0.0));
          ASSERT_EQ(f.len(), 0u);
          ASSERT_FALSE(f.tete());
        } else {
          ASSERT_EQ(vider(f), m.attendu());
          m.vider();
        }
      }
      const std::int64_t bas = cas.premier + cas.derive * static_cast<std::int64_t>(pas);
      const std::uint64_t id = static_cast<std::uint64_t>(std::max<std::int64_t>(bas, 0)) + hasard(cas.etendue);
      const std::uint64_t choix = hasard(10);
      const Geste g = choix < 5 ? Geste::inserer : choix < 8 ? Geste::effacer : Geste::retirer;
      const double p = g == Geste::inserer ? static_cast<double>(hasard(50)) / 4.0 : 0.0;
      ASSERT_NO_FATAL_FAILURE(pas_mixte(f, m, g, id, p));
    }
    EXPECT_EQ(vider(f), m.attendu());
  }
}

// A bulk fill right after a drain that gave the table back: the fill's run, its order and
// erasures of identifiers below, inside and above its span.
TEST(FileEffacable, BulkFillAfterTheTableWasGivenBack) {
  gs::FileEffacable f;
  std::vector<std::pair<EdgeId, double>> grande;
  for (std::uint64_t i = 0; i < 100000; ++i) grande.emplace_back(EdgeId{10 + 7 * i}, static_cast<double>(i % 13));
  f.remplir(grande);
  ASSERT_EQ(f.len(), grande.size());
  while (f.retirer_tete()) {
  }
  ASSERT_EQ(f.len(), 0u);
  ModeleFile m;
  std::vector<std::pair<EdgeId, double>> neuve;
  for (std::uint64_t i = 0; i < 3000; ++i) {
    const std::uint64_t id = 900000 + 3 * i;
    const double p = static_cast<double>((i * 37) % 11);
    neuve.emplace_back(EdgeId{id}, p);
    m.poser(id, p);
  }
  f.remplir(neuve);
  std::array<EdgeId, 4> a{};
  ASSERT_EQ(f.a_venir(a), 4u);
  auto it = m.ordre.begin();
  for (std::size_t i = 0; i < 4; ++i, ++it) EXPECT_EQ(a[i].id, it->second);
  for (const std::uint64_t id : {std::uint64_t{10}, std::uint64_t{899999}, std::uint64_t{900003}, std::uint64_t{908997},
                                 std::uint64_t{908998}, std::uint64_t{5000000}}) {
    EXPECT_EQ(f.contient(EdgeId{id}), m.prio.contains(id)) << id;
    f.effacer(EdgeId{id});
    m.effacer(id);
  }
  f.inserer(EdgeId{3}, 0.5);  // below the table's start
  m.poser(3, 0.5);
  EXPECT_EQ(f.len(), m.prio.size());
  EXPECT_EQ(vider(f), m.attendu());
}

// A bulk fill read far past the point where the pages of the entries already left go back, with
// insertions and erasures between the pops, emptied while partly read and filled again in the
// same room, then a burst of erasures that compacts the run to the front of its room: the order
// stays the model's, and emptying leaves no stamp of the entries read or given back. The
// identifiers start far above 0, so an entry read back as zeros is an identifier outside the table.
TEST(FileEffacable, LongRunReadPastItsGivenBackPages) {
  gs::FileEffacable f;
  ModeleFile m;
  Hasard hasard{99};
  constexpr std::uint64_t BASE = std::uint64_t{1} << 31;
  const auto remplir = [&](std::uint64_t n, std::uint64_t pas_id) {
    std::vector<std::pair<EdgeId, double>> liste;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t id = BASE + pas_id * i;
      const double p = static_cast<double>(hasard(1000));
      liste.emplace_back(EdgeId{id}, p);
      m.poser(id, p);
    }
    f.remplir(liste);
    ASSERT_EQ(f.len(), m.prio.size());
  };
  const auto melanger = [&](int pas, std::uint64_t etendue) {
    for (int i = 0; i < pas; ++i) {
      const std::uint64_t c = hasard(50), id = BASE + hasard(etendue);
      const Geste g = c == 0 ? Geste::inserer : c == 1 ? Geste::effacer : Geste::retirer;
      const double p = g == Geste::inserer ? static_cast<double>(hasard(1000)) : 0.0;
      ASSERT_NO_FATAL_FAILURE(pas_mixte(f, m, g, id, p));
    }
  };
  // Emptied once past 2^16 entries read, then filled again in the same room.
  ASSERT_NO_FATAL_FAILURE(remplir(120000, 3));
  ASSERT_NO_FATAL_FAILURE(melanger(75000, 360000));
  ASSERT_GT(f.len(), 0u);
  f.vider();
  m.vider();
  ASSERT_EQ(f.len(), 0u);
  for (std::uint64_t id = BASE; id < BASE + 360000; id += 997) ASSERT_FALSE(f.contient(EdgeId{id})) << id;
  ASSERT_NO_FATAL_FAILURE(remplir(120000, 3));
  ASSERT_NO_FATAL_FAILURE(melanger(75000, 360000));
  // Two thirds of what is left go at once: dead entries outnumber live ones.
  std::vector<std::uint64_t> dedans;
  for (const auto& [id, p] : m.prio) dedans.push_back(id);
  for (std::size_t i = 0; i < dedans.size(); ++i) {
    if (i % 3 != 0) {
      ASSERT_NO_FATAL_FAILURE(pas_mixte(f, m, Geste::effacer, dedans[i], 0.0));
    }
  }
  ASSERT_NO_FATAL_FAILURE(melanger(10000, 360000));
  EXPECT_EQ(vider(f), m.attendu());
}

// The stamps follow the queue's size, not the span of its identifiers: against the same ordered
// model, a fill of a sixth of 2^20 + 2^16 identifiers (the table by identifier), drained by pops and
// erasures to a few thousand (the hash table, the table given back), then new edges spread over
// the same span (still the hash table: its room stays with the queued ones), then enough of them
// to fill an eighth of the span again (back to the table), with renumbered stamps, heap entries
// and the run's entries all live across the changes. Identifiers from 2^31 on, so a stamp moved
// to the wrong identifier is one the model does not hold.
TEST(FileEffacable, StampsFollowTheQueueNotItsSpan) {
  gs::FileEffacable f;
  ModeleFile m;
  Hasard hasard{2026};
  constexpr std::uint64_t BASE = std::uint64_t{1} << 31, ETENDUE = (std::uint64_t{1} << 20) + (1 << 16);
  std::vector<std::pair<EdgeId, double>> liste;
  for (std::uint64_t i = 0; i < ETENDUE / 6; ++i) {
    const std::uint64_t id = BASE + 6 * i + hasard(6);
    const double p = static_cast<double>(hasard(5000));
    liste.emplace_back(EdgeId{id}, p);
    m.poser(id, p);
  }
  f.remplir(liste);
  ASSERT_EQ(f.len(), m.prio.size());
  ASSERT_GE(f.octets_des_timbres(), ETENDUE * 4 - 64);  // the table by identifier
  const auto melanger = [&](std::uint64_t pas, int inserer, int effacer) {
    for (std::uint64_t i = 0; i < pas; ++i) {
      const std::uint64_t c = hasard(100), id = BASE + hasard(ETENDUE);
      const Geste g = c < static_cast<std::uint64_t>(inserer)                ? Geste::inserer
                      : c < static_cast<std::uint64_t>(inserer + effacer) ? Geste::effacer
                                                                           : Geste::retirer;
      const double p = g == Geste::inserer ? static_cast<double>(hasard(5000)) : 0.0;
      ASSERT_NO_FATAL_FAILURE(pas_mixte(f, m, g, id, p));
    }
  };
  // Drained to under a thirty-second of the span.
  ASSERT_NO_FATAL_FAILURE(melanger(175000, 2, 10));
  ASSERT_LT(f.len(), ETENDUE / 32);
  ASSERT_GT(f.len(), 0u);
  EXPECT_LT(f.octets_des_timbres(), ETENDUE);
  // Spread over the span, still far fewer than an eighth of it.
  ASSERT_NO_FATAL_FAILURE(melanger(40000, 40, 30));
  ASSERT_LT(f.len(), ETENDUE / 8);
  EXPECT_LT(f.octets_des_timbres(), ETENDUE);
  // Past an eighth of it.
  ASSERT_NO_FATAL_FAILURE(melanger(200000, 80, 5));
  ASSERT_GT(f.len(), ETENDUE / 8);
  EXPECT_GE(f.octets_des_timbres(), ETENDUE * 4 - 64);
  EXPECT_EQ(vider(f), m.attendu());
  EXPECT_EQ(f.len(), 0u);
}

// A small fill spread over a large span keeps its stamps in the hash table, its run read in the
// model's order, erasures inside and outside the list answered as the model does; the last
// identifier, which the hash table cannot hold, takes the table.
TEST(FileEffacable, SmallFillOverALargeSpan) {
  gs::FileEffacable f;
  ModeleFile m;
  std::vector<std::pair<EdgeId, double>> liste;
  for (std::uint64_t i = 0; i < 2000; ++i) {
    const std::uint64_t id = 3 + 2311 * i;
    const double p = static_cast<double>((i * 7919) % 101);
    liste.emplace_back(EdgeId{id}, p);
    m.poser(id, p);
  }
  f.remplir(liste);
  EXPECT_LT(f.octets_des_timbres(), std::size_t{64} << 10);
  for (const std::uint64_t id : {std::uint64_t{3}, std::uint64_t{4}, std::uint64_t{3 + 2311 * 1999},
                                 std::uint64_t{3 + 2311 * 700}, std::uint64_t{1} << 30}) {
    EXPECT_EQ(f.contient(EdgeId{id}), m.prio.contains(id)) << id;
    f.effacer(EdgeId{id});
    m.effacer(id);
  }
  EXPECT_EQ(f.len(), m.prio.size());
  EXPECT_EQ(vider(f), m.attendu());
  gs::FileEffacable seule;
  seule.inserer(EdgeId{UINT32_MAX}, 0.25);
  EXPECT_TRUE(seule.contient(EdgeId{UINT32_MAX}));
  EXPECT_EQ(vider(seule), std::vector<std::uint64_t>{UINT32_MAX});
}

// The sparse table keeps the identifier plus one in 32 bits: the last identifier stops the run.
TEST(FileEffacable, SparseStampsRefuseTheLastIdentifier) {
  gs::FileEffacable f(gs::FileEffacable::Timbres::Creux);
  f.inserer(EdgeId{UINT32_MAX - 1}, 1.0);
  EXPECT_TRUE(f.contient(EdgeId{UINT32_MAX - 1}));
  EXPECT_FALSE(f.contient(EdgeId{UINT32_MAX}));
  EXPECT_DEATH(f.inserer(EdgeId{UINT32_MAX}, 1.0), "identifiant d'arete sur plus de 32 bits");
}

// Edits applied on the pool must leave the queue exactly as direct edits do, whatever the number
// of threads and however many edits pile up between two reads (under one lot, several lots).
TEST(FileEffacableDifferee, GivesTheQueueOfDirectEdits) {
  struct Cas {
    int fils;
    std::uint64_t entre_lectures;  // edits between two reads
  };
  for (const Cas c : {Cas{1, 50}, Cas{2, 10000}, Cas{3, 3}, Cas{8, 30000}}) {
    SCOPED_TRACE(testing::Message() << c.fils << " threads, " << c.entre_lectures << " edits per read");
    tbb::task_arena arene(c.fils);
    arene.execute([&] {
      gs::FileEffacable directe, differee;
      {
        gs::FileEffacableDifferee editions(differee);
        std::uint64_t x = 99 + c.entre_lectures;
        const auto hasard = [&x](std::uint64_t n) {
          x = x * 6364136223846793005ULL + 1442695040888963407ULL;
          return (x >> 33) % n;
        };
        for (int pas = 0; pas < 120000; ++pas) {
          const EdgeId e{3 + hasard(5000)};
          if (hasard(c.entre_lectures) == 0) {
            editions.attendre();
            const auto a = directe.retirer_tete(), b = differee.retirer_tete();
            ASSERT_EQ(a.has_value(), b.has_value());
            if (a) {
              ASSERT_EQ(a->second, b->second);
              ASSERT_EQ(a->first.cle(), b->first.cle());
            }
            ASSERT_EQ(directe.len(), differee.len());
          } else if (hasard(3) < 2) {
            const double p = static_cast<double>(hasard(40)) / 8.0;
            directe.inserer(e, p);
            editions.inserer(e, p);
          } else {
            directe.effacer(e);
            editions.effacer(e);
          }
        }
      }  // the pending edits are applied before the deferral goes
      EXPECT_EQ(vider(differee), vider(directe));
    });
  }
}

// The refill's evaluation on the pool hands the admitted edges back in list order with their own
// priorities, across the slices of the scratch array and for any number of threads.
TEST(FilePersistante, ParallelEvaluationKeepsListOrder) {
  std::vector<EdgeId> aretes;
  for (std::uint64_t i = 0; i < 2'500'000; ++i) aretes.push_back(EdgeId{3 + (i * 7919) % 2'500'000});
  const auto evaluer = [](EdgeId e) -> std::optional<double> {
    if (e.id % 3 == 0) return std::nullopt;
    return static_cast<double>(e.id % 1000);
  };
  std::vector<std::pair<std::size_t, double>> attendu;
  for (std::size_t i = 0; i < aretes.size(); ++i)
    if (const auto p = evaluer(aretes[i])) attendu.emplace_back(i, *p);
  for (int fils : {1, 3, 8}) {
    std::vector<std::pair<std::size_t, double>> vu;
    tbb::task_arena(fils).execute(
        [&] { gs::evaluer_en_parallele(aretes, evaluer, [&](std::size_t i, double p) { vu.emplace_back(i, p); }); });
    EXPECT_EQ(vu, attendu) << fils << " threads";
  }
  gs::evaluer_en_parallele({}, evaluer, [](std::size_t, double) { FAIL(); });
}

TEST(FilePersistante, FollowsTheGraphOnceStarted) {
  gs::test::Banc b;
  const auto v = b.sommets(4);
  const EdgeId a = b.arete(v[0], v[1], 9, 1);
  gs::FilePersistante file(b.g, gs::priorite_longueur_canonique);
  b.arete(v[1], v[2], 5, 1);  // before the start: not queued
  EXPECT_EQ(file.len(), 0u);
  file.lancer(b.c(), false, [](EdgeId) { return true; });  // the first start fills anyway
  EXPECT_EQ(file.len(), 2u);
  const EdgeId n = b.arete(v[2], v[3], 5, 1);
  EXPECT_EQ(file.len(), 3u);  // the canonical edge only
  // Deleting the non-canonical member erases the canonical one too.
  b.g.delete_edge(b.c().conjugate_edge(a));
  EXPECT_EQ(file.len(), 2u);
  // Equal lengths come out by ascending identifier.
  const auto premier = file.extraire();
  ASSERT_TRUE(premier);
  EXPECT_LT(premier->id, n.id);
  EXPECT_EQ(file.extraire()->id, n.id);
  EXPECT_FALSE(file.extraire());
}

TEST(FilePersistante, DroppedQueueGoesInertAndLeavesAtTheNextRegistration) {
  gs::test::Banc b;
  const auto v = b.sommets(2);
  const std::size_t avant = b.g.handler_count();
  {
    gs::FilePersistante file(b.g, gs::priorite_id_canonique);
    file.lancer(b.c(), true, [](EdgeId) { return true; });
    EXPECT_EQ(b.g.handler_count(), avant + 1);
  }
  b.arete(v[0], v[1], 3, 1);  // the inert handler ignores it
  gs::FilePersistante autre(b.g, gs::priorite_id_canonique);
  EXPECT_EQ(b.g.handler_count(), avant + 1);
}

TEST(FilePersistante, CoveragePriorityOrdersByMeanAndSkipsEmptyEdges) {
  gs::test::Banc b;
  const auto v = b.sommets(2);
  const EdgeId vide = b.arete(v[0], v[1], 0, 5);
  const EdgeId haute = b.arete(v[0], v[1], 2, 10);
  const EdgeId basse = b.arete(v[0], v[1], 4, 4);
  EXPECT_FALSE(gs::priorite_couverture_canonique(b.c(), vide));
  EXPECT_FALSE(gs::priorite_couverture_canonique(b.c(), b.c().conjugate_edge(haute)));
  gs::FilePersistante file(b.g, gs::priorite_couverture_canonique);
  file.lancer(b.c(), true, [](EdgeId) { return true; });
  EXPECT_EQ(file.extraire(), basse);
  EXPECT_EQ(file.extraire(), haute);
  EXPECT_FALSE(file.extraire());
}

TEST(FileBulles, HandlerWaitsForTheFirstRefillButAlwaysErases) {
  gs::test::Banc b;
  const auto v = b.sommets(2);
  b.arete(v[0], v[1], 10, 10);
  b.arete(v[0], v[1], 12, 10);
  gs::FileBulles file(b.g, 100);
  auto& etat = *file.etat();
  const EdgeId x = b.arete(v[0], v[1], 11, 10);
  etat.editions.attendre();
  EXPECT_EQ(etat.file.len(), 0u);
  etat.locale.inserer(x, 1.0);
  b.g.delete_edge(x);
  EXPECT_EQ(etat.locale.len(), 0u);
  etat.remplie = true;
  const EdgeId y = b.arete(v[0], v[1], 11, 10);
  etat.editions.attendre();
  EXPECT_TRUE(etat.file.contient(y));
  EXPECT_FALSE(etat.file.contient(b.c().conjugate_edge(y)));
  EXPECT_EQ(etat.file.len(), 1u);
}

TEST(FileBulles, AdmissionRules) {
  gs::test::Banc b;
  const auto v = b.sommets(5);
  const EdgeId e1 = b.arete(v[0], v[1], 10, 30);
  b.arete(v[0], v[1], 10, 30);
  const EdgeId seule = b.arete(v[1], v[2], 10, 30);
  const EdgeId longue = b.arete(v[0], v[1], 101, 30);
  const EdgeId vide = b.arete(v[0], v[1], 0, 0);
  const EdgeId forte = b.arete(v[0], v[1], 1, 2000);
  // One degree test fails and the other passes, each way round: a piece cut by a gluing (its
  // start has other ways out, its end no other way in), and the mirror shape.
  const EdgeId morceau = b.arete(v[0], v[3], 10, 20);
  const EdgeId miroir = b.arete(v[4], v[1], 10, 20);
  struct Cas {
    EdgeId e;
    bool admise;
    double p;
  };
  const Cas cas[] = {{e1, true, 3.0},       {b.c().conjugate_edge(e1), false, 0.0},
                     {seule, false, 3.0},   {longue, false, 30.0 / 101.0},
                     {vide, true, 0.0},     {forte, false, 2000.0},
                     {morceau, false, 2.0}, {miroir, false, 2.0}};
  for (const auto& c : cas) {
    const auto [admise, p] = gs::evaluer_ajout(b.c(), c.e, 100);
    EXPECT_EQ(admise, c.admise) << c.e.id;
    EXPECT_DOUBLE_EQ(p, c.p) << c.e.id;
  }
}

TEST(FileBulles, PipelineSwitchOnlyForExactZero) {
  gs::test::Banc b;
  {
    Env e("GASM_BR_PARALLEL", "0");
    EXPECT_EQ(gs::SimplificationPipeline::file_bulles(b.g, 10), nullptr);
  }
  for (const char* v : {"00", "false"}) {
    Env e("GASM_BR_PARALLEL", v);
    EXPECT_NE(gs::SimplificationPipeline::file_bulles(b.g, 10), nullptr);
  }
}

// The graph tells a pair's deletion as one; each queue erases the member it keeps (the smaller
// identifier), whichever of the two is told first: here the edge made first has the larger one.
TEST(FilePersistante, PairDeletionErasesTheCanonicalMemberWhicheverIsToldFirst) {
  gs::test::Banc b;
  const auto v = b.sommets(4);
  b.arete(v[0], v[1], 10, 10);
  b.arete(v[0], v[1], 12, 10);
  gs::FilePersistante pointes(b.g, gs::priorite_longueur_canonique);
  gs::FileBulles bulles(b.g, 100);
  auto& etat = *bulles.etat();
  etat.remplie = true;
  pointes.lancer(b.c(), true, [](EdgeId) { return true; });
  EXPECT_EQ(pointes.len(), 2u);
  // Made as (40, 20): the canonical member is 20, told second.
  orvan::graphasm::core_graph::TE d{
      orvan::graphasm::core_types::Sequence::depuis_texte(std::string(gs::test::K + 11, 'A') + "C"), 10, 0};
  const EdgeId e = b.g.add_edge_with_id(v[0], v[1], std::move(d), EdgeId{40}, EdgeId{20});
  ASSERT_EQ(b.c().conjugate_edge(e), EdgeId{20});
  etat.editions.attendre();
  EXPECT_TRUE(etat.file.contient(EdgeId{20}));
  EXPECT_EQ(pointes.len(), 3u);
  etat.locale.inserer(EdgeId{20}, 1.0);
  b.g.delete_edge(e);
  etat.editions.attendre();
  EXPECT_FALSE(etat.file.contient(EdgeId{20}));
  EXPECT_EQ(etat.locale.len(), 0u);
  EXPECT_EQ(pointes.len(), 2u);
}
