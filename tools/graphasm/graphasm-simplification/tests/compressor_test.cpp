/*
 * Merges unbranched chains of edges on small hand-built graphs and checks the result by edge
 * count, length, coverage and, where the overlaps are chosen, sequence. Some tests run the
 * whole-graph pass, one under both values of an environment switch; others start a single merge
 * from a vertex they pick. Joining edges adds their lengths and coverages, while the K bases
 * shared at each joint are kept once. An edge and its conjugate count as two, so one merged chain
 * leaves an edge count of 2.
 */
#include "orvan/graphasm/simplification/compressor.hpp"

#include <gtest/gtest.h>

#include "banc.hpp"
#include "orvan/graphasm/simplification/prof.hpp"

namespace gs = orvan::graphasm::simplification;
using gs::CompressingProcessor;
using gs::EdgeId;
using gs::test::Env;

TEST(Compression, NothingToCompressIsOnePass) {
  for (const char* mode : {"0", "1"}) {
    Env e("GASM_COMPRESS_HISTORIQUE", mode);
    gs::test::Banc b;
    const auto v = b.sommets(3);
    b.arete(v[0], v[1], 4, 1);
    b.arete(v[0], v[2], 4, 1);
    const auto avant = gs::test::description(b.c());
    // The pass counter lives outside the graph, so it is cleared before each run; otherwise the
    // second mode would also count the first mode's pass.
    gs::prof::raz();
    EXPECT_EQ(CompressingProcessor::compress_all(b.g), 0u) << mode;
    EXPECT_EQ(gs::prof::N_COMPRESS_PASSES.load(), 1u) << mode;
    EXPECT_EQ(gs::test::description(b.c()), avant);
  }
}

TEST(Compression, LinearChainBecomesOneEdgeInBothModes) {
  std::vector<std::string> resultats;
  for (const char* mode : {"true", "1"}) {  // "true" is not the historical switch
    Env e("GASM_COMPRESS_HISTORIQUE", mode);
    gs::test::Banc b;
    const auto v = b.sommets(4);
    // Neighbours share their K end bases, CCGGT then GTTAC, so the merged text has 5 + 2 + 3 + 4 =
    // 14 bases.
    b.arete_seq(v[0], v[1], "AACCGGT", 1);  // K = 5: lengths 2, 3, 4
    b.arete_seq(v[1], v[2], "CCGGTTAC", 2);
    b.arete_seq(v[2], v[3], "GTTACGGGA", 3);
    gs::prof::raz();
    const auto n = CompressingProcessor::compress_all(b.g);
    // The same three edges count as two joins in one mode and as one chain in the other.
    EXPECT_EQ(n, std::string(mode) == "1" ? 2u : 1u) << mode;
    ASSERT_EQ(b.c().edge_count(), 2u);
    // Taken from v[0] to get the forward strand, since the sequence is compared below.
    const EdgeId f = b.c().outgoing_edges(v[0]).front();
    EXPECT_EQ(b.longueur(f), 9u);
    EXPECT_EQ(b.couverture(f), 6u);
    resultats.push_back(b.c().edge_data(f).sequence.to_string_seq());
    if (std::string(mode) == "1") {
      EXPECT_EQ(gs::prof::N_COMPRESS_PASSES.load(), 2u);
    }
  }
  EXPECT_EQ(resultats[0], resultats[1]);
  EXPECT_EQ(resultats[0], "AACCGGTTACGGGA");
}

TEST(Compression, ClosedCycleMergesEveryEdgeOnce) {
  gs::test::Banc b;
  const auto v = b.sommets(3);
  b.arete(v[0], v[1], 2, 2);
  b.arete(v[1], v[2], 3, 3);
  b.arete(v[2], v[0], 4, 4);
  EXPECT_EQ(CompressingProcessor::compress_all(b.g), 1u);
  ASSERT_EQ(b.c().edge_count(), 2u);
  const EdgeId f = b.c().edges().front();
  EXPECT_EQ(b.longueur(f), 9u);
  EXPECT_EQ(b.couverture(f), 9u);
  // With no branch to stop at, the merged edge closes on a single vertex.
  EXPECT_EQ(b.c().edge_start(f), b.c().edge_end(f));
}

TEST(Compression, ChainStopsBeforeAHairpinLoop) {
  gs::test::Banc b;
  const auto v = b.sommets(3);
  b.arete(v[0], v[1], 2, 2);
  b.arete(v[1], v[2], 3, 3);
  // Self-conjugate hairpin from v2 to its conjugate: its sequence is its own reverse complement.
  const EdgeId boucle = b.arete_seq(v[2], b.c().conjugate_vertex(v[2]), "ACGTACGT", 7);
  ASSERT_EQ(b.c().conjugate_edge(boucle), boucle);
  EXPECT_TRUE(CompressingProcessor::est_boucle(b.c(), boucle));
  const EdgeId chaine = CompressingProcessor::compresser_sans_verification(b.g, v[1]);
  EXPECT_EQ(b.longueur(chaine), 5u);
  EXPECT_TRUE(b.c().contains_edge(boucle));
  CompressingProcessor::compress_all(b.g);
  // The hairpin is never folded into the chain.
  bool trouvee = false;
  for (EdgeId e : b.c().edges()) {
    if (b.c().edge_data(e).sequence.to_string_seq() == "ACGTACGT") trouvee = true;
    // 8 would be the chain's 5 plus the hairpin's 3.
    EXPECT_NE(b.longueur(e), 8u);
  }
  EXPECT_TRUE(trouvee);
}

TEST(Compression, HairpinMetWalkingBackwardsOpensTheChain) {
  gs::test::Banc b;
  const auto v = b.sommets(4);
  const auto s = v[0], t = v[1];
  // The hairpin enters s from its conjugate; s then leads on to t, which branches.
  const EdgeId boucle = b.arete_seq(b.c().conjugate_vertex(s), s, "ACGTACGT", 7);
  ASSERT_EQ(b.c().conjugate_edge(boucle), boucle);
  const EdgeId e0 = b.arete_seq(s, t, "TACGTCCAGG", 5);
  b.arete(t, v[2], 4, 1);
  b.arete(t, v[3], 4, 1);
  const EdgeId f = CompressingProcessor::compresser_sans_verification(b.g, s);
  // The hairpin is the chain's first edge: merged with e0, and with e0's conjugate on the way
  // back, into one edge that reads the same on both strands.
  EXPECT_FALSE(b.c().contains_edge(boucle));
  EXPECT_FALSE(b.c().contains_edge(e0));
  EXPECT_EQ(b.c().edge_data(f).sequence.to_string_seq(), "CCTGGACGTACGTCCAGG");
  EXPECT_EQ(b.c().conjugate_edge(f), f);
  // 5 + 3 + 5: e0's conjugate, the hairpin, then e0. Both ends stop at the branching t, seen once
  // from each strand.
  EXPECT_EQ(b.longueur(f), 13u);
  EXPECT_EQ(b.c().edge_start(f), b.c().conjugate_vertex(t));
  EXPECT_EQ(b.c().edge_end(f), t);
}

