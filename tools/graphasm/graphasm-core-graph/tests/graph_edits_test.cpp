#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "invariants.hpp"
#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "outils.hpp"

namespace cg = orvan::graphasm::core_graph;
using cg::EdgeId;
using cg::VertexId;
using Graphe = cg::ObservableGraph<cg::TM>;
using orvan::graphasm::core_types::Sequence;

namespace {
using cg::test::donnees;
using cg::test::K;
std::string texte(const Graphe& g, EdgeId e) { return g.core().edge_data(e).sequence.to_string_seq(); }

struct Banc {
  cg::test::Journal j = cg::test::journal();
  Graphe g{cg::TM{K}};
  Banc() { g.add_action_handler(std::make_unique<cg::test::Enregistreur>("", j)); }
};
}  // namespace

TEST(GraphEdits, MergeOfAChainAnnouncesInOrder) {
  Banc b;
  auto& g = b.g;
  const VertexId u = g.add_vertex(0), m = g.add_vertex(0), w = g.add_vertex(0);  // 3,5,7
  const EdgeId e1 = g.add_edge(u, m, donnees("AACCG", 4));                       // 3/4
  const EdgeId e2 = g.add_edge(m, w, donnees("CCGTTA", 6));                      // 5/6
  b.j->clear();
  const EdgeId n = g.merge_path({e1, e2});
  EXPECT_EQ(n.id, 7u);
  EXPECT_EQ(texte(g, n), "AACCGTTA");
  EXPECT_EQ(g.core().length_edge(n), 5u);
  EXPECT_EQ(g.core().edge_data(n).raw_coverage, 10u);
  EXPECT_EQ(*b.j, (std::vector<std::string>{"merge 3 5>7", "merge 6 4>8", "-e3", "-e4", "-e5", "-e6", "-v5", "-v6",
                                            "+e7", "+e8"}));
  EXPECT_FALSE(g.core().contains_vertex(m));
  EXPECT_EQ(cg::test::premiere_faute(g.core()), "");
}

TEST(GraphEdits, MergeOfOneEdgeGivesANewIdentifier) {
  Banc b;
  auto& g = b.g;
  const VertexId u = g.add_vertex(0), w = g.add_vertex(0);
  const EdgeId e = g.add_edge(u, w, donnees("AACCG", 4));
  const EdgeId n = g.merge_path({e});
  EXPECT_NE(n, e);
  EXPECT_EQ(texte(g, n), "AACCG");
  EXPECT_EQ(g.core().edge_data(n).raw_coverage, 4u);
  EXPECT_EQ(g.core().vertex_count(), 4u);
  EXPECT_EQ(g.core().edge_count(), 2u);
}

TEST(GraphEdits, MergeThroughASelfConjugateEdgeCoversBothStrands) {
  for (bool s_en_tete : {false, true}) {
    Banc b;
    auto& g = b.g;
    const VertexId x = g.add_vertex(0), u = g.add_vertex(0);
    const EdgeId a = g.add_edge(x, u, donnees("GGAAC"));                              // ends with AAC
    const EdgeId s = g.add_edge(u, g.core().conjugate_vertex(u), donnees("AACGTT"));  // palindrome
    ASSERT_EQ(g.core().conjugate_edge(s), s);
    const std::vector<EdgeId> chemin =
        s_en_tete ? std::vector<EdgeId>{s, g.core().conjugate_edge(a)} : std::vector<EdgeId>{a, s};
    const auto corrige = g.correct_merge_path(chemin);
    EXPECT_EQ(corrige, (std::vector<EdgeId>{a, s, g.core().conjugate_edge(a)}));
    b.j->clear();
    const EdgeId n = g.merge_path(chemin);
    EXPECT_EQ(g.core().conjugate_edge(n), n);
    EXPECT_EQ(texte(g, n), "GGAACGTTCC");
    // a alone among a and its conjugate, u alone among u and its conjugate.
    EXPECT_EQ(*b.j, (std::vector<std::string>{"merge 3 5 4>6", "-e3", "-e4", "-e5", "-v5", "-v6", "+e6"}));
    EXPECT_EQ(cg::test::premiere_faute(g.core()), "");
  }
}

TEST(GraphEdits, SplitOrdinaryAndSelfConjugateEdges) {
  {
    Banc b;
    auto& g = b.g;
    const VertexId u = g.add_vertex(0), w = g.add_vertex(0);
    const EdgeId e = g.add_edge(u, w, donnees("AACCGTTAG"));  // 6 (K+1)-mers
    b.j->clear();
    const auto [e1, e2] = g.split_edge(e, 2);
    EXPECT_EQ(texte(g, e1), "AACCG");
    EXPECT_EQ(texte(g, e2), "CCGTTAG");
    EXPECT_EQ(g.core().length_edge(e1), 2u);
    EXPECT_EQ(g.core().length_edge(e2), 4u);
    // The split point is the one new vertex between the two parts (vertices carry no data).
    EXPECT_EQ(g.core().edge_end(e1), g.core().edge_start(e2));
    EXPECT_EQ(g.core().edge_end(e1), VertexId{7});
    EXPECT_EQ(*b.j, (std::vector<std::string>{"split 3 5 7", "split 4 8 6", "-e3", "-e4", "+v7", "+v8", "+e5", "+e6",
                                              "+e7", "+e8"}));
    EXPECT_EQ(cg::test::premiere_faute(g.core()), "");
  }
  {
    Banc b;
    auto& g = b.g;
    const VertexId u = g.add_vertex(0);
    const EdgeId s = g.add_edge(u, g.core().conjugate_vertex(u), donnees("GGAACGTTCC"));  // 7 (K+1)-mers
    ASSERT_EQ(g.core().conjugate_edge(s), s);
    const auto [e1, e2] = g.split_edge(s, 2);
    EXPECT_EQ(g.core().length_edge(e1), 2u);
    EXPECT_EQ(g.core().length_edge(e2), 3u);
    EXPECT_EQ(texte(g, e2), "AACGTT");
    EXPECT_EQ(g.core().conjugate_edge(e2), e2);
    EXPECT_EQ(g.core().edge_end(e2), g.core().conjugate_vertex(g.core().edge_start(e2)));
    EXPECT_EQ(cg::test::premiere_faute(g.core()), "");
  }
}

TEST(GraphEdits, GlueRemovesIsolatedStartOnly) {
  Banc b;
  auto& g = b.g;
  const VertexId u = g.add_vertex(0), w = g.add_vertex(0), z = g.add_vertex(0);  // 3,5,7
  const EdgeId p1 = g.add_edge(u, w, donnees("AACCG", 3));                       // 3/4
  const EdgeId p2 = g.add_edge(u, w, donnees("AAGCG", 5));                       // 5/6
  b.j->clear();
  const EdgeId n = g.glue_edges(p1, p2);  // parallel: no vertex goes
  EXPECT_EQ(texte(g, n), "AAGCG");
  EXPECT_EQ(g.core().edge_data(n).raw_coverage, 5u);
  EXPECT_EQ(*b.j, (std::vector<std::string>{"glue 7 3 5", "glue 8 4 6", "-e3", "-e4", "-e5", "-e6", "+e7", "+e8"}));
  EXPECT_EQ(g.core().vertex_count(), 6u);
  const EdgeId q = g.add_edge(z, w, donnees("TTGCG"));  // z has no other edge
  g.glue_edges(q, n);
  EXPECT_FALSE(g.core().contains_vertex(z));
  EXPECT_EQ(g.core().vertex_count(), 4u);
  EXPECT_EQ(cg::test::premiere_faute(g.core()), "");
}

namespace {
// A graph to build and the edge of it to delete.
struct CasSuppression {
  const char* nom;
  EdgeId (*construire)(Graphe&);
};

// s -> t between two vertices that each keep one way in and one way out once it goes.
EdgeId deux_bouts_compressibles(Graphe& g) {
  const VertexId a = g.add_vertex(0), s = g.add_vertex(0), c = g.add_vertex(0);
  const VertexId d = g.add_vertex(0), t = g.add_vertex(0), f = g.add_vertex(0);
  g.add_edge(a, s, donnees("AAACC"));
  g.add_edge(s, c, donnees("ACCGA"));
  g.add_edge(d, t, donnees("GGTTC"));
  g.add_edge(t, f, donnees("TTCAG"));
  return g.add_edge(s, t, donnees("ACCTTC"));
}
}  // namespace

// The form without the list must edit the graph and tell the handlers exactly as the one that
// collects the new edges: the same events in the same order, the same graph after.
TEST(GraphEdits, DeleteAndCompressWithoutTheListEditsAlike) {
  const CasSuppression cas[] = {
      {"both ends compress", deux_bouts_compressibles},
      {"isolated edge",
       [](Graphe& g) {
         const VertexId a = g.add_vertex(0), b = g.add_vertex(0);
         return g.add_edge(a, b, donnees("AACCG"));
       }},
      {"loop on one vertex",
       [](Graphe& g) {
         const VertexId a = g.add_vertex(0), s = g.add_vertex(0), c = g.add_vertex(0);
         g.add_edge(a, s, donnees("AAACC"));
         g.add_edge(s, c, donnees("ACCGA"));
         return g.add_edge(s, s, donnees("ACCTACC"));
       }},
      {"edge to the start's conjugate",
       [](Graphe& g) {
         const VertexId a = g.add_vertex(0), s = g.add_vertex(0), c = g.add_vertex(0);
         g.add_edge(a, s, donnees("AAACC"));
         g.add_edge(s, c, donnees("ACCGA"));
         return g.add_edge(s, g.core().conjugate_vertex(s), donnees("ACCAGGT"));
       }},
  };
  for (const CasSuppression& c : cas) {
    Banc avec, sans;
    const EdgeId e1 = c.construire(avec.g), e2 = c.construire(sans.g);
    ASSERT_EQ(e1, e2) << c.nom;
    avec.j->clear();
    sans.j->clear();
    const auto nouvelles = avec.g.delete_edge_and_compress_collect(e1);
    sans.g.delete_edge_and_compress(e2);
    EXPECT_EQ(*avec.j, *sans.j) << c.nom;
    EXPECT_EQ(avec.g.core().edges(), sans.g.core().edges()) << c.nom;
    EXPECT_EQ(avec.g.core().vertices(), sans.g.core().vertices()) << c.nom;
    for (EdgeId n : nouvelles) EXPECT_EQ(texte(avec.g, n), texte(sans.g, n)) << c.nom;
    EXPECT_EQ(cg::test::premiere_faute(sans.g.core()), "") << c.nom;
  }
}

// The deletion's compression reads each record once; the separate public steps (delete, then
// each end tested and compressed) must give the same events, identifiers and graph, also where
// a way out is its own conjugate (the general merge) or an end is not compressible.
TEST(GraphEdits, DeleteAndCompressDoesWhatTheSeparateStepsDo) {
  const CasSuppression cas[] = {
      {"both ends compress", deux_bouts_compressibles},
      {"the way out its own conjugate",
       [](Graphe& g) {
         const VertexId a = g.add_vertex(0), s = g.add_vertex(0), t = g.add_vertex(0);
         g.add_edge(a, s, donnees("GGAAC"));
         g.add_edge(s, g.core().conjugate_vertex(s), donnees("AACGTT"));
         return g.add_edge(s, t, donnees("AACTG"));
       }},
      {"a loop through the end",
       [](Graphe& g) {
         const VertexId a = g.add_vertex(0), s = g.add_vertex(0);
         g.add_edge(s, s, donnees("ACCTACC"));
         return g.add_edge(a, s, donnees("GGACC"));
       }},
      {"the ways in and out conjugates of each other",
       [](Graphe& g) {
         const VertexId a = g.add_vertex(0), s = g.add_vertex(0);
         const VertexId cs = g.core().conjugate_vertex(s);
         g.add_edge(cs, s, donnees("GGTACC"));
         g.add_edge(s, cs, donnees("GGTAGC"));
         return g.add_edge(a, s, donnees("TTGG"));
       }},
  };
  for (const CasSuppression& c : cas) {
    Banc lu, etapes;
    const EdgeId e1 = c.construire(lu.g), e2 = c.construire(etapes.g);
    ASSERT_EQ(e1, e2) << c.nom;
    lu.j->clear();
    etapes.j->clear();
    lu.g.delete_edge_and_compress(e1);
    auto& g = etapes.g;
    const VertexId t = g.core().edge_end(e2), s = g.core().edge_start(e2);
    g.delete_edge(e2);
    const bool un_seul = s == t || s == g.core().conjugate_vertex(t);
    for (const VertexId v : un_seul ? std::vector<VertexId>{s} : std::vector<VertexId>{t, s}) {
      if (!g.core().contains_vertex(v)) continue;
      const auto sortantes = g.core().outgoing_edge_count(v), entrantes = g.core().incoming_edge_count(v);
      if (sortantes == 0 && entrantes == 0) {
        g.delete_vertex(v);
      } else if (sortantes == 1 && entrantes == 1 && g.can_compress_vertex(v)) {
        g.unsafe_compress_vertex(v);
      }
    }
    EXPECT_EQ(*lu.j, *etapes.j) << c.nom;
    EXPECT_EQ(lu.g.core().edges(), etapes.g.core().edges()) << c.nom;
    EXPECT_EQ(lu.g.core().vertices(), etapes.g.core().vertices()) << c.nom;
    for (EdgeId n : lu.g.core().edges()) EXPECT_EQ(texte(lu.g, n), texte(etapes.g, n)) << c.nom;
    EXPECT_EQ(cg::test::premiere_faute(lu.g.core()), "") << c.nom;
  }
}

TEST(GraphEdits, DeleteAndCompressBothEnds) {
  Banc b;
  auto& g = b.g;
  // Removing the cross edge s -> t leaves both s and t with one edge in and one out.
  const EdgeId pont = deux_bouts_compressibles(g);
  const VertexId s = g.core().edge_start(pont), t = g.core().edge_end(pont);
  const auto nouvelles = g.delete_edge_and_compress_collect(pont);
  ASSERT_EQ(nouvelles.size(), 2u);
  // d -> t -> f merged into one edge: its ends are d and f.
  const VertexId d = g.core().edge_start(nouvelles[0]), f = g.core().edge_end(nouvelles[0]);
  EXPECT_EQ(texte(g, nouvelles[0]), "GGTTCAG");  // through the end vertex first
  EXPECT_EQ(texte(g, nouvelles[1]), "AAACCGA");
  EXPECT_FALSE(g.core().contains_vertex(s));
  EXPECT_FALSE(g.core().contains_vertex(t));
  EXPECT_EQ(cg::test::premiere_faute(g.core()), "");
  // Removing an isolated edge removes its vertices too.
  g.delete_edge_and_compress(nouvelles[0]);
  EXPECT_FALSE(g.core().contains_vertex(d));
  EXPECT_FALSE(g.core().contains_vertex(f));
  EXPECT_EQ(g.core().edge_count(), 2u);
}

// GASM_TRACE_EDGE_REMOVER is read once per process, so each value is tried in a fresh one: set to
// any value, "0" and empty included, every deletion with compression is traced.
TEST(GraphEditsDeath, DeletionTraceWheneverTheSwitchIsSet) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* valeur : {static_cast<const char*>(nullptr), "0", "", "false"}) {
    auto essai = [&] {
      if (valeur) {
        ::setenv("GASM_TRACE_EDGE_REMOVER", valeur, 1);
      } else {
        ::unsetenv("GASM_TRACE_EDGE_REMOVER");
      }
      Graphe g{cg::TM{K}};
      const VertexId u = g.add_vertex(0), w = g.add_vertex(0), x = g.add_vertex(0);
      const EdgeId e = g.add_edge(u, w, donnees("AACCGT"));  // 3, length 3
      const EdgeId f = g.add_edge(w, x, donnees("CCGTT"));   // 5, length 2
      g.delete_edge_and_compress_collect(e);
      // Read once: a change afterwards is not seen.
      ::setenv("GASM_TRACE_EDGE_REMOVER", "1", 1);
      g.delete_edge_and_compress_collect(f);
      std::fputs("fin\n", stderr);
      std::exit(0);
    };
    if (valeur) {
      EXPECT_EXIT(essai(), ::testing::ExitedWithCode(0), "^Deletion of edge 3 \\(3\\)\nDeletion of edge 5 \\(2\\)\nfin\n$")
          << "[" << valeur << "]";
    } else {
      EXPECT_EXIT(essai(), ::testing::ExitedWithCode(0), "^fin\n$");
    }
  }
}

