/*
 * Checks how weak connections and other unwanted edges are removed from small hand-built graphs by
 * the ordered pass, by the snapshot pass chosen through the environment, and by the general
 * conditional remover. A test builds edges through the bench, runs a static pass of the pipeline
 * on its graph, then compares the returned count or edge list, the edges left and the report
 * captured from stderr. The report is matched as literal text, so rewording a message in the
 * pipeline breaks tests here. Edges are built with a total coverage while the bounds apply to the
 * mean, total over length: 6 over 6 is mean 1, 1000 over 50 is mean 20.
 */
#include <gtest/gtest.h>

#include "banc.hpp"
#include "orvan/graphasm/simplification/simplification_pipeline.hpp"

namespace gs = orvan::graphasm::simplification;
using gs::EdgeId;
using gs::SimplificationPipeline;
using gs::VertexId;
using gs::test::Env;

namespace {
// Two well-covered chains a -> b -> c and d -> e -> f; connections from b to e have
// alternatives at both ends.
struct Pont {
  // Must stay declared before v, whose initializer already calls b.sommets.
  gs::test::Banc b;
  std::vector<VertexId> v = b.sommets(6);
  Pont() {
    b.arete(v[0], v[1], 50, 1000);
    b.arete(v[1], v[2], 50, 1000);
    b.arete(v[3], v[4], 50, 1000);
    b.arete(v[4], v[5], 50, 1000);
  }
  EdgeId connexion(std::uint64_t longueur, std::uint32_t couverture) {
    return b.arete(v[1], v[4], longueur, couverture);
  }
};
}  // namespace

TEST(ErroneousConnections, WeakConnectionGoesStrongOneStays) {
  Pont p;
  // Both connections fit the length bound of 15, so coverage alone separates them: mean 6/6 = 1
  // falls under the bound 2, mean 70/7 = 10 does not.
  const EdgeId faible = p.connexion(6, 6);
  const EdgeId forte = p.connexion(7, 70);
  // b also leads to c and e is also reached from d, which gives the connection an alternative at
  // both ends.
  EXPECT_TRUE(SimplificationPipeline::has_alternatives(p.b.c(), faible));
  testing::internal::CaptureStderr();
  EXPECT_EQ(SimplificationPipeline::remove_ec_ordonne(p.b.g, 15, 2.0, true, false), 1u);
  // With the last argument false the count is the whole report; the exact comparison also rejects
  // any extra diagnostic line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "    EC removed: 1\n");
  EXPECT_FALSE(p.b.c().contains_edge(faible));
  EXPECT_TRUE(p.b.c().contains_edge(forte));
}

TEST(ErroneousConnections, EqualMeansByCrossProductsGoBySmallerIdentifier) {
  Pont p;
  const auto journal = gs::test::suivre_suppressions(p.b.g);
  // 1 over 3 and 2 over 6 are the same mean, since 1 * 6 = 2 * 3, so the identifier has to decide
  // and the edge made first goes first.
  const EdgeId tiers = p.connexion(3, 1);
  const EdgeId deux_sixiemes = p.connexion(6, 2);
  const EdgeId vide = p.connexion(0, 9);  // length 0: mean 0, keyed with length 1
  testing::internal::CaptureStderr();
  EXPECT_EQ(SimplificationPipeline::remove_ec_ordonne(p.b.g, 15, 0.5, true, false), 3u);
  // The text is dropped, but the call is still needed: it ends the capture, and googletest allows
  // only one on stderr at a time.
  testing::internal::GetCapturedStderr();
  // Only the first three deletions are compared. b keeps a second way out until the last
  // connection goes, so the deletions made by merging the chains can only come after these.
  ASSERT_GE(journal->size(), 3u);
  // The empty edge's key (9 over 1) sorts last even though its mean is 0.
  EXPECT_EQ(std::vector<std::uint64_t>(journal->begin(), journal->begin() + 3),
            (std::vector<std::uint64_t>{tiers.id, deux_sixiemes.id, vide.id}));
}

TEST(ErroneousConnections, CompressedNeighboursAreRequeuedAndStopTheLoop) {
  Pont p;
  // Once this edge goes, b and e have one way in and one way out each. Each chain then merges into
  // one edge of length 100 and coverage 2000, which the length bound of 150 below still admits.
  p.connexion(6, 6);
  testing::internal::CaptureStderr();
  SimplificationPipeline::remove_ec_ordonne(p.b.g, 150, 2.0, false, true);
  const std::string err = testing::internal::GetCapturedStderr();
  // The two chains merged through b and e come back to the queue and end it: mean 20 > 2.
  EXPECT_NE(err.find("1 candidats initiaux, 2 aretes reinjectees apres fusion, 2 compressions d'extremite (2.00 "
                     "par suppression, reference 1,84), arret anticipe: true\n"),
            std::string::npos)
      << err;
  // The degrees are those from before the removal: b counts the connection among its 2 ways out, e
  // among its 2 ways in.
  EXPECT_NE(err.find("    [diag E035] sur 1 suppressions : depart liberable (indeg 1, outdeg 2) 1 | arrivee "
                     "liberable (outdeg 1, indeg 2) 1 || bloque : depart outdeg > 2 0, depart indeg != 1 0, "
                     "arrivee indeg > 2 0, arrivee outdeg != 1 0\n"),
            std::string::npos)
      << err;
  // Both strands are counted: the two merged edges and their conjugates make 4.
  EXPECT_EQ(p.b.c().edge_count(), 4u);
}

TEST(ErroneousConnections, DegreeCountersInTheirOrder) {
  gs::test::Banc b;
  const auto v = b.sommets(9);
  const auto s = v[0], t = v[1];
  b.arete(v[2], s, 50, 5000);  // s: one way in, two ways out
  b.arete(s, v[3], 50, 5000);
  b.arete(v[4], t, 50, 5000);  // t: three ways in, two ways out
  b.arete(v[5], t, 50, 5000);
  b.arete(t, v[6], 50, 5000);
  b.arete(t, v[7], 50, 5000);
  b.arete(s, t, 10, 10);
  testing::internal::CaptureStderr();
  EXPECT_EQ(SimplificationPipeline::remove_ec_ordonne(b.g, 15, 2.0, true, true), 1u);
  const std::string err = testing::internal::GetCapturedStderr();
  // One removal may count under several blocking reasons: t, with three ways in and two ways out,
  // raises both arrival counters, while s is still counted as a start that can be freed.
  EXPECT_NE(err.find("    [diag E035] sur 1 suppressions : depart liberable (indeg 1, outdeg 2) 1 | arrivee "
                     "liberable (outdeg 1, indeg 2) 0 || bloque : depart outdeg > 2 0, depart indeg != 1 0, "
                     "arrivee indeg > 2 1, arrivee outdeg != 1 1\n"),
            std::string::npos)
      << err;
}

TEST(ErroneousConnections, EmptyReportWithoutCandidates) {
  gs::test::Banc b;
  testing::internal::CaptureStderr();
  EXPECT_EQ(SimplificationPipeline::remove_ec_ordonne(b.g, 15, 2.0, true, false), 0u);
  // Without diagnostics an empty run prints nothing at all, not even a count of zero.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  SimplificationPipeline::remove_ec_ordonne(b.g, 15, 2.0, true, true);
  const std::string err = testing::internal::GetCapturedStderr();
  // The average per removal has to read 0.00 here, although there is no removal to divide by.
  EXPECT_NE(err.find("0 candidats initiaux, 0 aretes reinjectees apres fusion, 0 compressions d'extremite (0.00"),
            std::string::npos);
  EXPECT_NE(err.find("arret anticipe: false\n"), std::string::npos);
  EXPECT_NE(err.find("[diag E035] sur 0 suppressions"), std::string::npos);
}

TEST(ErroneousConnections, InitialCleaningOrderSwitch) {
  // Both passes take connections up to ec_lb + k = 15 letters long (12 lies past ec_lb alone, 15 on
  // the bound, 16 just past it) and of a mean coverage up to cb = 2 (30 over 15 on it, 31 past it).
  struct Cas {
    const char* ordre;
    // Tells which pass must have run: the ordered one signs its report [E035], the snapshot one
    // [E034] and [E032]. An order of nullptr is expected to behave like "1".
    bool e035;
    std::uint64_t longueur;
    std::uint32_t couverture;
    bool retiree;
  };
  const Cas cas[] = {{nullptr, true, 6, 6, true},   {nullptr, true, 12, 6, true},  {nullptr, true, 15, 6, true},
                     {nullptr, true, 16, 6, false}, {nullptr, true, 15, 30, true}, {nullptr, true, 15, 31, false},
                     {"1", true, 6, 6, true},       {"1", true, 15, 6, true},      {"1", true, 16, 6, false},
                     {"0", false, 6, 6, true},      {"0", false, 12, 6, true},     {"0", false, 15, 6, true},
                     {"0", false, 16, 6, false},    {"0", false, 15, 30, true},    {"0", false, 15, 31, false}};
  for (const Cas& c : cas) {
    Env e("GASM_INIT_EC_ORDER", c.ordre);
    Pont p;
    const EdgeId faible = p.connexion(c.longueur, c.couverture);
    gs::SimplificationParams params;
    params.k = gs::test::K;
    // The table is written for these two bounds. If a default moves, the test stops here instead
    // of failing case by case for no clear reason.
    ASSERT_EQ(params.ec_lb + params.k, 15u);
    ASSERT_EQ(params.cb, 2.0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SimplificationPipeline::remove_init_ec(p.b.g, params), c.retiree ? 1u : 0u)
        << (c.ordre ? c.ordre : "-") << " " << c.longueur << " " << c.couverture;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.b.c().contains_edge(faible), !c.retiree)
        << (c.ordre ? c.ordre : "-") << " " << c.longueur << " " << c.couverture;
    EXPECT_EQ(err.find("    EC removed: 1\n") != std::string::npos, c.retiree) << err;
    EXPECT_EQ(err.find("[E035]") != std::string::npos, c.e035) << err;
    // Taking the connection out leaves b and e as plain relays, hence two compressions; while it
    // stays, both still branch and nothing can merge.
    const std::string compressions = c.retiree ? "2" : "0";
    EXPECT_EQ(
        err.find("[E034] compressions a la volee: " + compressions + " (compression active)") != std::string::npos,
        !c.e035)
        << err;
    EXPECT_EQ(err.find("[E032] candidats sans alternative: 0 (filtre actif)") != std::string::npos, !c.e035) << err;
  }
}

TEST(ErroneousConnections, SnapshotPassSwitches) {
  // The two switches below are checked through messages of the snapshot pass, so that pass has to
  // be selected first.
  Env o("GASM_INIT_EC_ORDER", "0");
  Env a("GASM_INIT_EC_ALT", "0");
  Env c("GASM_INIT_EC_COMPRESS", "0");
  gs::test::Banc b;
  const auto v = b.sommets(3);
  b.arete(v[0], v[1], 50, 1000);
  const EdgeId bout = b.arete(v[1], v[2], 5, 5);  // no alternative: taken with the filter off
  gs::SimplificationParams params;
  params.k = gs::test::K;
  testing::internal::CaptureStderr();
  EXPECT_EQ(SimplificationPipeline::remove_init_ec(b.g, params), 1u);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(b.c().contains_edge(bout));
  EXPECT_NE(err.find("(compression DEBRAYEE)"), std::string::npos);
  // The edge without alternative is still counted when the filter is off, even though it is
  // removed.
  EXPECT_NE(err.find("candidats sans alternative: 1 (filtre DEBRAYE)"), std::string::npos);
}

TEST(ConditionalRemoval, ConditionsAndCompression) {
  for (const char* ordre : {"1", "0"}) {
    Env e("GASM_EDGE_REMOVER_ORDRE", ordre);
    gs::test::Banc b;
    const auto v = b.sommets(6);
    b.arete(v[0], v[1], 50, 1000);
    b.arete(v[1], v[2], 50, 1000);
    // Mean 20/20 = 1 lies exactly on the bound passed below, which is inclusive; the two other
    // edges have mean 20.
    const EdgeId faible = b.arete(v[1], v[3], 20, 20);
    const auto r = SimplificationPipeline::retirer_aretes(b.g, gs::CoverageUpperBound(1.0));
    EXPECT_EQ(r, std::vector<EdgeId>{faible});
    // Removal compresses the neighbours unless the snapshot order is asked for.
    const bool relais = b.c().contains_vertex(v[1]) && b.c().can_compress_vertex(v[1]);
    // With "1", v[1] has been merged away, and the test for its presence keeps the compression
    // query from being asked of a vertex that is gone. With "0" it remains, one way in and one way
    // out, ready to be merged.
    EXPECT_EQ(relais, std::string(ordre) == "0") << ordre;
  }
  gs::test::Banc b;
  const auto v = b.sommets(6);
  const EdgeId courte = b.arete(v[0], v[1], 10, 1000);
  const EdgeId longue = b.arete(v[2], v[3], 11, 1000);
  // Both strings equal their own reverse complement, so each edge is its own conjugate. Their 8
  // letters less k = 5 give length 3: coverage 3 is mean 1 and is taken, coverage 4 is mean 1.33
  // and stays.
  const EdgeId hairpin = b.arete_seq(v[4], b.c().conjugate_vertex(v[4]), "ACGTACGT", 3);
  const EdgeId hairpin_forte = b.arete_seq(v[5], b.c().conjugate_vertex(v[5]), "AATTAATT", 4);
  // Hairpins of length k + 100 (the bound) and k + 102 (the next length a hairpin can have: its
  // letters, the length plus k, are even).
  const auto palindrome = [](std::size_t moitie) {
    std::string s, c;
    // The indices start 0, 5, 2, 0, giving "ACGA"; the i / 3 term shifts the pattern so that it
    // does not simply repeat every 8 letters.
    for (std::size_t i = 0; i < moitie; ++i) s += "ACGGTCAT"[(i * 5 + i / 3) % 8];
    // Appending the reverse complement of the first half makes the whole string its own reverse
    // complement, whatever that half holds.
    for (auto it = s.rbegin(); it != s.rend(); ++it) c += *it == 'A' ? 'T' : *it == 'C' ? 'G' : *it == 'G' ? 'C' : 'A';
    return s + c;
  };
  const auto sommets = b.sommets(2);
  // Coverage 0 leaves length as the only thing separating these two: 110 letters less k = 5 give
  // 105, which is k + 100, and 112 give 107.
  const EdgeId a_la_borne = b.arete_seq(sommets[0], b.c().conjugate_vertex(sommets[0]), palindrome(55), 0);
  const EdgeId trop_longue = b.arete_seq(sommets[1], b.c().conjugate_vertex(sommets[1]), palindrome(56), 0);
  ASSERT_EQ(b.longueur(a_la_borne), gs::test::K + 100);
  ASSERT_EQ(b.longueur(trop_longue), gs::test::K + 102);
  ASSERT_EQ(b.c().conjugate_edge(a_la_borne), a_la_borne);
  ASSERT_EQ(b.c().conjugate_edge(trop_longue), trop_longue);
  EXPECT_EQ(SimplificationPipeline::retirer_aretes(b.g, gs::SelfConjugateCondition::new_k(gs::test::K)),
            (std::vector<EdgeId>{hairpin, a_la_borne}));
  EXPECT_TRUE(b.c().contains_edge(hairpin_forte));
  EXPECT_TRUE(b.c().contains_edge(trop_longue));
  // A lone hairpin touches nothing else either.
  EXPECT_EQ(SimplificationPipeline::retirer_aretes(b.g, gs::IsolatedEdgeBounded(10)),
            (std::vector<EdgeId>{courte, hairpin_forte}));
  // Length 11 is just past the bound of 10 that took courte, whose length is exactly 10.
  EXPECT_TRUE(b.c().contains_edge(longue));
}
