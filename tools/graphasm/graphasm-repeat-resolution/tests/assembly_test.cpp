/*
 * Tests the path from unique-edge analysis through extender assembly to seed growth on small
 * hand-built graphs. Simulation lays read pairs along known walks, fills the pair index and
 * library statistics, builds the extenders and grows a path from one edge; Repetition and Boucle
 * derive from it with a shared repeat and a short loop. The graph must be complete and the pairs
 * simulated before extenders are requested, since these read the index and statistics as they
 * stand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "atelier.hpp"
#include "orvan/graphasm/repeat_resolution/composite_extender.hpp"
#include "orvan/graphasm/repeat_resolution/extender_assembly.hpp"
#include "orvan/graphasm/repeat_resolution/unique_edge_analyzer.hpp"

namespace rr = orvan::graphasm::repeat_resolution;
namespace pi = orvan::graphasm::paired_info;
using rr::EdgeId;
using rr::PathId;
using rr::VertexId;
using rr::test::Atelier;

namespace {
// Reports zero coverage at both ends of every edge, for the tests that don't depend on it.
struct SansFlancs : rr::FlankingCoverageInfo {
  double get_in_cov(EdgeId) const override { return 0; }
  double get_out_cov(EdgeId) const override { return 0; }
};

// Holds long-read paths and their coverage map together, so that the ids in the map resolve in the
// container.
struct Lectures {
  std::shared_ptr<rr::PathContainer> chemins = std::make_shared<rr::PathContainer>();
  std::shared_ptr<rr::GraphCoverageMap> carte = std::make_shared<rr::GraphCoverageMap>();
  // Needs at least one edge. The weight goes on both strands, because the map lists the conjugate
  // path too and the analyzer reads the weight of whichever path it looks up.
  void ajouter(const rr::Graphe& g, const std::vector<EdgeId>& es, float poids) {
    const PathId id = chemins->create_from_edge(g, es[0]);
    for (std::size_t i = 1; i < es.size(); ++i) chemins->push_back(g, id, es[i], rr::Gap());
    chemins->get_mut_by_id(id)->set_weight(poids);
    chemins->get_mut_by_id(*chemins->get_by_id(id)->conj())->set_weight(poids);
  }
  rr::LongReadsUniqueEdgeAnalyzer analyse(const rr::Graphe& g, bool local = true) {
    // Each call adds the paths again and raises their counts in the map, so an edge crossed once
    // would be recorded twice; the tests call this once per object.
    carte->add_paths(*chemins, true);
    return rr::LongReadsUniqueEdgeAnalyzer(g, carte, chemins, 1.25, 10000.0, 8000, local);
  }
};

// Two entries X1, X2 into E, one way out Y.
struct Divergence {
  // The vertices and edges below are created from this member while the struct is initialised, so
  // it has to be declared first.
  Atelier a;
  VertexId u = a.sommet(), v = a.sommet();
  EdgeId x1 = a.arete(a.sommet(), u, 50), x2 = a.arete(a.sommet(), u, 50), e = a.arete(u, v, 50),
         y = a.arete(v, a.sommet(), 50);
};
}  // namespace

TEST(UniqueEdgeAnalyzer, PathsAroundAnEdge) {
  struct Cas {
    const char* nom;
    std::vector<std::pair<std::vector<int>, float>> lectures;  // 0 x1, 1 x2, 2 e, 3 y
    bool unique;
  };
  // The bar passed for the weight is 1.25. In the second case x2 e has weight 1 and the edge stays
  // unique; in the third the short path lifts it to 1.5 and the edge no longer is. In the fourth
  // the paths agree wherever they overlap, so no weights are compared. In the last, e appears
  // twice in one path and is refused at once.
  const std::vector<Cas> cas{
      {"diverging branches both supported", {{{0, 2, 3}, 3.0F}, {{1, 2, 3}, 2.0F}}, false},
      {"weak second branch", {{{0, 2, 3}, 3.0F}, {{1, 2, 3}, 1.0F}}, true},
      {"a third path adds to a branch", {{{0, 2, 3}, 3.0F}, {{1, 2, 3}, 1.0F}, {{1, 2}, 0.5F}}, false},
      {"paths agreeing until one ends", {{{0, 2, 3}, 3.0F}, {{2, 3}, 3.0F}, {{0, 2}, 3.0F}}, true},
      {"twice in one path", {{{2, 3, 2}, 1.0F}}, false},
  };
  for (const Cas& c : cas) {
    // A fresh graph and path set for each case keeps the weights of one from reaching the next.
    Divergence d;
    const EdgeId es[] = {d.x1, d.x2, d.e, d.y};
    Lectures l;
    for (const auto& [idx, w] : c.lectures) {
      std::vector<EdgeId> chemin;
      for (int i : idx) chemin.push_back(es[i]);
      l.ajouter(d.a.g, chemin, w);
    }
    const auto an = l.analyse(d.a.g);
    // unique_edge recomputes the answer, while is_unique reports what the constructor settled, and
    // the conjugate must agree with both.
    EXPECT_EQ(an.unique_edge(d.e), c.unique) << c.nom;
    EXPECT_EQ(an.is_unique(d.e), c.unique) << c.nom;
    EXPECT_EQ(an.is_unique(d.a.conj(d.e)), c.unique) << c.nom;
  }
}

TEST(UniqueEdgeAnalyzer, LongEdgesAndCoverage) {
  Atelier a;
  // The length limit is 8000 and the comparison strict, so 8001 passes by length alone and 8000
  // does not.
  const auto e = a.chaine({8001, 8000, 10});
  Lectures vide;
  const auto an = vide.analyse(a.g);
  EXPECT_TRUE(an.is_unique(e[0]));
  EXPECT_TRUE(an.is_unique(a.conj(e[0])));
  // With no path at all, shorter edges are not unique by the path analysis.
  EXPECT_FALSE(an.is_unique(e[1]));
  Lectures autre;
  // One path anywhere makes the map non-empty, and edges that no path covers then count as unique,
  // even the one of length 10.
  autre.ajouter(a.g, {e[0]}, 1.0F);
  const auto an2 = autre.analyse(a.g);
  EXPECT_TRUE(an2.is_unique(e[1]));
  EXPECT_TRUE(an2.is_unique(e[2]));

  // Coverage: below 1.2 times the length-weighted coverage of the long edges, when long edges
  // make up a quarter of the graph.
  Atelier b;
  // The 8000 edge counts as long for the coverage step, and its coverage of 10 sets the limit at
  // 12. The first 600 edge has 5 and passes, the 500 edge fails because it must be longer than
  // 500, and the last has 13.
  const auto f = b.chaine({8000, 600, 500, 600});
  const std::uint64_t cov[] = {10, 5, 1, 13};
  for (std::size_t i = 0; i < f.size(); ++i)
    for (EdgeId x : {f[i], b.conj(f[i])})
      b.g.edge_data_mut(x).raw_coverage = static_cast<std::uint32_t>(cov[i] * b.g.length_edge(x));
  Lectures rien;
  const auto parc = rien.analyse(b.g, false);
  EXPECT_TRUE(parc.is_unique(f[0]));
  EXPECT_TRUE(parc.is_unique(f[1]));
  EXPECT_TRUE(parc.is_unique(b.conj(f[1])));
  EXPECT_FALSE(parc.is_unique(f[2]));
  EXPECT_FALSE(parc.is_unique(f[3]));
  Atelier c;
  // Each strand totals 36600, and 4 * 8000 = 32000 falls short of it, so the coverage step stops.
  // Otherwise the 600 edge, at coverage 1 against a limit of 1.2, would have been accepted.
  const auto h = c.chaine({8000, 600, 7000, 7000, 7000, 7000});
  for (EdgeId x : h)
    for (EdgeId y : {x, c.conj(x)}) c.g.edge_data_mut(y).raw_coverage = static_cast<std::uint32_t>(c.g.length_edge(y));
  Lectures rien2;
  const auto peu = rien2.analyse(c.g, false);
  EXPECT_FALSE(peu.is_unique(h[1]));
}

namespace {
// Coverage near an edge's ends taken as its average coverage.
struct FlancsMoyens : rr::FlankingCoverageInfo {
  // A plain pointer: the graph has to outlive this object.
  const rr::Graphe* g;
  explicit FlancsMoyens(const rr::Graphe& x) : g(&x) {}
  double get_in_cov(EdgeId e) const override { return rr::cov(*g, e); }
  double get_out_cov(EdgeId e) const override { return rr::cov(*g, e); }
};

// Read pairs of every start along each replicon (a walk of edges), inserts 290, 300 and 310,
// reads of 50, each mate placed on the edge that holds its start.
struct Simulation {
  Atelier a;
  // The function captures this, so a copied or moved Simulation would hold an index still pointing
  // at the old object's graph.
  pi::BufferClusterise index{[this](EdgeId e) { return a.g.conjugate_edge(e); }};
  rr::StatistiquesBibliotheque stats;
  std::uint64_t paires = 0;
  bool flancs_moyens = false;

  // Records one pair per start position. The statistics count every pair, but the index receives
  // only those whose mates fall on different edges of the walk.
  void simuler(const std::vector<std::vector<EdgeId>>& replicons) {
    const std::int32_t inserts[] = {290, 300, 310};
    const std::int32_t lecture = 50;
    for (const auto& replicon : replicons) {
      // Start of each edge along the walk: lengths 400, 100 and 400 give 0, 400 and 500.
      std::vector<std::int64_t> debuts;
      std::int64_t s = 0;
      for (EdgeId e : replicon) {
        debuts.push_back(s);
        s += static_cast<std::int64_t>(a.g.length_edge(e));
      }
      const std::int64_t longueur = s;
      // Finds the last edge starting at or before p. With starts 0, 400 and 500, position 450 is
      // on edge 1 and position 540 on edge 2.
      auto arete_de = [&](std::int64_t p) {
        std::size_t i = 0;
        while (i + 1 < debuts.size() && debuts[i + 1] <= p) ++i;
        return i;
      };
      // Stops where the longest insert still fits, so mates of the shorter ones fit too.
      for (std::int64_t f = 0; f + 310 <= longueur; ++f) {
        const std::int32_t n = inserts[f % 3];
        ++stats.insert_size_histogram[n];
        ++paires;
        const std::size_t i = arete_de(f), j = arete_de(f + n - lecture);
        if (i == j) continue;
        // The stored distance runs from edge start to edge start, not between the reads. On A R B
        // with a repeat of 100, a pair starting at 300 with insert 290 has its mate at 540 and is
        // stored as A to B at distance 500.
        index.add(replicon[i], replicon[j], pi::Point{static_cast<float>(debuts[j] - debuts[i]), 1.0F, 0.0F},
                  a.g.length_edge(replicon[i]));
      }
    }
    stats.mean_insert_size = 300;
    stats.left_quantile = 290;
    stats.right_quantile = 310;
    // Equal shares of 290, 300 and 310 deviate by the root of 200 / 3, about 8.2.
    stats.deviation = 8.2;
    stats.read_length = static_cast<std::uint64_t>(lecture);
  }

  // The scaffolding junctions checked by the standard gap analyzers instead of being refused.
  bool analyseur_standard = false;
  // Single-read paths handed to growth when set.
  std::shared_ptr<rr::PathContainer> lectures_seules;

  // Builds a new set of extenders from the current statistics on each call, so a test may change a
  // field and ask again. The string alternative carries the message when the library is refused.
  std::variant<rr::Extenseurs, std::string> extenseurs(const rr::ExtensionParams& params = {},
                                                       rr::TypeDeBibliotheque type = 4) {
    rr::DatasetInfo d;
    d.reads.push_back({paires, type});
    d.average_coverage = 100;  // two reads of 50 per start
    rr::BiblioDeCroissance b;
    b.stats = stats;
    if (lectures_seules) {
      auto carte = std::make_shared<rr::GraphCoverageMap>();
      carte->add_paths(*lectures_seules, true);
      b.single_paths = lectures_seules;
      b.single_coverage = carte;
      b.single_reads_mapped = true;
    }
    std::shared_ptr<const rr::FlankingCoverageInfo> flancs;
    if (flancs_moyens) {
      flancs = std::make_shared<FlancsMoyens>(a.g);
    } else {
      flancs = std::make_shared<SansFlancs>();
    }
    // Unless the standard analyzers are wanted, this factory yields a checker that returns no
    // junction for any input, which refuses every scaffolding jump. Left empty, it is passed on as
    // it is.
    rr::FabriqueDeCorrecteur refus;
    if (!analyseur_standard) {
      refus = [](const rr::PairedInfoLibrary&) {
        return [](const rr::DescriptionJonction&) { return std::optional<rr::DescriptionJonction>(); };
      };
    }
    return rr::make_basic_extenders(a.g, rr::test::KA, 50, d, b, index, index, params, flancs,
                                    std::make_shared<rr::UsedUniqueStorage>(), refus);
  }

  // Grows a path from one edge while some extender, asked in order, extends it.
  std::vector<EdgeId> croissance(EdgeId graine, std::vector<rr::Gap>* gaps = nullptr) {
    auto r = extenseurs();
    auto& ext = std::get<rr::Extenseurs>(r).extenders;
    rr::PathContainer c;
    rr::GraphCoverageMap m;
    const PathId id = c.create_from_edge(a.g, graine);
    // The seed has to be in the map, with tracking, before the first step, because the extenders
    // are given the map along with the path.
    m.add_paths(c, true);
    // Bounds the test at 50 steps in case a path keeps growing round a cycle. After a successful
    // step the extenders are asked again from the first one.
    for (int pas = 0; pas < 50; ++pas) {
      bool grandi = false;
      for (auto& e : ext)
        if (e->make_grow_step(a.g, c, m, id)) {
          grandi = true;
          break;
        }
      if (!grandi) break;
    }
    const rr::BidirectionalPath& p = *c.get_by_id(id);
    // One gap per edge, including the first, so gaps[i] stands before edge i.
    if (gaps != nullptr)
      for (std::size_t i = 0; i < p.size(); ++i) gaps->push_back(p.gap_at(i));
    return rr::test::aretes(p);
  }
};

// Two replicons A R B and C R D sharing the repeat R.
struct Repetition : Simulation {
  VertexId x = a.sommet(), y = a.sommet();
  EdgeId A, C, R, B, D;
  explicit Repetition(std::uint64_t lr) {
    A = a.arete(a.sommet(), x, 400, 100 * 400);
    C = a.arete(a.sommet(), x, 400, 100 * 400);
    // Both replicons cross R, so it gets 200 per position against 100 for the others.
    R = a.arete(x, y, lr, static_cast<std::uint32_t>(200 * lr));
    B = a.arete(y, a.sommet(), 400, 100 * 400);
    D = a.arete(y, a.sommet(), 400, 100 * 400);
    simuler({{A, R, B}, {C, R, D}});
  }
};

// entry -> e, e -> loop -> back to e's start, e -> exit; the loop taken `tours` times.
struct Boucle : Simulation {
  VertexId u = a.sommet(), v = a.sommet();
  EdgeId entree, e, boucle, sortie;
  explicit Boucle(std::uint32_t tours) {
    flancs_moyens = true;
    entree = a.arete(a.sommet(), u, 400, 100 * 400);
    // The edge e is crossed once more than the loop: with two tours the walk is entry, e, loop, e,
    // loop, e, exit, giving e a coverage of 300 and the loop 200.
    e = a.arete(u, v, 100, 100 * 100 * (tours + 1));
    boucle = a.arete(v, u, 100, 100 * 100 * tours);
    sortie = a.arete(v, a.sommet(), 400, 100 * 400);
    std::vector<EdgeId> genome{entree, e};
    for (std::uint32_t i = 0; i < tours; ++i) {
      genome.push_back(boucle);
      genome.push_back(e);
    }
    genome.push_back(sortie);
    simuler({genome});
  }
};
}  // namespace

TEST(RepeatResolution, PairsAcrossAnUnassembledStretchJoinTwoContigs) {
  // A ... 100 unknown letters ... B: the contigs are not joined in the graph, the pairs span the
  // stretch.
  Simulation s;
  // The helper's default refuses scaffolding jumps, and such a jump is what this test needs.
  s.analyseur_standard = true;
  const EdgeId A = s.a.arete(s.a.sommet(), s.a.sommet(), 400, 100 * 400);
  const EdgeId B = s.a.arete(s.a.sommet(), s.a.sommet(), 400, 100 * 400);
  // Positions 0 to 399 lie on A, 400 to 499 are unknown and 500 to 899 lie on B, hence the total
  // of 900.
  for (std::int64_t f = 0; f + 310 <= 900; ++f) {
    const std::int32_t n = 290 + 10 * static_cast<std::int32_t>(f % 3);
    ++s.stats.insert_size_histogram[n];
    ++s.paires;
    const std::int64_t mate = f + n - 50;
    // Drops pairs with a mate in the unknown stretch. The first pair kept starts at 242 with
    // insert 310, which puts its mate at 502.
    if (f < 400 && mate >= 500) s.index.add(A, B, pi::Point{500.0F, 1.0F, 0.0F}, s.a.g.length_edge(A));
  }
  s.stats.mean_insert_size = 300;
  s.stats.left_quantile = 290;
  s.stats.right_quantile = 310;
  s.stats.deviation = 8.2;
  s.stats.read_length = 50;
  std::vector<rr::Gap> gaps;
  EXPECT_EQ(s.croissance(A, &gaps), (std::vector<EdgeId>{A, B}));
  ASSERT_EQ(gaps.size(), 2u);
  // B starts 500 after A and A is 400 long, which leaves 100.
  EXPECT_EQ(gaps[1].gap, 100);
  EXPECT_FALSE(gaps[1].is_final);
  EXPECT_EQ(gaps[1].trash.previous + gaps[1].trash.current, 0u);
}

TEST(RepeatResolution, ShortLoopTraversalsFromPairsAndCoverage) {
  Boucle une(1);
  EXPECT_EQ(une.croissance(une.entree), (std::vector<EdgeId>{une.entree, une.e, une.boucle, une.e, une.sortie}));
  // Pairs joining the loop edge to a second copy of itself: the further traversals stand behind
  // a gap before the exit.
  Boucle deux(2);
  std::vector<rr::Gap> gaps;
  EXPECT_EQ(deux.croissance(deux.entree, &gaps), (std::vector<EdgeId>{deux.entree, deux.e, deux.boucle, deux.sortie}));
  ASSERT_EQ(gaps.size(), 4u);
  // gaps[3] stands before the exit, the fourth edge of the path.
  EXPECT_EQ(gaps[3].gap, static_cast<std::int32_t>(rr::test::KA) + 100);
}

TEST(RepeatResolution, InsertsSpanningTheRepeatResolveIt) {
  // The repeat of 100 is shorter than the inserts, so pairs link A directly to B and C to D, and
  // none link A to D.
  Repetition court(100);
  EXPECT_EQ(court.croissance(court.A), (std::vector<EdgeId>{court.A, court.R, court.B}));
  EXPECT_EQ(court.croissance(court.C), (std::vector<EdgeId>{court.C, court.R, court.D}));
}

TEST(RepeatResolution, LongerRepeatsStaySeparate) {
  // Mates start at most 260 apart, so no pair reaches across a repeat of 1000 and nothing tells B
  // from D.
  Repetition longue(1000);
  EXPECT_EQ(longue.croissance(longue.A), (std::vector<EdgeId>{longue.A, longue.R}));
  EXPECT_EQ(longue.croissance(longue.C), (std::vector<EdgeId>{longue.C, longue.R}));
  // Entering the repeat from its end goes no further back than the repeat either.
  EXPECT_EQ(longue.croissance(longue.a.conj(longue.B)),
            (std::vector<EdgeId>{longue.a.conj(longue.B), longue.a.conj(longue.R)}));
}

TEST(ExtenderAssembly, ListAndRefusals) {
  Repetition r(100);
  auto x = r.extenseurs();
  ASSERT_TRUE(std::holds_alternative<rr::Extenseurs>(x));
  const auto& e = std::get<rr::Extenseurs>(x);
  // The order matters as well as the count, because growth asks the extenders in turn and takes
  // the first that succeeds.
  ASSERT_EQ(e.extenders.size(), 3u);
  EXPECT_NE(dynamic_cast<rr::SimpleExtender*>(e.extenders[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<rr::ScaffoldingPathExtender*>(e.extenders[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<rr::SimpleExtender*>(e.extenders[2].get()), nullptr);
  ASSERT_EQ(e.pe.size(), 2u);
  EXPECT_FALSE(e.pe[0].allow_loop_entry);
  EXPECT_TRUE(e.pe[1].allow_loop_entry);
  EXPECT_TRUE(e.pe[0].global_provider);
  // The value comes from average_coverage, which extenseurs sets to 100.
  EXPECT_DOUBLE_EQ(e.pe[0].global_coverage, 100.0);
  EXPECT_EQ(e.pe[0].index_size, r.index.size());
  EXPECT_TRUE(e.lectures_seules.empty());

  // Single reads, or paired reads without an insert size: the scaffolding extender alone.
  EXPECT_EQ(std::get<rr::Extenseurs>(r.extenseurs({}, 0)).extenders.size(), 1u);
  // A zero mean stands for a library without an insert size; it is put back before the next
  // checks, which reuse the same object.
  r.stats.mean_insert_size = 0;
  EXPECT_EQ(std::get<rr::Extenseurs>(r.extenseurs()).extenders.size(), 1u);
  r.stats.mean_insert_size = 300;
  rr::ExtensionParams sans;
  sans.use_scaffolding_extender = false;
  EXPECT_EQ(std::get<rr::Extenseurs>(r.extenseurs(sans)).extenders.size(), 2u);
  rr::ExtensionParams au_dela;
  au_dela.sm = 4;
  EXPECT_EQ(std::get<rr::Extenseurs>(r.extenseurs(au_dela)).extenders.size(), 1u);

  // Mapped single reads put the single-read extender first.
  r.lectures_seules = std::make_shared<rr::PathContainer>();
  // One path is enough for the single-read extender to appear: it joins the scaffolding one for
  // type 0, and the other three for type 4.
  r.lectures_seules->create_from_edge(r.a.g, r.A);
  auto avec = r.extenseurs({}, 0);
  ASSERT_TRUE(std::holds_alternative<rr::Extenseurs>(avec));
  const auto& s = std::get<rr::Extenseurs>(avec);
  ASSERT_EQ(s.extenders.size(), 2u);
  ASSERT_EQ(s.lectures_seules.size(), 1u);
  EXPECT_EQ(s.lectures_seules[0].max_repeat_length, 10000u);
  EXPECT_NE(dynamic_cast<const rr::SimpleExtender&>(*s.extenders[0]).chooser().as_long_reads(), nullptr);
  EXPECT_EQ(std::get<rr::Extenseurs>(r.extenseurs({}, 4)).extenders.size(), 4u);
  const auto contigs = r.extenseurs({}, 7);
  ASSERT_TRUE(std::holds_alternative<std::string>(contigs));
  EXPECT_NE(std::get<std::string>(contigs).find("assembled contigs"), std::string::npos);
  // Removes the single reads so that the refusals below come from the parameters alone.
  r.lectures_seules.reset();

  struct Refus {
    rr::ExtensionParams p;
    rr::TypeDeBibliotheque type;
    const char* mot;
  };
  // Each entry changes one parameter from its default, and the message must name that parameter as
  // well as the library's position.
  std::vector<Refus> refus(4);
  refus[0].p.sm = 1, refus[0].type = 4, refus[0].mot = "sm_2015";
  refus[1].p.sm = 2, refus[1].type = 4, refus[1].mot = "sm_combined";
  refus[2].p.moleculo = true, refus[2].type = 4, refus[2].mot = "moleculo";
  refus[3].p.rna = true, refus[3].type = 4, refus[3].mot = "rna";
  for (const auto& f : refus) {
    const auto y = r.extenseurs(f.p, f.type);
    ASSERT_TRUE(std::holds_alternative<std::string>(y)) << f.mot;
    EXPECT_NE(std::get<std::string>(y).find(f.mot), std::string::npos);
    EXPECT_NE(std::get<std::string>(y).find("library 0"), std::string::npos);
  }
}

TEST(SeedGrowth, ProgressPoints) {
  struct Cas {
    std::size_t seeds;
    std::vector<std::size_t> points;
  };
  // The expected lists fit a step of seeds / 10 + 1, plus the powers of two from 128 up: 250 seeds
  // give a step of 26 with 128 added, and 300 give 31 with 128 and 256 added. Ten seeds or fewer
  // report nothing.
  const std::vector<Cas> cas{
      {0, {}},
      {10, {}},
      {11, {0, 2, 4, 6, 8, 10}},
      {250, {0, 26, 52, 78, 104, 128, 130, 156, 182, 208, 234}},
      {300, {0, 31, 62, 93, 124, 128, 155, 186, 217, 248, 256, 279}},
  };
  for (const auto& c : cas) EXPECT_EQ(rr::progress_points(c.seeds), c.points) << c.seeds;
  // Step 128: 128 and 256 meet both rules and are listed twice, in increasing order.
  const auto p = rr::progress_points(1270);
  EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
  EXPECT_EQ(std::count(p.begin(), p.end(), 128u), 2);
  EXPECT_EQ(std::count(p.begin(), p.end(), 256u), 2);
  // Ten multiples of 128 from 0 to 1152, and four powers of two: 128, 256, 512 and 1024.
  EXPECT_EQ(p.size(), 10u + 4u);
}

TEST(SeedGrowth, SeedsGrowBothWaysAndCoveredSeedsAreSkipped) {
  Repetition r(100);
  auto x = r.extenseurs();
  ASSERT_TRUE(std::holds_alternative<rr::Extenseurs>(x));
  rr::GraphCoverageMap carte;
  auto used = std::make_shared<rr::UsedUniqueStorage>();
  // The extenders are moved out, so x holds none afterwards. The map is declared earlier and stays
  // readable for the checks at the end.
  rr::CompositeExtender composite(std::move(std::get<rr::Extenseurs>(x).extenders), carte, used);
  // Seeds in this order: the repeat's exit B first (grown backwards through its conjugate), then
  // A and R, already covered by then, then D.
  rr::PathContainer graines;
  // Growing B yields A R B and covers A and R on both strands, so those two seeds are skipped. D
  // is still uncovered and yields C R D, which makes two paths from four seeds.
  for (const EdgeId e : {r.B, r.A, r.R, r.D}) graines.create_from_edge(r.a.g, e);
  const rr::SeedGrowth g = rr::extend_seeds(r.a.g, graines, composite);
  EXPECT_TRUE(g.progress.empty());
  ASSERT_EQ(g.paths.size(), 2u);
  EXPECT_EQ(rr::test::aretes(g.paths.get(0).get()), (std::vector<EdgeId>{r.A, r.R, r.B}));
  EXPECT_EQ(rr::test::aretes(g.paths.get(1).get()), (std::vector<EdgeId>{r.C, r.R, r.D}));
  // Both strands of each grown path are in the coverage map.
  for (const EdgeId e : {r.A, r.B, r.C, r.D}) {
    EXPECT_EQ(carte.get_coverage(e), 1u);
    EXPECT_EQ(carte.get_coverage(r.a.conj(e)), 1u);
  }
  // R lies on both grown paths, and coverage counts distinct paths.
  EXPECT_EQ(carte.get_coverage(r.R), 2u);
}
