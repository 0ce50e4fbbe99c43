#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "atelier.hpp"
#include "doublures.hpp"
#include "orvan/graphasm/repeat_resolution/loop_resolution.hpp"
#include "orvan/graphasm/repeat_resolution/path_extender.hpp"

namespace rr = orvan::graphasm::repeat_resolution;
using rr::EdgeId;
using rr::Gap;
using rr::PathId;
using rr::VertexId;
using rr::test::Atelier;

namespace {
struct Flancs : rr::FlankingCoverageInfo {
  std::map<std::uint64_t, double> entree, sortie;
  double get_in_cov(EdgeId e) const override { return entree.contains(e.id) ? entree.at(e.id) : 0.0; }
  double get_out_cov(EdgeId e) const override { return sortie.contains(e.id) ? sortie.at(e.id) : 0.0; }
};
struct Fixe : rr::ShortLoopEstimator {
  std::uint64_t n;
  explicit Fixe(std::uint64_t x) : n(x) {}
  std::uint64_t estimate_simple_cycle_count(const rr::Graphe&, const rr::BidirectionalPath&, EdgeId,
                                            EdgeId) const override {
    return n;
  }
};
// Answers a set list, or the candidates themselves.
struct Choix : rr::ExtensionChooser {
  rr::ExtensionChooserBase b;
  std::optional<rr::Candidats> reponse;
  explicit Choix(const rr::Graphe& g, std::shared_ptr<rr::WeightCounter> wc = nullptr) : b{&g, std::move(wc), 0.5} {}
  const rr::ExtensionChooserBase& base() const override { return b; }
  rr::Candidats filter(const rr::BidirectionalPath&, const rr::Candidats& c) const override {
    if (c.empty()) return {};
    return reponse ? *reponse : c;
  }
};

std::vector<EdgeId> aretes_de(const rr::PathContainer& c, PathId id) { return rr::test::aretes(*c.get_by_id(id)); }

// The map's counts equal the positions of every path of the container, conjugates mirrored.
void verifier_carte(const rr::Graphe& g, const rr::PathContainer& c, const rr::GraphCoverageMap& m) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> attendu;
  for (const auto& paire : c) {
    rr::test::verifier_conjugues(g, paire.path, paire.conjugate_path);
    for (const auto* p : {&paire.path, &paire.conjugate_path})
      for (std::size_t i = 0; i < p->size(); ++i) ++attendu[{p->at(i).id, p->id().id}];
  }
  std::size_t n = 0;
  for (const auto& [cle, compte] : attendu) {
    const auto* l = m.get_edge_paths(EdgeId{cle.first});
    ASSERT_NE(l, nullptr);
    bool trouve = false;
    for (const auto& [id, k] : *l)
      if (id.id == cle.second) {
        EXPECT_EQ(k, compte);
        trouve = true;
      }
    EXPECT_TRUE(trouve);
    ++n;
  }
  std::size_t total = 0;
  for (const auto& paire : c)
    for (const auto* p : {&paire.path, &paire.conjugate_path})
      for (std::size_t i = 0; i < p->size(); ++i) total += m.get_edge_paths(p->at(i)) ? 0 : 1;
  EXPECT_EQ(total, 0u);
  (void)n;
}

PathId nouveau(const rr::Graphe& g, rr::PathContainer& c, rr::GraphCoverageMap& m, const std::vector<EdgeId>& es,
               const std::vector<Gap>& gaps = {}) {
  const PathId id = c.create_from_edge(g, es[0]);
  m.process_path(*c.get_by_id(id), true);
  m.process_path(*c.get_conjugate(id), true);
  for (std::size_t i = 1; i < es.size(); ++i) rr::pousser(g, c, m, id, es[i], i < gaps.size() ? gaps[i] : Gap());
  return id;
}

// u -> v (e), v -> u (loop), v -> x (exit), w -> u (entry).
struct BoucleCourte {
  Atelier a;
  VertexId w = a.sommet(), u = a.sommet(), v = a.sommet(), x = a.sommet();
  EdgeId entree = a.arete(w, u, 30), e = a.arete(u, v, 20), boucle = a.arete(v, u, 25), sortie = a.arete(v, x, 40);
};
}  // namespace

TEST(InsertSizeLoopDetector, CutsAndRecordsCycles) {
  Atelier a;
  const VertexId v0 = a.sommet(), v1 = a.sommet(), v2 = a.sommet();
  const EdgeId A = a.arete(v0, v1, 100), B = a.arete(v1, v2, 100), C = a.arete(v2, v0, 100);
  const EdgeId W = a.arete(v0, a.sommet(), 100);
  rr::PathContainer c;
  rr::GraphCoverageMap m;
  const PathId id = nouveau(a.g, c, m, {A, B, C, A, B, C});
  const rr::BidirectionalPath& p = *c.get_by_id(id);
  EXPECT_EQ(rr::InsertSizeLoopDetector::find_pos_is(p, 250), 3);
  EXPECT_EQ(rr::InsertSizeLoopDetector::find_pos_is(p, 601), -1);
  EXPECT_EQ(rr::InsertSizeLoopDetector::find_cycle_start(250, a.g, p), 0);
  // The tail occurs only once: no cycle.
  EXPECT_EQ(rr::InsertSizeLoopDetector::find_cycle_start(350, a.g, p), -1);
  EXPECT_EQ(rr::InsertSizeLoopDetector::find_cycle_start(601, a.g, p), -1);

  rr::InsertSizeLoopDetector d(250);
  EXPECT_TRUE(d.check_cycled(a.g, p));
  const std::int32_t s = rr::InsertSizeLoopDetector::remove_cycle(250, a.g, c, m, id);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(aretes_de(c, id), (std::vector<EdgeId>{A, B, C}));
  verifier_carte(a.g, c, m);
  d.add_cycled_edges(a.g, *c.get_by_id(id), s);
  ASSERT_EQ(d.cycles().size(), 1u);
  EXPECT_EQ(rr::test::aretes(d.cycles().get(0).path), (std::vector<EdgeId>{A, B, C}));
  EXPECT_EQ(d.cycles().get(0).conjugate_path.size(), 3u);

  struct Cas {
    std::vector<EdgeId> es;
    bool dedans;
  };
  for (const Cas& x : {Cas{{W, A, B, C, A, B}, true}, Cas{{A, B, C}, true}, Cas{{B, C, A, B, C, A}, true},
                       Cas{{A, B, C, W}, false}, Cas{{A, B}, false}}) {
    rr::PathContainer c2;
    rr::GraphCoverageMap m2;
    const PathId q = nouveau(a.g, c2, m2, x.es);
    EXPECT_EQ(d.in_existing_loop(*c2.get_by_id(q)), x.dedans) << x.es.size();
  }
}

TEST(ShortLoops, ShapeAndCoverageEstimate) {
  BoucleCourte b;
  const auto forme = rr::get_loop_and_exit(b.a.g, b.e);
  ASSERT_TRUE(forme);
  EXPECT_EQ(*forme, std::make_tuple(b.boucle, b.sortie, b.entree));
  auto f = std::make_shared<Flancs>();
  const rr::CoverageLoopEstimator est(f);
  rr::PathContainer c;
  rr::GraphCoverageMap m;
  const PathId id = nouveau(b.a.g, c, m, {b.entree, b.e});
  struct Cas {
    double flanc, cov_e, cov_boucle;
    std::uint64_t attendu;
  };
  for (const Cas& x : {Cas{10, 31, 19, 2}, Cas{10, 31, 9, 1}, Cas{10, 12, 30, 0}, Cas{10, 5, 5, 0},
                       Cas{0, 31, 19, std::numeric_limits<std::uint64_t>::max()}, Cas{0, 0, 0, 0}}) {
    f->sortie[b.entree.id] = x.flanc;
    f->entree[b.sortie.id] = x.flanc;
    b.a.g.edge_data_mut(b.e).raw_coverage = static_cast<std::uint32_t>(x.cov_e * 20);
    b.a.g.edge_data_mut(b.boucle).raw_coverage = static_cast<std::uint32_t>(x.cov_boucle * 25);
    EXPECT_EQ(est.estimate_simple_cycle_count(b.a.g, *c.get_by_id(id), b.boucle, b.sortie), x.attendu)
        << x.cov_e << " " << x.cov_boucle;
  }
  // A path that begins on the loop's edge reads the entry's coverage.
  rr::PathContainer c1;
  const PathId seul = c1.create_from_edge(b.a.g, b.e);
  f->sortie[b.entree.id] = 10;
  f->entree[b.sortie.id] = 10;
  b.a.g.edge_data_mut(b.e).raw_coverage = 31 * 20;
  b.a.g.edge_data_mut(b.boucle).raw_coverage = 19 * 25;
  EXPECT_EQ(est.estimate_simple_cycle_count(b.a.g, *c1.get_by_id(seul), b.boucle, b.sortie), 2u);
}

TEST(ShortLoops, ResolverRewritesThePathEnd) {
  struct Cas {
    std::uint64_t estimation;
    bool par_saut;  // the loop edge reached across a gap
  };
  for (const Cas& x : {Cas{0, false}, Cas{1, false}, Cas{5, false}, Cas{1, true}}) {
    BoucleCourte b;
    rr::PathContainer c;
    rr::GraphCoverageMap m;
    const PathId id = x.par_saut ? nouveau(b.a.g, c, m, {b.sortie, b.boucle, b.e}, {Gap(), Gap(500), Gap()})
                                 : nouveau(b.a.g, c, m, {b.entree, b.e, b.boucle, b.e, b.boucle, b.e});
    const rr::ShortLoopResolver r(std::make_shared<Fixe>(x.estimation), 55);
    r.resolve_short_loop(b.a.g, c, m, id);
    const auto es = aretes_de(c, id);
    const rr::BidirectionalPath& p = *c.get_by_id(id);
    if (x.par_saut) {
      // Back to the edge before the gap, then the entry across what is left of it, then e.
      EXPECT_EQ(es, (std::vector<EdgeId>{b.sortie, b.entree, b.e, b.boucle, b.e, b.sortie}));
      EXPECT_EQ(p.gap_at(1).gap, 500 - 50);
    } else if (x.estimation == 0) {
      EXPECT_EQ(es, (std::vector<EdgeId>{b.entree, b.e, b.sortie}));
    } else if (x.estimation == 1) {
      EXPECT_EQ(es, (std::vector<EdgeId>{b.entree, b.e, b.boucle, b.e, b.sortie}));
    } else {
      EXPECT_EQ(es, (std::vector<EdgeId>{b.entree, b.e, b.boucle, b.sortie}));
      // B = max(k - length(e), 0) = 35: gap k - B + 100, trimmed by B on the exit's side.
      EXPECT_EQ(p.gap_at(3).gap, 55 - 35 + 100);
      EXPECT_EQ(p.gap_at(3).trash.current, 35u);
      EXPECT_EQ(p.gap_at(3).trash.previous, 0u);
    }
    verifier_carte(b.a.g, c, m);
  }
}

TEST(ShortLoops, CombinedEstimatorNeedsClearSupport) {
  BoucleCourte b;
  auto lib = std::make_shared<rr::test::FauxBibliotheque>();
  lib->max_insert = 100;
  auto wc = std::make_shared<rr::test::FauxCompteur>(lib);
  auto f = std::make_shared<Flancs>();
  f->sortie[b.entree.id] = 10;
  f->entree[b.sortie.id] = 10;
  b.a.g.edge_data_mut(b.e).raw_coverage = 31 * 20;
  b.a.g.edge_data_mut(b.boucle).raw_coverage = 9 * 25;
  rr::PathContainer c;
  const PathId id = c.create_from_edge(b.a.g, b.entree);
  c.push_back(b.a.g, id, b.e, Gap());
  const rr::CombinedLoopEstimator est(f, wc, 0.5);
  struct Cas {
    double poids;
    std::uint64_t attendu;
  };
  // Support at or within 4 units in the last place above the threshold is not enough.
  for (const Cas& x : {Cas{0.5, 0}, Cas{std::nextafter(0.5, 1.0), 0}, Cas{0.2, 0}, Cas{0.9, 2}}) {
    wc->poids[b.boucle.id] = x.poids;
    EXPECT_EQ(est.estimate_simple_cycle_count(b.a.g, *c.get_by_id(id), b.boucle, b.sortie), x.attendu) << x.poids;
  }
  EXPECT_DEATH(rr::CombinedLoopEstimator(f, nullptr, 0.5)
                   .estimate_simple_cycle_count(b.a.g, *c.get_by_id(id), b.boucle, b.sortie),
               "no weight counter");
}

// Past the clear support of the loop edge: pairs joining it to a further copy of itself (the test
// path of copies joined by gaps of the last edge's length, until it spans the loop edge and the
// insert size) give 2; without them the coverage count decides, 1 below 2.
TEST(ShortLoops, CombinedEstimatorSelfPairingThenCoverage) {
  struct Compteur : rr::WeightCounter {
    explicit Compteur(std::shared_ptr<rr::PairedInfoLibrary> lib) : b{nullptr, std::move(lib)} {}
    rr::WeightCounterBase b;
    double soi = 0;
    // Per query of a test path: its edge count and its first junction's gap and settled flag.
    mutable std::vector<std::tuple<std::size_t, std::int32_t, bool>> essais;
    const rr::WeightCounterBase& base() const override { return b; }
    std::set<std::size_t> pair_info_exist(const rr::BidirectionalPath&, EdgeId, std::int32_t) const override {
      return {};
    }
    double count_weight(const rr::BidirectionalPath& p, EdgeId, const rr::Exclusions&,
                        std::int32_t gap) const override {
      if (gap == 0) return 0.9;
      essais.emplace_back(p.size(), p.size() > 1 ? p.gap_at(1).gap : 0, p.size() > 1 && p.gap_at(1).is_final);
      return soi;
    }
  };
  struct Cas {
    double soi, cov_boucle;
    std::uint64_t attendu;
    std::size_t essais;
  };
  for (const Cas& x : {Cas{0.9, 9, 2, 1}, Cas{0.0, 9, 1, 3}, Cas{0.0, 19, 2, 3}}) {
    BoucleCourte b;
    auto lib = std::make_shared<rr::test::FauxBibliotheque>();
    lib->max_insert = 100;
    auto wc = std::make_shared<Compteur>(lib);
    wc->soi = x.soi;
    auto f = std::make_shared<Flancs>();
    f->sortie[b.entree.id] = 10;
    f->entree[b.sortie.id] = 10;
    b.a.g.edge_data_mut(b.e).raw_coverage = 31 * 20;
    b.a.g.edge_data_mut(b.boucle).raw_coverage = static_cast<std::uint32_t>(x.cov_boucle * 25);
    rr::PathContainer c;
    const PathId id = c.create_from_edge(b.a.g, b.entree);
    c.push_back(b.a.g, id, b.e, Gap());
    const rr::CombinedLoopEstimator est(f, wc, 0.5);
    EXPECT_EQ(est.estimate_simple_cycle_count(b.a.g, *c.get_by_id(id), b.boucle, b.sortie), x.attendu) << x.cov_boucle;
    // A path of the loop's edge alone (a seed) is estimated as well, the loop's entry standing for
    // the edge before: it does not stop the run.
    const PathId graine = c.create_from_edge(b.a.g, b.e);
    wc->essais.clear();
    EXPECT_EQ(est.estimate_simple_cycle_count(b.a.g, *c.get_by_id(graine), b.boucle, b.sortie), x.attendu)
        << x.cov_boucle;
    // Copies of the 25-long loop edge joined by gaps of 20 until the path reaches 25 + 100.
    ASSERT_EQ(wc->essais.size(), x.essais);
    for (std::size_t i = 0; i < x.essais; ++i) {
      EXPECT_EQ(std::get<0>(wc->essais[i]), i + 1);
      if (i > 0) {
        EXPECT_EQ(std::get<1>(wc->essais[i]), 20);
        EXPECT_TRUE(std::get<2>(wc->essais[i]));
      }
    }
  }
}

TEST(UsedUniqueStorage, UniqueEdgesTakenOnce) {
  Atelier a;
  const auto e = a.chaine({10, 20, 30});
  rr::PathContainer c;
  rr::GraphCoverageMap m;
  const PathId p = nouveau(a.g, c, m, {e[0]});
  const PathId q = nouveau(a.g, c, m, {e[2]});
  rr::UsedUniqueStorage libre;
  EXPECT_TRUE(libre.try_use_edge(a.g, c, m, p, e[1], Gap()));
  EXPECT_TRUE(libre.try_use_edge(a.g, c, m, q, e[1], Gap()));
  rr::UsedUniqueStorage u({e[0], e[1]});
  u.insert(a.g, e[0], p);
  EXPECT_TRUE(u.is_used(a.conj(e[0])));
  EXPECT_FALSE(u.try_use_edge(a.g, c, m, q, e[0], Gap()));
  EXPECT_EQ(aretes_de(c, q), (std::vector<EdgeId>{e[2], e[1]}));
  // The path meets its own unique edge again: marked as a cycle from its first position.
  EXPECT_FALSE(u.try_use_edge(a.g, c, m, p, e[0], Gap()));
  EXPECT_EQ(aretes_de(c, p), (std::vector<EdgeId>{e[0], e[1]}));
  verifier_carte(a.g, c, m);
  EXPECT_DEATH(libre.try_use_edge(a.g, c, m, PathId{p.id + 1000000}, e[1], Gap()), "chemin absent");
}

TEST(Extenders, TwoReturnEdgesAndHairpins) {
  struct Cas {
    std::uint32_t c1, c2;
    bool grandit;
  };
  for (const Cas& x : {Cas{10, 12, true}, Cas{10, 14, false}}) {
    Atelier a;
    const VertexId u = a.sommet(), v = a.sommet();
    const EdgeId e = a.arete(u, v, 10), e1 = a.arete(v, u, 10, x.c1 * 10), e2 = a.arete(v, u, 10, x.c2 * 10);
    auto used = std::make_shared<rr::UsedUniqueStorage>();
    rr::SimpleExtender ext(rr::test::KA, 1000, std::make_shared<Flancs>(), used, std::make_shared<Choix>(a.g), false,
                           false, 0.5);
    rr::PathContainer c;
    rr::GraphCoverageMap m;
    const PathId id = nouveau(a.g, c, m, {e});
    EXPECT_EQ(ext.try_to_resolve_two_loops(a.g, c, m, id), x.grandit);
    if (x.grandit) {
      EXPECT_EQ(aretes_de(c, id), (std::vector<EdgeId>{e, e1, e, e2}));
      // Once around: no further growth there.
      EXPECT_FALSE(ext.try_to_resolve_two_loops(a.g, c, m, id));
    }
    verifier_carte(a.g, c, m);
  }

  Atelier a;
  const VertexId p = a.sommet(), q = a.sommet(), r = a.sommet(), s = a.sommet();
  const EdgeId ea = a.arete(p, q, 10), ea2 = a.arete(s, q, 10), eb = a.arete(q, r, 10);
  const EdgeId ec = a.arete(r, a.g.conjugate_vertex(r), 10);
  ASSERT_EQ(a.g.outgoing_edge_count(r), 2u);
  auto used = std::make_shared<rr::UsedUniqueStorage>();
  rr::SimpleExtender ext(rr::test::KA, 1000, std::make_shared<Flancs>(), used, std::make_shared<Choix>(a.g), false,
                         false, 0.5);
  rr::PathContainer c;
  rr::GraphCoverageMap m;
  const PathId court = nouveau(a.g, c, m, {eb, ec, a.conj(eb)});
  EXPECT_FALSE(ext.try_to_resolve_hairpin(a.g, c, m, court));
  const PathId id = nouveau(a.g, c, m, {ea, eb, ec, a.conj(eb)});
  EXPECT_TRUE(ext.try_to_resolve_hairpin(a.g, c, m, id));
  EXPECT_EQ(c.get_by_id(id)->back(), a.conj(ea2));
  verifier_carte(a.g, c, m);
}

// Once around two return edges, a path that began on the loop's edge loses that first edge, but
// only with five edges or more.
TEST(Extenders, TwoReturnEdgesOnceAroundDropTheFirstEdge) {
  Atelier a;
  const VertexId u = a.sommet(), v = a.sommet();
  const EdgeId e = a.arete(u, v, 10), e1 = a.arete(v, u, 10, 100), e2 = a.arete(v, u, 10, 100);
  rr::SimpleExtender ext(rr::test::KA, 1000, std::make_shared<Flancs>(), std::make_shared<rr::UsedUniqueStorage>(),
                         std::make_shared<Choix>(a.g), false, false, 0.5);
  struct Cas {
    std::vector<EdgeId> avant, apres;
  };
  for (const Cas& x :
       {Cas{{e, e1, e}, {e, e1, e}}, Cas{{e, e1, e, e2, e}, {e1, e, e2, e}}, Cas{{e1, e, e2, e}, {e1, e, e2, e}}}) {
    rr::PathContainer c;
    rr::GraphCoverageMap m;
    const PathId id = nouveau(a.g, c, m, x.avant);
    EXPECT_FALSE(ext.try_to_resolve_two_loops(a.g, c, m, id));
    EXPECT_EQ(aretes_de(c, id), x.apres) << x.avant.size();
    verifier_carte(a.g, c, m);
  }
}

// Resolving a short loop by coverage: false when the first resolver step leaves the path's length
// as it was (here the exit is as long as the loop taken back), true when it changed it.
TEST(Extenders, ShortLoopByCoverageNeedsAChangeOnTheFirstPass) {
  for (const auto& [longueur_sortie, attendu] : std::vector<std::pair<std::uint64_t, bool>>{{45, false}, {40, true}}) {
    Atelier a;
    const VertexId w = a.sommet(), u = a.sommet(), v = a.sommet(), x = a.sommet();
    const EdgeId entree = a.arete(w, u, 30), e = a.arete(u, v, 20, 12 * 20), boucle = a.arete(v, u, 25);
    const EdgeId sortie = a.arete(v, x, longueur_sortie);
    auto f = std::make_shared<Flancs>();
    f->sortie[entree.id] = 10;
    f->entree[sortie.id] = 10;
    rr::SimpleExtender ext(rr::test::KA, 1000, f, std::make_shared<rr::UsedUniqueStorage>(),
                           std::make_shared<Choix>(a.g), true, true, 0.5);
    rr::PathContainer c;
    rr::GraphCoverageMap m;
    const PathId id = nouveau(a.g, c, m, {entree, e, boucle, e});
    // The coverage gives no further traversal: the loop taken back, the path leaves by the exit.
    EXPECT_EQ(ext.resolve_short_loop(a.g, c, m, id), attendu) << longueur_sortie;
    EXPECT_EQ(aretes_de(c, id), (std::vector<EdgeId>{entree, e, sortie}));
    verifier_carte(a.g, c, m);
  }
}

TEST(Extenders, SimpleStepFollowsTheChooser) {
  BoucleCourte b;
  const VertexId x2 = b.a.sommet();
  const EdgeId plus = b.a.arete(b.a.g.edge_end(b.sortie), x2, 10);
  const EdgeId autre = b.a.arete(b.a.g.edge_end(b.sortie), b.a.sommet(), 10);
  auto used = std::make_shared<rr::UsedUniqueStorage>();
  auto lib = std::make_shared<rr::test::FauxBibliotheque>();
  auto choix = std::make_shared<Choix>(b.a.g, std::make_shared<rr::test::FauxCompteur>(lib));
  rr::SimpleExtender ext(rr::test::KA, 1000, std::make_shared<Flancs>(), used, choix, false, false, 0.5);
  rr::PathContainer c;
  rr::GraphCoverageMap m;
  // Two ways on that the chooser cannot separate: no growth; one kept: growth.
  const PathId id = nouveau(b.a.g, c, m, {b.sortie});
  EXPECT_FALSE(ext.make_grow_step(b.a.g, c, m, id));
  choix->reponse = rr::Candidats{rr::EdgeWithDistance{std::string("AC"), plus, 7}};
  EXPECT_TRUE(ext.make_grow_step(b.a.g, c, m, id));
  EXPECT_EQ(aretes_de(c, id), (std::vector<EdgeId>{b.sortie, plus}));
  EXPECT_EQ(c.get_by_id(id)->gap_at(1).gap, 7);
  EXPECT_EQ(c.get_by_id(id)->gap_at(1).seq, "AC");
  // A sink stops growth.
  EXPECT_FALSE(ext.make_grow_step(b.a.g, c, m, id));
  // A single way on into a short loop is held back when loop entry is not allowed.
  choix->reponse.reset();
  const PathId vers_boucle = nouveau(b.a.g, c, m, {b.entree});
  EXPECT_FALSE(ext.make_grow_step(b.a.g, c, m, vers_boucle));
  rr::SimpleExtender entrant(rr::test::KA, 1000, std::make_shared<Flancs>(), used, std::make_shared<Choix>(b.a.g), true,
                             false, 0.5);
  EXPECT_TRUE(entrant.make_grow_step(b.a.g, c, m, vers_boucle));
  EXPECT_EQ(aretes_de(c, vers_boucle), (std::vector<EdgeId>{b.entree, b.e}));
  verifier_carte(b.a.g, c, m);
  (void)autre;
}

TEST(Extenders, ScaffoldingStep) {
  Atelier a;
  const auto e = a.chaine({100, 100});
  const EdgeId tip = a.arete(a.sommet(), a.sommet(), 80);
  const EdgeId suite = a.arete(a.g.edge_end(tip), a.sommet(), 80);
  auto used = std::make_shared<rr::UsedUniqueStorage>();
  auto choix = std::make_shared<Choix>(a.g);
  std::optional<rr::DescriptionJonction> vue;
  std::optional<rr::DescriptionJonction> reponse;
  auto correcteur = [&](const rr::DescriptionJonction& d) {
    vue = d;
    return reponse;
  };
  rr::ScaffoldingPathExtender ext(a.g, 1000, used, choix, correcteur, 55, true, true);
  // Sources: every edge whose start has no way in (each chain start and each tip, both strands).
  for (const auto& s : ext.sources()) EXPECT_EQ(a.g.incoming_edge_count(a.g.edge_start(s.edge)), 0u);
  rr::PathContainer c;
  rr::GraphCoverageMap m;
  const PathId id = nouveau(a.g, c, m, {e[0], e[1]});
  auto un = [](EdgeId x, std::int32_t d) { return rr::Candidats{rr::EdgeWithDistance{std::nullopt, x, d}}; };

  // Refusals: two candidates, the last edge itself, its conjugate, a rejected junction.
  choix->reponse = rr::Candidats{un(tip, 10)[0], un(suite, 10)[0]};
  EXPECT_FALSE(ext.make_grow_step(a.g, c, m, id));
  choix->reponse = un(e[1], 10);
  EXPECT_FALSE(ext.make_grow_step(a.g, c, m, id));
  choix->reponse = un(a.conj(e[1]), 10);
  EXPECT_FALSE(ext.make_grow_step(a.g, c, m, id));
  choix->reponse = un(tip, 10);
  EXPECT_FALSE(ext.make_grow_step(a.g, c, m, id));
  ASSERT_TRUE(vue);
  EXPECT_EQ(vue->distance, 10 - 55);
  EXPECT_EQ(vue->gauche, e[1]);
  EXPECT_EQ(vue->droite, tip);
  // Fixed to an overlap of 40: gap 15, the rest of k trimmed from the new edge.
  reponse = rr::DescriptionJonction{e[1], tip, 0, 0, -40};
  EXPECT_TRUE(ext.make_grow_step(a.g, c, m, id));
  const rr::BidirectionalPath& p = *c.get_by_id(id);
  ASSERT_EQ(rr::test::aretes(p), (std::vector<EdgeId>{e[0], e[1], tip}));
  EXPECT_EQ(p.gap_at(2).gap, 15);
  EXPECT_EQ(p.gap_at(2).trash.previous, 0u);
  EXPECT_EQ(p.gap_at(2).trash.current, 40u);
  EXPECT_FALSE(p.gap_at(2).is_final);
  // Not a sink any more.
  EXPECT_FALSE(ext.make_grow_step(a.g, c, m, id));
  verifier_carte(a.g, c, m);

  // A jump whose last two edges already occur earlier in the path would close a cycle.
  rr::PathContainer c2;
  rr::GraphCoverageMap m2;
  const PathId boucle = nouveau(a.g, c2, m2, {suite, e[1], suite}, {Gap(), Gap(5), Gap(5)});
  choix->reponse = un(e[1], 10);
  EXPECT_FALSE(ext.make_grow_step(a.g, c2, m2, boucle));
  // Without sink-only scaffolding the gap is the chooser's distance, unsettled.
  rr::ScaffoldingPathExtender libre(a.g, 1000, used, choix, correcteur, 55, true, false);
  rr::PathContainer c3;
  rr::GraphCoverageMap m3;
  const PathId r = nouveau(a.g, c3, m3, {e[0], e[1]});
  choix->reponse = un(tip, 70);
  EXPECT_TRUE(libre.make_grow_step(a.g, c3, m3, r));
  EXPECT_EQ(c3.get_by_id(r)->gap_at(2).gap, 70);
  EXPECT_EQ(c3.get_by_id(r)->gap_at(2).trash.current, 0u);
}
