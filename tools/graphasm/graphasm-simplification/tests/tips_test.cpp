#include <gtest/gtest.h>

#include <map>

#include "banc.hpp"
#include "orvan/graphasm/simplification/compressor.hpp"
#include "orvan/graphasm/simplification/simplification_pipeline.hpp"

namespace gs = orvan::graphasm::simplification;
using gs::EdgeId;
using gs::SimplificationPipeline;
using gs::VertexId;
using gs::test::Env;

namespace {
// K = 5 and reads of 10: b1 = max(10, floor(3.5 * 5 + 0.5)) = 18, b2 = max(10, 50) = 50.
gs::SimplificationParams reglages(std::optional<double> ec = 1.0) {
  gs::SimplificationParams p;
  p.k = gs::test::K;
  p.read_length = 10;
  p.ec_bound = ec;
  return p;
}

// A well-covered path (mean coverage 10) with one tip hanging from each inner vertex, so that
// tips do not see each other's coverage.
struct Fourche {
  gs::test::Banc b;
  std::vector<VertexId> chemin = b.sommets(12);
  std::size_t suivant = 1;
  Fourche() {
    for (std::size_t i = 0; i + 1 < chemin.size(); ++i) b.arete(chemin[i], chemin[i + 1], 100, 1000);
  }
  EdgeId pointe(std::uint64_t longueur, double moyenne) {
    return b.arete(chemin.at(suivant++), b.sommet(), longueur,
                   static_cast<std::uint32_t>(moyenne * static_cast<double>(longueur)));
  }
  bool reste(EdgeId e) const { return b.c().contains_edge(e); }
};
// The canonical member of each removed edge; the heap mode also meets the conjugates, and takes
// the one with the larger identifier first. Call before the removal.
struct Canoniques {
  std::map<std::uint64_t, EdgeId> c;
  explicit Canoniques(const gs::Coeur& g) {
    for (EdgeId e : g.edges()) c[e.id] = std::min(e, g.conjugate_edge(e));
  }
  std::vector<EdgeId> operator()(const std::vector<EdgeId>& r) const {
    std::vector<EdgeId> x;
    for (EdgeId e : r) x.push_back(c.at(e.id));
    return x;
  }
};
}  // namespace

TEST(Tips, TopologyCases) {
  gs::test::Banc b;
  const auto v = b.sommets(8);
  const EdgeId isolee = b.arete(v[0], v[1], 5, 1);
  const EdgeId bout1 = b.arete(v[2], v[3], 5, 1);
  const EdgeId bout2 = b.arete(v[3], v[4], 5, 1);  // a linear path end
  const EdgeId boucle = b.arete(v[5], v[5], 5, 1);
  b.arete(v[6], v[2], 5, 1);
  const EdgeId pointe = b.arete(v[2], v[7], 5, 1);  // v2 branches: v2 -> v3, v2 -> v7
  struct Cas {
    EdgeId e;
    bool pointe;
  };
  for (const Cas c : {Cas{isolee, false}, {bout2, false}, {boucle, false}, {pointe, true}, {bout1, false}})
    EXPECT_EQ(SimplificationPipeline::is_tip_topology(b.c(), c.e), c.pointe) << c.e.id;
}

TEST(Tips, InitialCleaningUsesTheCoverageLimitedRule) {
  for (const char* mode : {"1", "0"}) {  // persistent queue, then heap
    Env e("GASM_TIP_PERSISTANT", mode);
    Fourche f;
    const EdgeId a_la_borne = f.pointe(18, 1.0);  // length b1, mean exactly ec
    const EdgeId trop_longue = f.pointe(19, 0.0);
    const EdgeId trop_couverte = f.pointe(10, 1.5);
    const Canoniques canon(f.b.c());
    const auto r = SimplificationPipeline::remove_tips_faithful(f.b.g, reglages(), true, std::nullopt);
    EXPECT_EQ(canon(r), std::vector<EdgeId>{a_la_borne}) << mode;
    EXPECT_TRUE(f.reste(trop_longue) && f.reste(trop_couverte)) << mode;
  }
}

TEST(Tips, CyclesUseTheRelativeRuleThenTheLongerCoverageRule) {
  Fourche f;
  // Neighbours have mean 10: the relative rule takes tips up to b1 = 18 with mean <= 2 * 11; the
  // longer rule tips up to b2 = 50 with mean <= ec = 1.
  const EdgeId relative = f.pointe(18, 20.0);
  const EdgeId relative_a_la_borne = f.pointe(18, 22.0);
  const EdgeId trop_forte = f.pointe(18, 23.0);
  const EdgeId relative_trop_longue = f.pointe(19, 20.0);
  const EdgeId longue_faible = f.pointe(40, 1.0);
  const EdgeId longue_forte = f.pointe(40, 2.0);
  const EdgeId longue_a_la_borne = f.pointe(50, 1.0);
  const EdgeId au_dela = f.pointe(51, 0.0);
  const auto r = SimplificationPipeline::remove_tips_faithful(f.b.g, reglages(), false, std::nullopt);
  EXPECT_EQ(r, (std::vector<EdgeId>{relative, relative_a_la_borne, longue_faible, longue_a_la_borne}));
  EXPECT_TRUE(f.reste(trop_forte) && f.reste(relative_trop_longue) && f.reste(longue_forte) && f.reste(au_dela));
}

TEST(Tips, CoverageBoundFromTheSettingsOrTheEnvironment) {
  struct Cas {
    std::optional<double> ec;
    const char* env;
    bool retiree;  // a tip of mean 1.5
  };
  const Cas cas[] = {{std::nullopt, "abc", false},
                     {std::nullopt, nullptr, false},
                     {std::nullopt, "2", true},
                     // Read as a decimal number: a sign and an exponent are part of one, a blank
                     // around it or a hexadecimal form are not (the bound stays 1.0).
                     {std::nullopt, "+2e0", true},
                     {std::nullopt, " 2", false},
                     {std::nullopt, "2 ", false},
                     {std::nullopt, "0x2", false},
                     {std::nullopt, "inf", true},
                     {1.0, "2", false},
                     {1.5, nullptr, true}};
  for (const auto& c : cas) {
    Env e("GASM_EC_BOUND", c.env);
    Fourche f;
    const EdgeId t = f.pointe(10, 1.5);
    SimplificationPipeline::remove_tips_faithful(f.b.g, reglages(c.ec), true, std::nullopt);
    EXPECT_EQ(!f.reste(t), c.retiree) << (c.env ? c.env : "-");
  }
}

TEST(Tips, EqualLengthsComeOutByIdentifierDependingOnTheMode) {
  struct Cas {
    const char* mode;
    bool plus_grand_d_abord;
  };
  for (const Cas c : {Cas{"0", true}, {"1", false}}) {
    Env e("GASM_TIP_PERSISTANT", c.mode);
    gs::test::Banc b;
    const auto v = b.sommets(4);
    b.arete(v[0], v[1], 100, 1000);
    b.arete(v[1], v[2], 100, 1000);
    b.arete(v[2], v[3], 100, 1000);
    const EdgeId t1 = b.arete(v[1], b.sommet(), 10, 10);
    const EdgeId t2 = b.arete(v[2], b.sommet(), 10, 10);
    const Canoniques canon(b.c());
    const auto r = SimplificationPipeline::remove_tips_faithful(b.g, reglages(), true, std::nullopt);
    EXPECT_EQ(canon(r), c.plus_grand_d_abord ? (std::vector<EdgeId>{t2, t1}) : (std::vector<EdgeId>{t1, t2})) << c.mode;
    EXPECT_EQ(b.c().edge_count(), 2u) << c.mode;  // the path compressed into one edge pair
  }
}

TEST(Tips, HeapModeWithoutCascadeLeavesRelaysAndHiddenTips) {
  Env e("GASM_TIP_PERSISTANT", "0");
  for (const char* cascade : {"1", "0"}) {
    Env c("GASM_TIP_CASCADE", cascade);
    gs::test::Banc b;
    const auto v = b.sommets(4);
    // u -> v -> w with a tip at v: without the cascade v is left as a relay.
    b.arete(v[0], v[1], 100, 1000);
    b.arete(v[1], v[2], 100, 1000);
    const EdgeId t = b.arete(v[1], v[3], 10, 10);
    const Canoniques canon(b.c());
    const auto r = SimplificationPipeline::remove_tips_faithful(b.g, reglages(), true, std::nullopt);
    EXPECT_EQ(canon(r), std::vector<EdgeId>{t});
    const bool relais = b.c().contains_vertex(v[1]) && b.c().can_compress_vertex(v[1]);
    EXPECT_EQ(relais, std::string(cascade) == "0") << cascade;
  }
}

TEST(Tips, LongLivedQueueSeesEdgesAddedBetweenCalls) {
  Fourche f;
  auto file = SimplificationPipeline::file_pointes(f.b.g);
  ASSERT_TRUE(file);
  const SimplificationPipeline::FileEtRemplissage avec{&*file, true}, sans{&*file, false};
  EXPECT_TRUE(SimplificationPipeline::remove_tips_faithful(f.b.g, reglages(), false, avec).empty());
  const EdgeId t = f.pointe(10, 0.5);  // made outside the call, e.g. by bulge removal
  EXPECT_EQ(SimplificationPipeline::remove_tips_faithful(f.b.g, reglages(), false, sans), std::vector<EdgeId>{t});
  Env e("GASM_TIP_PERSISTANT", "0");
  EXPECT_FALSE(SimplificationPipeline::file_pointes(f.b.g));
}

TEST(Tips, ATipReadsCoverStaysWhenNoReadCoversItsNeighbours) {
  // A covered path into v, then from v the tip (a dead end, mean 1) and a way on to a covered
  // path out; every rule, initial or of the cycles, takes the tip on its own.
  struct Cas {
    std::uint32_t pointe, voie;          // raw coverage of the tip and of the way on (10 k-mers each)
    std::optional<std::uint32_t> autre;  // a second way on (100 k-mers), when there is one
    bool retiree;
  };
  const Cas cas[] = {
      {10, 0, std::nullopt, false},  // the way on holds the previous K's contigs alone
      {0, 0, std::nullopt, true},    // nor do reads cover the tip
      {10, 1, std::nullopt, true},   // a read covers the way on
      {10, 0, 100, true},            // reads cover one of the ways on
  };
  for (const char* mode : {"1", "0"}) {  // persistent queue, then heap
    Env env("GASM_TIP_PERSISTANT", mode);
    for (const bool init : {true, false})
      for (const Cas& c : cas) {
        gs::test::Banc b;
        const auto v = b.sommets(4);
        b.arete(v[0], v[1], 100, 1000);
        const EdgeId pointe = b.arete(v[1], b.sommet(), 10, c.pointe);
        b.arete(v[1], v[2], 10, c.voie);
        b.arete(v[2], v[3], 100, 1000);
        if (c.autre) b.arete(v[1], b.sommet(), 100, *c.autre);
        const std::string texte = b.c().edge_data(pointe).sequence.to_string_seq();
        SimplificationPipeline::remove_tips_faithful(b.g, reglages(), init, std::nullopt);
        // Read back by sequence: a merge after the removal may take the freed identifier.
        bool reste = false;
        for (EdgeId e : b.c().edges()) reste = reste || b.c().edge_data(e).sequence.to_string_seq() == texte;
        EXPECT_EQ(reste, !c.retiree) << mode << " init " << init << " tip " << c.pointe << " way " << c.voie
                                     << " other " << c.autre.has_value();
      }
  }
}

TEST(Tips, CopyEndsOfARepeatAreNotJoinedThroughThePreviousKsContig) {
  // Copies of a repeat at the ends of contigs of their own: a1 ends in the copy `fin_a`, and y1
  // begins where the copy that `w` ends also runs on. The previous K's contig ran from a's copy
  // into y1 (the way `pont`, no read on it). Clipping the two read-covered ends as tips left
  // `pont` the only way between a1 and y1, and compression made one edge of them; the ends
  // stay now, and the connection, with a way on either side, goes as an erroneous one.
  gs::test::Banc b;
  const auto v = b.sommets(6);
  const EdgeId a1 = b.arete(v[0], v[1], 200, 3000);
  const EdgeId fin_a = b.arete(v[1], b.sommet(), 12, 12);
  const EdgeId pont = b.arete(v[1], v[2], 20, 0);
  const EdgeId w = b.arete(v[3], v[2], 12, 12);
  const EdgeId y1 = b.arete(v[2], v[4], 200, 3000);
  const auto texte = [&](EdgeId e) { return b.c().edge_data(e).sequence.to_string_seq(); };
  const std::string a = texte(a1), y = texte(y1), a_et_fin = a + texte(fin_a).substr(gs::test::K),
                    w_et_y = texte(w) + y.substr(gs::test::K);
  EXPECT_TRUE(SimplificationPipeline::remove_tips_faithful(b.g, reglages(), false, std::nullopt).empty());
  EXPECT_EQ(SimplificationPipeline::remove_ec_ordonne(b.g, 50, 1.0, true, false), 1u);
  EXPECT_FALSE(b.c().contains_edge(pont));
  gs::CompressingProcessor::compress_all(b.g);
  bool fin = false, debut = false;
  for (EdgeId e : b.c().edges()) {
    const std::string s = b.c().edge_data(e).sequence.to_string_seq();
    EXPECT_FALSE(s.find(a.substr(0, 50)) != std::string::npos && s.find(y.substr(y.size() - 50)) != std::string::npos)
        << "a1 joined with y1";
    fin = fin || s == a_et_fin;
    debut = debut || s == w_et_y;
  }
  EXPECT_TRUE(fin) << "a1 ends with its own copy";
  EXPECT_TRUE(debut) << "y1 begins with the other copy's end";
}

TEST(Tips, TraceLinesUnderWalkDebug) {
  Env e("GASM_WALK_DEBUG", "0");  // presence is enough
  Fourche f;
  f.pointe(10, 1.0);
  testing::internal::CaptureStderr();
  SimplificationPipeline::remove_tips_faithful(f.b.g, reglages(), true, std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "    [tip] suppression len=10 cov=10\n");
}

namespace {
// The acceptance test written plainly: shape first, then each rule in turn, the neighbours read
// from copies of the vertices' lists.
bool acceptee_simple(const gs::Coeur& g, EdgeId e, const std::vector<SimplificationPipeline::RegleTip>& regles,
                     std::uint64_t borne) {
  const VertexId s = g.edge_start(e), t = g.edge_end(e);
  const auto degre = [&](VertexId v) { return g.incoming_edge_count(v) + g.outgoing_edge_count(v); };
  if (!(degre(s) == 1 || degre(t) == 1) || g.outgoing_edge_count(s) + g.incoming_edge_count(t) < 3) return false;
  const auto l = g.length_edge(e);
  if (l > borne) return false;
  const double c = SimplificationPipeline::avg_cov(g, e);
  // A covered tip whose neighbours (loops left out) no read covers stays.
  std::vector<EdgeId> autour = g.outgoing_edges(s);
  for (EdgeId x : g.incoming_edges(t)) autour.push_back(x);
  bool voisine = false, lue = false;
  for (EdgeId x : autour) {
    if (x == e || g.edge_start(x) == g.edge_end(x)) continue;
    voisine = true;
    lue = lue || g.edge_data(x).raw_coverage != 0;
  }
  if (g.edge_data(e).raw_coverage != 0 && voisine && !lue) return false;
  for (const auto& r : regles) {
    if (l > r.longueur_max) continue;
    if (r.couverture_max && !gs::inferieur_ou_egal(c, *r.couverture_max)) continue;
    if (!r.relative) return true;
    double m = 0.0;
    std::vector<EdgeId> voisines = g.outgoing_edges(s);
    for (EdgeId x : g.incoming_edges(t)) voisines.push_back(x);
    for (EdgeId x : voisines)
      if (x != e && g.edge_start(x) != g.edge_end(x)) m = std::max(m, SimplificationPipeline::avg_cov(g, x));
    if (c <= r.ratio * (m + 1.0)) return true;
  }
  return false;
}
}  // namespace

TEST(Tips, AcceptanceAgreesWithThePlainTestOnRandomGraphs) {
  // Dense random graphs on few vertices: loops, parallel edges, edges to a vertex's conjugate.
  std::size_t acceptees = 0, relatives = 0;
  for (std::uint64_t graine = 1; graine <= 40; ++graine) {
    gs::test::Banc b;
    b.alea.seed(graine);
    std::vector<VertexId> v;
    for (int i = 0; i < 6; ++i) {
      v.push_back(b.sommet());
      v.push_back(b.c().conjugate_vertex(v.back()));
    }
    const int n = 4 + static_cast<int>(b.alea() % 14);
    for (int i = 0; i < n; ++i) {
      const VertexId x = v[b.alea() % v.size()], y = b.alea() % 6 == 0 ? x : v[b.alea() % v.size()];
      const std::uint64_t l = 1 + b.alea() % 60;
      b.arete(x, y, l, static_cast<std::uint32_t>(l * (b.alea() % 30)));
    }
    for (const double ratio : {0.5, 2.0, 8.0})
      for (const double ec : {0.5, 3.0, 40.0}) {
        const std::vector<SimplificationPipeline::RegleTip> regles{{18, true, ratio, std::nullopt},
                                                                   {50, false, 0.0, ec}};
        for (EdgeId e : b.c().edges()) {
          const bool attendu = acceptee_simple(b.c(), e, regles, 50);
          EXPECT_EQ(SimplificationPipeline::pointe_acceptee(b.c(), e, regles, 50), attendu) << graine << " " << e.id;
          acceptees += attendu;
          relatives += attendu && !acceptee_simple(b.c(), e, {regles[1]}, 50);
        }
      }
  }
  EXPECT_GT(acceptees, 100u);
  EXPECT_GT(relatives, 20u);  // accepted by the neighbours' coverage alone
}
