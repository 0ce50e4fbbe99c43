#include "orvan/graphasm/gap_closer/fermeture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>

#include "banc_gap.hpp"

namespace gc = orvan::graphasm::gap_closer;
using gc::test::BancGap;
using gc::test::hasard;
using gc::test::KG;

TEST(FaibleComplexite, ShareOfTheCommonestLetter) {
  struct Cas {
    std::string lettres;
    std::uint64_t shift;
    std::int64_t k;
    bool attendu;
  };
  const Cas cas[] = {
      {std::string(33, 'A') + "CGTCGTC", 1, 55, true},
      {std::string(32, 'A') + "CGTCGTCG", 1, 55, false},
      {std::string(33, 'a') + "CGTCGTC", 1, 55, true},
      {std::string(40, 'N'), 1, 55, false},
      {std::string(10, 'A'), 1, 11, false},   // 0/0
      {std::string(10, 'A'), 2, 11, false},   // infinite threshold
      {std::string(20, 'G'), 11, 21, false},  // the whole overlap at the last shift
  };
  for (const auto& c : cas)
    EXPECT_EQ(gc::overlap_de_faible_complexite(c.lettres, c.shift, c.k), c.attendu) << c.lettres << " " << c.shift;
}

TEST(TipMap, NeighbourhoodsBehindTipsWhileTheWayIsSingle) {
  BancGap b;
  // x -> y -> (tip t1); y also leads to the tip t2 later in id order; z -> x.
  const auto v0 = b.sommet(), v1 = b.sommet(), v2 = b.sommet(), v3 = b.sommet();
  const auto z = b.arete(v0, v1, hasard(1, 100 + KG));
  const auto x = b.arete(v1, v2, hasard(2, 100 + KG));
  const auto t1 = b.arete(v2, b.sommet(), hasard(3, 50 + KG));
  const auto w = b.arete(v3, v2, hasard(4, 4990 + KG));  // 4990 + 50: beyond 5000 behind it
  const auto loin = b.arete(b.sommet(), v3, hasard(5, 30 + KG));
  const auto longue = b.arete(b.sommet(), b.sommet(), hasard(6, 6000 + KG));
  const auto tips = gc::prepare_tip_map(b.c());
  EXPECT_EQ(tips.at(t1), t1);
  EXPECT_EQ(tips.at(x), t1);
  EXPECT_EQ(tips.at(w), t1);
  EXPECT_FALSE(tips.contains(loin));  // w's length takes it past 5000
  EXPECT_EQ(tips.at(z), t1);
  EXPECT_EQ(tips.at(longue), longue);
  // Conjugates of the starts are tips too: every edge here has one.
  EXPECT_EQ(tips.at(b.c().conjugate_edge(z)), b.c().conjugate_edge(z));
  const auto index = gc::aretes_a_indexer(b.c(), tips);
  EXPECT_TRUE(std::is_sorted(index.begin(), index.end()));
  EXPECT_EQ(std::adjacent_find(index.begin(), index.end()), index.end());
  for (const auto& [e, t] : tips) {
    EXPECT_TRUE(std::binary_search(index.begin(), index.end(), e));
    EXPECT_TRUE(std::binary_search(index.begin(), index.end(), b.c().conjugate_edge(e)));
  }
  // The map put away while the neighbourhood's index is built comes back whole.
  auto carte = tips;
  const auto voisinage = gc::index_du_voisinage(b.c(), KG, carte);
  EXPECT_GT(voisinage.len(), 0u);
  ASSERT_EQ(std::vector<gc::CarteTips::value_type>(carte.begin(), carte.end()),
            std::vector<gc::CarteTips::value_type>(tips.begin(), tips.end()));
  for (const auto& [e, t] : tips) EXPECT_EQ(carte.at(e), t);
  // Left for reading (frozen), it gives every edge's tip and is not taken back.
  auto lue = tips;
  const auto voisinage2 = gc::index_du_voisinage(b.c(), KG, lue, true);
  EXPECT_EQ(voisinage2.len(), voisinage.len());
  for (const auto& [e, t] : tips) EXPECT_EQ(lue.tip_de(e), t);
  EXPECT_FALSE(lue.tip_de(loin).has_value());
  EXPECT_DEATH(lue.reprendre(), "figee");
  // Reading the texts from the graph, the index answers every window of the neighbourhood as the copy.
  auto lue_du_graphe = tips;
  const auto voisinage3 = gc::index_du_voisinage(b.c(), KG, lue_du_graphe, true, true);
  EXPECT_EQ(voisinage3.len(), voisinage.len());
  std::size_t lues = 0;
  for (const gc::EdgeId e : index) {
    const std::string texte = b.c().edge_data(e).sequence.to_string_seq();
    for (std::size_t p = 0; p + voisinage.k() <= texte.size(); ++p, ++lues) {
      const std::string_view fenetre(texte.data() + p, voisinage.k());
      ASSERT_TRUE(voisinage2.get(fenetre).has_value());
      EXPECT_EQ(voisinage3.get(fenetre), voisinage2.get(fenetre));
    }
  }
  EXPECT_GT(lues, 0u);
}

TEST(TipMap, StopsAtAVertexWithTwoWaysOut) {
  BancGap b;
  const auto v0 = b.sommet(), v1 = b.sommet();
  const auto avant = b.arete(v0, v1, hasard(1, 60 + KG));
  const auto t1 = b.arete(v1, b.sommet(), hasard(2, 60 + KG));
  const auto t2 = b.arete(v1, b.sommet(), hasard(3, 60 + KG));
  const auto tips = gc::prepare_tip_map(b.c());
  EXPECT_EQ(tips.at(t1), t1);
  EXPECT_EQ(tips.at(t2), t2);
  EXPECT_FALSE(tips.contains(avant));
}

TEST(ProcessPair, LongestExactOverlapAboveTenLetters) {
  const std::string g = hasard(9, 400);
  struct Cas {
    const char* nom;
    std::string a, b;
    std::optional<std::uint64_t> shift;
  };
  const Cas cas[] = {
      {"K - 1 letters", g.substr(0, 200), g.substr(180, 200), 1},
      {"15 letters", g.substr(0, 200), g.substr(185, 200), 6},
      {"10 letters", g.substr(0, 200), g.substr(190, 200), 11},
      {"9 letters", g.substr(0, 200), g.substr(191, 200), std::nullopt},
      {"low complexity", g.substr(0, 100) + std::string(20, 'A'), std::string(20, 'A') + g.substr(200, 100),
       std::nullopt},
  };
  for (const auto& c : cas) {
    BancGap b;
    const auto e1 = b.arete(b.sommet(), b.sommet(), c.a), e2 = b.arete(b.sommet(), b.sommet(), c.b);
    EXPECT_EQ(gc::process_pair_avec_borne(b.c(), KG, e1, e2), c.shift) << c.nom;
  }
  BancGap b;
  const auto e1 = b.arete(b.sommet(), b.sommet(), g.substr(0, 200));
  EXPECT_EQ(gc::process_pair_avec_borne(b.c(), KG, e1, b.c().conjugate_edge(e1)), std::nullopt);
  EXPECT_EQ(gc::process_pair_avec_borne(b.c(), KG, e1, e1), std::nullopt);
}

// The overlaps looked for are of 10 letters or more, so there is nothing to search below K = 11:
// the answer is none and the assembly goes on, where a stop would end a run whose K the command
// line accepts.
TEST(ProcessPair, NoSearchBelowElevenLetters) {
  const std::string g = hasard(9, 400);
  BancGap b;
  const auto e1 = b.arete(b.sommet(), b.sommet(), g.substr(0, 200));
  const auto e2 = b.arete(b.sommet(), b.sommet(), g.substr(190, 200));  // 10 letters shared
  EXPECT_EQ(gc::process_pair_avec_borne(b.c(), 11, e1, e2), 1u);
  for (const std::uint64_t k : {1u, 9u, 10u}) {
    EXPECT_EQ(gc::process_pair_avec_borne(b.c(), k, e1, e2), std::nullopt) << k;
  }
}

TEST(CloseShortGaps, JoinsTheTipToItsStartOnceAndSkipsTheConjugatePair) {
  const std::string g = hasard(11, 600);
  BancGap b;
  const auto a = b.arete(b.sommet(), b.sommet(), g.substr(0, 300));
  const auto d = b.arete(b.sommet(), b.sommet(), g.substr(285));  // 15 letters shared with a's end
  const auto autre = b.arete(b.sommet(), b.sommet(), hasard(12, 200));
  gc::IndexPaireTips index;
  index.ajouter(b.c(), a, autre, 5.0);  // tried first, no overlap
  index.ajouter(b.c(), a, d, 3.0);
  testing::internal::CaptureStderr();
  const auto r = gc::close_short_gaps(b.g, KG, index, "precoce");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "  [gap closer precoce] Total 3 tips collected, total 4 connection candidates\n");
  // Tips a, conj(d) and conj(autre); a's two partners are checked; the others' partner, conj(a), now
  // has a way in.
  EXPECT_EQ(r, (gc::Resume{3, 4, 2, 1}));
  ASSERT_EQ(b.c().outgoing_edge_count(b.c().edge_end(a)), 1U);
  const auto pont = b.c().outgoing_edges(b.c().edge_end(a))[0];
  EXPECT_EQ(b.c().edge_end(pont), b.c().edge_start(d));
  EXPECT_EQ(b.c().length_edge(pont), 6U);
  EXPECT_EQ(b.c().edge_data(pont).sequence.to_string_seq(), g.substr(300 - KG, KG + 6));
}

TEST(TipMap, OpenTableAnswersAsAPlainMap) {
  // Random additions (dense and sparse identifiers, many repeats) against a standard map: the
  // same answers, the first tip kept, the pairs in the order they were first added.
  for (const std::uint64_t etendue : {std::uint64_t{50}, std::uint64_t{5000}, std::uint64_t{1} << 40}) {
    std::mt19937_64 alea(etendue);
    gc::CarteTips carte;
    std::unordered_map<std::uint64_t, std::uint64_t> simple;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ordre;
    for (int n = 0; n < 20000; ++n) {
      const std::uint64_t e = alea() % etendue, t = alea() % 1000;
      const bool neuf = simple.try_emplace(e, t).second;
      if (neuf) ordre.emplace_back(e, t);
      ASSERT_EQ(carte.try_emplace(gc::EdgeId{e}, gc::EdgeId{t}), neuf);
      if (n % 997 == 0 || n < 50) {
        for (std::uint64_t q = 0; q < 64; ++q) {
          const std::uint64_t x = q % 2 == 0 ? alea() % etendue : ordre[alea() % ordre.size()].first;
          const auto it = simple.find(x);
          ASSERT_EQ(carte.contains(gc::EdgeId{x}), it != simple.end()) << x;
          if (it != simple.end()) {
            ASSERT_EQ(carte.at(gc::EdgeId{x}), gc::EdgeId{it->second});
            ASSERT_EQ(carte.find(gc::EdgeId{x})->second, gc::EdgeId{it->second});
          }
        }
      }
    }
    ASSERT_EQ(carte.size(), simple.size());
    std::size_t i = 0;
    for (const auto& [e, t] : carte) {
      ASSERT_EQ(e, gc::EdgeId{ordre[i].first});
      ASSERT_EQ(t, gc::EdgeId{ordre[i].second});
      ++i;
    }
  }
  const gc::CarteTips vide;
  EXPECT_TRUE(vide.empty());
  EXPECT_FALSE(vide.contains(gc::EdgeId{0}));
}

TEST(TipMap, BuiltFromListsAsPairByPair) {
  // Repeats within a list and across lists, first pair kept; the last pair new or a repeat;
  // repeats enough for a smaller table than the lists' (3000 pairs on 10 edges); identifiers past
  // 32 bits; empty lists among full ones.
  using Listes = std::vector<std::vector<gc::CarteTips::value_type>>;
  const auto p = [](std::uint64_t e, std::uint64_t t) {
    return gc::CarteTips::value_type{gc::EdgeId{e}, gc::EdgeId{t}};
  };
  std::vector<Listes> cas = {
      {},
      {{}, {}},
      {{p(7, 1)}},
      {{p(1, 1), p(2, 1), p(1, 2)}, {}, {p(2, 3), p(3, 3)}},
      {{p(1, 1), p(2, 1)}, {p(3, 2), p(1, 2)}},
      {{p(std::uint64_t{1} << 40, 1), p(5, 2)}, {p(std::uint64_t{1} << 40, 3), p((std::uint64_t{1} << 40) + 1, 4)}},
  };
  for (const std::size_t listes : {std::size_t{3}, std::size_t{40}}) {
    std::mt19937_64 alea(listes);
    Listes l(listes);
    for (int n = 0; n < 3000; ++n) l[alea() % listes].push_back(p(alea() % 10, alea() % 100));
    cas.push_back(l);
    Listes large(listes);
    for (int n = 0; n < 60000; ++n) large[alea() % listes].push_back(p(alea() % 40000, alea() % 100));
    cas.push_back(large);
  }
  for (std::size_t c = 0; c < cas.size(); ++c) {
    gc::CarteTips attendu;
    std::vector<gc::EdgeId> vues;
    for (const auto& liste : cas[c])
      for (const auto& [e, t] : liste) {
        attendu.try_emplace(e, t);
        vues.push_back(e);
      }
    Listes listes = cas[c];
    gc::CarteTips carte = gc::CarteTips::depuis_listes(listes);
    for (const auto& liste : listes) EXPECT_TRUE(liste.empty()) << c;
    ASSERT_EQ(std::vector<gc::CarteTips::value_type>(carte.begin(), carte.end()),
              std::vector<gc::CarteTips::value_type>(attendu.begin(), attendu.end()))
        << c;
    for (const gc::EdgeId e : vues) ASSERT_EQ(carte.at(e), attendu.at(e)) << c;
    EXPECT_FALSE(carte.contains(gc::EdgeId{40001})) << c;
    // It goes on growing as the map it equals.
    EXPECT_TRUE(carte.try_emplace(gc::EdgeId{40001}, gc::EdgeId{9})) << c;
    EXPECT_EQ(carte.at(gc::EdgeId{40001}), gc::EdgeId{9}) << c;
  }
}

TEST(TipMap, PutAwayAndTakenBackItAnswersAsBefore) {
  // Identifiers within 32 bits (the pairs are narrowed while put away) and beyond (they are not):
  // the same pairs in the same order and the same answers afterwards, and the map still grows.
  for (const std::uint64_t etendue : {std::uint64_t{5000}, std::uint64_t{1} << 40}) {
    std::mt19937_64 alea(etendue + 1);
    gc::CarteTips carte;
    for (int n = 0; n < 5000; ++n) carte.try_emplace(gc::EdgeId{alea() % etendue}, gc::EdgeId{alea() % 1000});
    const std::vector<gc::CarteTips::value_type> avant(carte.begin(), carte.end());
    carte.ranger();
    carte.ranger();
    carte.reprendre();
    carte.reprendre();
    ASSERT_EQ(std::vector<gc::CarteTips::value_type>(carte.begin(), carte.end()), avant);
    for (const auto& [e, t] : avant) ASSERT_EQ(carte.at(e), t);
    std::uint64_t absente = etendue;
    EXPECT_FALSE(carte.contains(gc::EdgeId{absente}));
    EXPECT_TRUE(carte.try_emplace(gc::EdgeId{absente}, gc::EdgeId{1}));
    EXPECT_FALSE(carte.try_emplace(avant.front().first, gc::EdgeId{2}));
    EXPECT_EQ(carte.at(gc::EdgeId{absente}), gc::EdgeId{1});
  }
  gc::CarteTips vide;
  vide.ranger();
  vide.reprendre();
  EXPECT_TRUE(vide.empty());
  EXPECT_FALSE(vide.contains(gc::EdgeId{3}));
  EXPECT_TRUE(vide.try_emplace(gc::EdgeId{3}, gc::EdgeId{3}));
  EXPECT_TRUE(vide.contains(gc::EdgeId{3}));
}

// Put away for reading (narrowed pairs or, past 32 bits, the pairs as they were, behind a table
// of its own): tip_de answers as the whole map does, members or not, any other read stops the
// run, and the map comes back whole with its pairs in order.
TEST(TipMap, PutAwayForReadingAnswersTipsOnly) {
  for (const std::uint64_t etendue : {std::uint64_t{5000}, std::uint64_t{1} << 40}) {
    std::mt19937_64 alea(etendue + 7);
    gc::CarteTips carte;
    for (int n = 0; n < 5000; ++n) carte.try_emplace(gc::EdgeId{alea() % etendue}, gc::EdgeId{alea() % 1000});
    const std::vector<gc::CarteTips::value_type> avant(carte.begin(), carte.end());
    std::vector<std::uint64_t> essais;
    for (int n = 0; n < 3000; ++n) essais.push_back(alea() % (etendue + 100));
    std::vector<std::optional<gc::EdgeId>> attendus;
    for (const std::uint64_t x : essais) attendus.push_back(carte.tip_de(gc::EdgeId{x}));
    carte.ranger();
    carte.alleger();
    carte.alleger();
    for (const auto& [e, t] : avant) ASSERT_EQ(carte.tip_de(e), t);
    for (std::size_t i = 0; i < essais.size(); ++i) ASSERT_EQ(carte.tip_de(gc::EdgeId{essais[i]}), attendus[i]);
    EXPECT_DEATH((void)carte.contains(avant.front().first), "rangee lue autrement que par tip_de");
    carte.reprendre();
    ASSERT_EQ(std::vector<gc::CarteTips::value_type>(carte.begin(), carte.end()), avant);
    for (const auto& [e, t] : avant) ASSERT_EQ(carte.at(e), t);
  }
  gc::CarteTips vide;
  vide.alleger();
  EXPECT_FALSE(vide.tip_de(gc::EdgeId{3}).has_value());
  vide.reprendre();
  EXPECT_TRUE(vide.try_emplace(gc::EdgeId{3}, gc::EdgeId{4}));
  EXPECT_EQ(vide.tip_de(gc::EdgeId{3}), gc::EdgeId{4});
}

// Frozen from whole or put away: tip_de answers as the whole map did, members or not (word
// edges, past the last member), the tips in one to four bytes (the last one read as a whole
// word too); identifiers past 32 bits or too sparse for the bitmap leave the map as it was; any
// other read of a frozen map stops the run.
TEST(TipMap, FrozenItAnswersTipsAsTheWholeMap) {
  struct Cas {
    std::uint64_t etendue;  // identifiers drawn below it
    int paires;
    bool range;  // put away before
    bool fige;   // frozen, or left as it was
    std::uint64_t tips = std::uint64_t{1} << 32;  // tips drawn below it
  };
  const Cas cas[] = {
      {5000, 3000, false, true},
      {5000, 3000, true, true},
      {1 << 20, 5000, false, false},
      {std::uint64_t{1} << 40, 3000, false, false},
      {64, 64, false, true},
      {1, 1, true, true},
      {5000, 3000, false, true, 256},
      {5000, 3000, true, true, 5000},
      {5000, 3000, false, true, 1 << 24},
      {64, 64, false, true, (1 << 24) + 1},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.etendue);
    SCOPED_TRACE(c.tips);
    std::mt19937_64 alea(c.etendue + 11);
    gc::CarteTips carte;
    for (int n = 0; n < c.paires; ++n) {
      const gc::EdgeId e{alea() % c.etendue};
      // The largest tip is drawn once at least, so that it sets the bytes a tip.
      carte.try_emplace(e, gc::EdgeId{n == 0 ? c.tips - 1 : alea() % c.tips});
    }
    const std::vector<gc::CarteTips::value_type> avant(carte.begin(), carte.end());
    std::vector<std::uint64_t> essais{0, 63, 64, 65, 127, 128, c.etendue - 1, c.etendue, c.etendue + 64, 1u << 31};
    for (int n = 0; n < 3000; ++n) essais.push_back(alea() % (c.etendue + 200));
    std::vector<std::optional<gc::EdgeId>> attendus;
    for (const std::uint64_t x : essais) attendus.push_back(carte.tip_de(gc::EdgeId{x}));
    if (c.range) carte.ranger();
    ASSERT_EQ(carte.figer(), c.fige);
    for (const auto& [e, t] : avant) ASSERT_EQ(carte.tip_de(e), t);
    for (std::size_t i = 0; i < essais.size(); ++i) ASSERT_EQ(carte.tip_de(gc::EdgeId{essais[i]}), attendus[i]);
    if (c.fige) {
      EXPECT_TRUE(carte.figer());
      EXPECT_DEATH((void)carte.contains(avant.front().first), "rangee lue autrement que par tip_de");
      EXPECT_DEATH(carte.reprendre(), "figee");
      EXPECT_DEATH(carte.try_emplace(gc::EdgeId{1}, gc::EdgeId{1}), "rangee lue autrement que par tip_de");
    } else {
      carte.reprendre();
      ASSERT_EQ(std::vector<gc::CarteTips::value_type>(carte.begin(), carte.end()), avant);
    }
  }
  gc::CarteTips vide;
  EXPECT_TRUE(vide.figer());
  EXPECT_FALSE(vide.tip_de(gc::EdgeId{0}).has_value());
  EXPECT_FALSE(vide.tip_de(gc::EdgeId{3}).has_value());
}

TEST(TipMap, WalksOnThePoolGiveTheSerialWalksPairsInOrder) {
  // Many short edges at random between few vertices: tips' neighbourhoods overlap, so the first
  // tip to reach an edge must be kept, and the edges fill several stretches of the walks.
  std::mt19937_64 alea(17);
  gc::test::BancGap b;
  std::vector<gc::VertexId> sommets;
  for (int i = 0; i < 6000; ++i) sommets.push_back(b.sommet());
  for (int i = 0; i < 20000; ++i) {
    const auto de = sommets[alea() % sommets.size()], vers = sommets[alea() % sommets.size()];
    b.arete(de, vers, gc::test::hasard(alea(), KG + 1 + alea() % 400));
  }
  gc::CarteTips attendu;
  std::vector<std::pair<gc::EdgeId, std::uint64_t>> pile;
  for (const gc::EdgeId tip : b.c().edges()) {
    if (!b.c().is_dead_end(b.c().edge_end(tip))) continue;
    attendu.try_emplace(tip, tip);
    pile.emplace_back(tip, 0);
    while (!pile.empty()) {
      const auto [e, d] = pile.back();
      pile.pop_back();
      const auto v = b.c().edge_start(e);
      const std::uint64_t d2 = d + b.c().length_edge(e);
      if (d2 > gc::DISTANCE_VOISINAGE || b.c().outgoing_edge_count(v) != 1) continue;
      for (const gc::EdgeId f : b.c().incoming_edges(v)) {
        attendu.try_emplace(f, tip);
        pile.emplace_back(f, d2);
      }
    }
  }
  const auto tips = gc::prepare_tip_map(b.c());
  ASSERT_GT(b.c().edge_count(), 4 * 8192u);
  ASSERT_GT(attendu.size(), 1000u);
  ASSERT_EQ(tips.size(), attendu.size());
  std::size_t autre_tip = 0;
  for (std::size_t i = 0; i < tips.size(); ++i) {
    ASSERT_EQ(tips.begin()[i], attendu.begin()[i]) << i;
    autre_tip += tips.begin()[i].first != tips.begin()[i].second;
  }
  EXPECT_GT(autre_tip, 100u);
  // The neighbourhood's length and the edges to index (each edge and its conjugate, sorted, once),
  // worked out on the pool, as one walk over the map gives them.
  std::uint64_t longueur = 0;
  std::vector<gc::EdgeId> a_indexer;
  for (const auto& [e, t] : attendu) {
    longueur += b.c().length_edge(e);
    a_indexer.push_back(e);
    a_indexer.push_back(b.c().conjugate_edge(e));
  }
  std::sort(a_indexer.begin(), a_indexer.end());
  a_indexer.erase(std::unique(a_indexer.begin(), a_indexer.end()), a_indexer.end());
  EXPECT_EQ(gc::longueur_du_voisinage(b.c(), tips), longueur);
  EXPECT_EQ(gc::aretes_a_indexer(b.c(), tips), a_indexer);
}
