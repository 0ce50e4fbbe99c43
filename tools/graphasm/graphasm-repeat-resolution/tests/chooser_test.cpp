#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "atelier.hpp"
#include "doublures.hpp"
#include "orvan/graphasm/repeat_resolution/extension_chooser.hpp"

namespace rr = orvan::graphasm::repeat_resolution;
using rr::EdgeId;
using rr::VertexId;
using rr::test::Atelier;

namespace {
rr::BidirectionalPath chemin_de(const rr::Graphe& g, const std::vector<EdgeId>& es) {
  rr::SimpleBidirectionalPath s;
  for (EdgeId e : es) s.push_back(e, rr::Gap());
  return rr::BidirectionalPath::create_from_simple_with_id(g, s, rr::PathId::next());
}
rr::Candidats candidats(const std::vector<EdgeId>& es) {
  rr::Candidats r;
  for (EdgeId e : es) r.push_back(rr::EdgeWithDistance{std::nullopt, e, 0});
  return r;
}
std::vector<EdgeId> aretes(const rr::Candidats& c) {
  std::vector<EdgeId> r;
  for (const auto& x : c) r.push_back(x.edge);
  return r;
}

// Two entries into x (a and b), so the trivial walk stops there; then x -> y and three ways out.
struct Fourche {
  Atelier a;
  VertexId s1 = a.sommet(), s2 = a.sommet(), x = a.sommet(), y = a.sommet();
  EdgeId ea = a.arete(s1, x, 50), eb = a.arete(s2, x, 50), exy = a.arete(x, y, 50);
  EdgeId c1 = a.arete(y, a.sommet(), 50), c2 = a.arete(y, a.sommet(), 50), c3 = a.arete(y, a.sommet(), 50);
  std::shared_ptr<rr::test::FauxBibliotheque> lib = std::make_shared<rr::test::FauxBibliotheque>();
  std::shared_ptr<rr::test::FauxCompteur> wc = std::make_shared<rr::test::FauxCompteur>(lib);
};
}  // namespace

TEST(SimpleChooser, KeepsTheCandidatesNearTheBest) {
  struct Cas {
    double w1, w2;
    std::vector<int> attendus;  // candidate numbers, in the order returned
  };
  for (const Cas& c : {Cas{0.9, 0.5, {1}}, Cas{0.9, 0.7, {2, 1}}, Cas{0.45, 0.2, {}}, Cas{0.5, 0.1, {1}},
                       Cas{0.6, 0.6, {1, 2}}, Cas{0.5 - 4e-17, 0.0, {1}}}) {
    Fourche f;
    f.lib->ideal_par_defaut = 1.0;
    f.wc->poids = {{f.c1.id, c.w1}, {f.c2.id, c.w2}};
    const rr::SimpleExtensionChooser ch(f.a.g, f.wc, 0.5, 1.5);
    std::vector<EdgeId> attendus;
    for (int n : c.attendus) attendus.push_back(n == 1 ? f.c1 : f.c2);
    EXPECT_EQ(aretes(ch.filter(chemin_de(f.a.g, {f.ea, f.exy}), candidats({f.c1, f.c2}))), attendus)
        << c.w1 << " " << c.w2;
  }
  Fourche f;
  f.wc->poids = {{f.c1.id, 0.9}};
  const rr::SimpleExtensionChooser etroit(f.a.g, f.wc, 0.5, 0.9);
  f.lib->ideal_par_defaut = 1.0;
  // A coefficient below 1 puts the bound above the best weight: nothing is kept.
  EXPECT_TRUE(etroit.filter(chemin_de(f.a.g, {f.ea, f.exy}), candidats({f.c1, f.c2})).empty());
  EXPECT_TRUE(etroit.filter(chemin_de(f.a.g, {f.ea, f.exy}), {}).empty());
  EXPECT_TRUE(f.wc->exclusions_vues.size() == 2);
}

TEST(SimpleChooser, LoneCandidateHeldToTheThreshold) {
  // A single way on is weighed like any group: under the threshold the path stops there.
  struct Cas {
    double w;
    bool garde;
  };
  for (const Cas& c : {Cas{0.49, false}, Cas{0.5, true}, Cas{0.5 - 4e-17, true}, Cas{0.3, false}, Cas{1e-9, false},
                       Cas{0.0, false}, Cas{0.9, true}}) {
    Fourche f;
    f.lib->ideal_par_defaut = 1.0;
    f.wc->poids = {{f.c1.id, c.w}};
    const rr::SimpleExtensionChooser ch(f.a.g, f.wc, 0.5, 1.5);
    const auto r = aretes(ch.filter(chemin_de(f.a.g, {f.ea, f.exy}), candidats({f.c1})));
    EXPECT_EQ(r, c.garde ? std::vector<EdgeId>{f.c1} : std::vector<EdgeId>{}) << c.w;
  }
}

TEST(SimpleChooser, ExcludedPositions) {
  Fourche f;
  const auto p = chemin_de(f.a.g, {f.ea, f.exy});
  const rr::SimpleExtensionChooser ch(f.a.g, f.wc, 0.5, 1.5);
  // y has one way in: position 1 is trivial; x has two ways in from different places: stop.
  f.lib->ideal_par_defaut = 1.0;
  EXPECT_EQ(ch.exclude_edges(p, candidats({f.c1})), rr::Exclusions{1});
  // Position 0 lacks expected support towards c2 alone: out, with two candidates.
  f.lib->ideal[{f.ea.id, f.c2.id, 100}] = 0.0;
  EXPECT_EQ(ch.exclude_edges(p, candidats({f.c1, f.c2})), (rr::Exclusions{0, 1}));
  f.lib->ideal.clear();
  // A position observed with every candidate tells nothing apart.
  f.wc->soutiens = {{f.c1.id, {0}}, {f.c2.id, {0}}};
  EXPECT_EQ(ch.exclude_edges(p, candidats({f.c1, f.c2})), (rr::Exclusions{0, 1}));
  f.wc->soutiens = {{f.c1.id, {0}}};
  EXPECT_EQ(ch.exclude_edges(p, candidats({f.c1, f.c2})), rr::Exclusions{1});
  EXPECT_EQ(ch.exclude_edges(p, candidats({f.c1, f.c2, f.c3})), rr::Exclusions{1});

  // A chain of single entries excludes every position; alone, the candidate then weighs nothing.
  Atelier a;
  const auto e = a.chaine({10, 20, 30, 40});
  auto lib = std::make_shared<rr::test::FauxBibliotheque>();
  auto compteur = std::make_shared<rr::test::FauxCompteur>(lib);
  const rr::SimpleExtensionChooser chaine(a.g, compteur, 0.5, 1.5);
  EXPECT_EQ(chaine.exclude_edges(chemin_de(a.g, {e[0], e[1], e[2]}), candidats({e[3]})), (rr::Exclusions{0, 1, 2}));

  // Edges entering the path's vertex from where its edge starts form a bulge: the position stays
  // and the walk goes on before it.
  Atelier b;
  const VertexId u = b.sommet(), v = b.sommet(), w = b.sommet(), t = b.sommet(), z = b.sommet();
  const EdgeId entree = b.arete(z, u, 10), autre = b.arete(t, u, 10);
  const EdgeId haut = b.arete(u, v, 10);
  b.arete(u, v, 11);
  const EdgeId suite = b.arete(v, w, 10);
  (void)autre;
  const rr::SimpleExtensionChooser bulle(b.g, compteur, 0.5, 1.5);
  EXPECT_EQ(bulle.exclude_edges(chemin_de(b.g, {entree, haut, suite}), candidats({suite})), rr::Exclusions{2});
}

TEST(SimpleChooser, WithoutWeightCounterStops) {
  Fourche f;
  const rr::SimpleExtensionChooser ch(f.a.g, nullptr, 0.5, 1.5);
  const auto p = chemin_de(f.a.g, {f.ea, f.exy});
  EXPECT_DEATH(ch.filter(p, candidats({f.c1})), "ExcludingExtensionChooser::FindWeights — wc_ est nul");
  EXPECT_DEATH(ch.filter(p, candidats({f.c1, f.c2})), "ExtensionChooser::IdealInfo — wc_ est nul");
  EXPECT_FALSE(ch.has_ideal_info(chemin_de(f.a.g, {}), f.c1, 0));
}

TEST(ScaffoldingChooser, GapsFromPairedDistances) {
  Atelier a;
  const auto p_es = a.chaine({100, 50});
  const VertexId loin = a.sommet(), milieu = a.sommet();
  const EdgeId t1 = a.arete(loin, a.sommet(), 80);  // a tip: no way into its start
  const EdgeId t2 = a.arete(a.sommet(), a.sommet(), 60);
  const EdgeId pas_tip = a.arete(milieu, a.sommet(), 70);
  a.arete(a.sommet(), milieu, 5);
  auto lib = std::make_shared<rr::test::FauxBibliotheque>();
  lib->ideal_par_defaut = 1.0;
  lib->sauts[p_es[1].id] = {t1, t2, pas_tip, p_es[0]};
  const auto p = chemin_de(a.g, {p_es[0], p_es[1]});
  // Distances from the start of each path edge; minus the suffix length gives the gap.
  lib->points[{p_es[1].id, t1.id}] = {{90, 1.0}, {90, 3.0}};
  lib->points[{p_es[0].id, t2.id}] = {{140, 1.0}};
  lib->points[{p_es[1].id, t2.id}] = {{61, 1.0}};
  auto wc = std::make_shared<rr::test::FauxCompteur>(lib);
  const rr::ScaffoldingExtensionChooser ch(a.g, wc, -1.0, 0.0, 0.0, 3.0, 0.0, rr::test::KA);
  const auto r = ch.filter(p, candidats({t1}));
  ASSERT_EQ(aretes(r), (std::vector<EdgeId>{t1, t2}));
  EXPECT_EQ(r[0].distance, 40);
  // Gaps -10 and 11 with equal weights: mean 0.5, rounded away from zero.
  EXPECT_EQ(r[1].distance, 1);
  EXPECT_TRUE(ch.filter(p, {}).empty());
  // Too little total weight, or no expected support, drops a candidate.
  const rr::ScaffoldingExtensionChooser lourd(a.g, wc, -1.0, 0.0, 3.0, 3.0, 0.0, rr::test::KA);
  EXPECT_EQ(aretes(lourd.filter(p, candidats({t1}))), std::vector<EdgeId>{t1});
  lib->ideal_par_defaut = 0.0;
  EXPECT_TRUE(ch.filter(p, candidats({t1})).empty());
  // A path edge whose end lies more than the insert size before the path's end proposes no jump
  // edge, while its distances still count (t2 keeps the gap 1 of both its pairs).
  const EdgeId t3 = a.arete(a.sommet(), a.sommet(), 40);
  lib->ideal_par_defaut = 1.0;
  lib->sauts[p_es[0].id] = {t3};
  lib->points[{p_es[0].id, t3.id}] = {{200, 1.0}};
  for (const auto& [insert, attendus] :
       std::vector<std::pair<std::uint64_t, std::vector<EdgeId>>>{{49, {t1, t2}}, {50, {t1, t2, t3}}}) {
    lib->max_insert = insert;
    const auto proches = ch.filter(p, candidats({t1}));
    ASSERT_EQ(aretes(proches), attendus) << insert;
    EXPECT_EQ(proches[1].distance, 1) << insert;
  }
  EXPECT_DEATH(rr::ScaffoldingExtensionChooser(a.g, nullptr, -1.0, 0.0, 0.0, 3.0, 0.0, 3).filter(p, candidats({t1})),
               "ScaffoldingExtensionChooser::FindCandidates — wc_ est nul");
}

TEST(LongReadsChooser, VotesOfAgreeingPaths) {
  Atelier a;
  const auto e = a.chaine({10, 10, 10});
  const VertexId fin = a.g.edge_end(e[2]);
  const EdgeId x = a.arete(fin, a.sommet(), 10), y = a.arete(fin, a.sommet(), 10);
  const EdgeId autre = a.arete(a.sommet(), a.g.edge_start(e[2]), 10);
  struct Lecture {
    std::vector<EdgeId> es;
    float poids;
  };
  auto choix = [&](const std::vector<Lecture>& lectures, std::set<EdgeId> uniques) {
    auto paths = std::make_shared<rr::PathContainer>();
    for (const auto& l : lectures) {
      const rr::PathId id = paths->create_from_edge(a.g, l.es[0]);
      for (std::size_t i = 1; i < l.es.size(); ++i) paths->push_back(a.g, id, l.es[i], rr::Gap());
      paths->get_mut_by_id(id)->set_weight(l.poids);
    }
    auto carte = std::make_shared<rr::GraphCoverageMap>();
    carte->add_paths(*paths, true);
    const rr::LongReadsExtensionChooser ch(a.g, -1.0, 1.25, 5.0, 0, carte, paths, std::move(uniques));
    return aretes(ch.filter(chemin_de(a.g, {e[0], e[1], e[2]}), candidats({x, y})));
  };
  const std::set<EdgeId> u{e[1]};
  EXPECT_EQ(choix({{{e[1], e[2], x}, 3.0F}, {{e[2], y}, 0.5F}}, {e[2]}), std::vector<EdgeId>{x});
  EXPECT_EQ(choix({{{e[1], e[2], x}, 3.0F}, {{e[2], y}, 1.0F}}, {e[2]}), (std::vector<EdgeId>{x, y}));
  EXPECT_EQ(choix({{{e[1], e[2], x}, 1.0F}}, u), std::vector<EdgeId>{});
  // A path whose tail disagrees, or that ends on the path's last edge, casts no vote; without a
  // unique anchor before the shared edge nothing counts.
  EXPECT_EQ(choix({{{autre, e[2], y}, 9.0F}, {{e[1], e[2], x}, 2.0F}}, {e[2]}), std::vector<EdgeId>{x});
  EXPECT_EQ(choix({{{e[1], e[2]}, 9.0F}, {{e[2], x}, 2.0F}}, {e[2]}), std::vector<EdgeId>{x});
  EXPECT_EQ(choix({{{e[1], e[2], x}, 3.0F}}, {}), std::vector<EdgeId>{});
  EXPECT_EQ(choix({{{e[1], e[2], x}, 3.0F}}, u), std::vector<EdgeId>{x});
}
