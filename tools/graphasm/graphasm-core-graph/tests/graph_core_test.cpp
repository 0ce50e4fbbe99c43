#include "orvan/graphasm/core_graph/graph_core.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "invariants.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "outils.hpp"

namespace cg = orvan::graphasm::core_graph;
using cg::EdgeId;
using cg::VertexId;
using Graphe = cg::GraphCore<cg::TM>;
using orvan::graphasm::core_types::Sequence;

namespace {
using cg::test::donnees;
using cg::test::K;
std::string texte(const Graphe& g, EdgeId e) { return g.edge_data(e).sequence.to_string_seq(); }
}  // namespace

TEST(GraphCore, PairsAreLinkedAndDerivedThroughConjugates) {
  Graphe g{cg::TM{K}};
  const VertexId a = g.hidden_add_vertex(0);
  const VertexId b = g.hidden_add_vertex(0);
  EXPECT_EQ(a.id, 3u);
  EXPECT_EQ(g.conjugate_vertex(a).id, 4u);
  EXPECT_EQ(b.id, 5u);
  const EdgeId e = g.hidden_add_edge_pair(a, b, donnees("AACCG", 7));
  const EdgeId c = g.conjugate_edge(e);
  EXPECT_EQ(g.edge_count(), 2u);
  EXPECT_EQ(g.edge_start(e), a);
  EXPECT_EQ(g.edge_end(e), b);
  EXPECT_EQ(g.edge_start(c), g.conjugate_vertex(b));
  EXPECT_EQ(g.edge_end(c), g.conjugate_vertex(a));
  EXPECT_EQ(texte(g, c), "CGGTT");
  EXPECT_EQ(g.edge_data(c).raw_coverage, 7u);
  EXPECT_EQ(g.length_edge(c), 2u);
  EXPECT_EQ(g.incoming_edges(b), std::vector<EdgeId>{e});
  EXPECT_TRUE(g.incoming_edges(a).empty());
  EXPECT_TRUE(g.is_dead_start(a));
  EXPECT_TRUE(g.is_dead_end(b));
  EXPECT_EQ(cg::test::premiere_faute(g), "");
}

TEST(GraphCore, SelfConjugateEdgeIsStoredOnceButEmptyOneIsNot) {
  Graphe g{cg::TM{K}};
  const VertexId v = g.hidden_add_vertex(0);
  const EdgeId pal = g.hidden_add_edge_pair(v, g.conjugate_vertex(v), donnees("ACGT"));
  EXPECT_EQ(g.conjugate_edge(pal), pal);
  EXPECT_EQ(g.edge_count(), 1u);
  const EdgeId vide = g.hidden_add_edge_pair(v, g.conjugate_vertex(v), cg::TE{});
  EXPECT_NE(g.conjugate_edge(vide), vide);
  EXPECT_EQ(g.edge_count(), 3u);
  // A palindrome between unrelated vertices is an ordinary pair.
  const VertexId w = g.hidden_add_vertex(0);
  const EdgeId p2 = g.hidden_add_edge_pair(v, w, donnees("ACGT"));
  EXPECT_NE(g.conjugate_edge(p2), p2);
  EXPECT_EQ(cg::test::premiere_faute(g), "");
  g.hidden_delete_edge(pal);
  EXPECT_EQ(g.edge_count(), 4u);
  g.hidden_delete_edge(EdgeId{99});  // absent: nothing
  EXPECT_EQ(cg::test::premiere_faute(g), "");
}

TEST(GraphCore, IncomingEdgesFollowTheConjugateVertexList) {
  Graphe g{cg::TM{K}};
  const VertexId a = g.hidden_add_vertex(0);
  const VertexId b = g.hidden_add_vertex(0);
  const VertexId c = g.hidden_add_vertex(0);
  const EdgeId e1 = g.hidden_add_edge_pair(a, c, donnees("AAAC"));
  const EdgeId e2 = g.hidden_add_edge_pair(b, c, donnees("GGAC"));
  const auto in = g.incoming_edges(c);
  ASSERT_EQ(in.size(), 2u);
  const auto out_cc = g.outgoing_edges(g.conjugate_vertex(c));
  EXPECT_EQ(in[0], g.conjugate_edge(out_cc[0]));
  EXPECT_EQ(in[1], g.conjugate_edge(out_cc[1]));
  EXPECT_EQ((std::set<EdgeId>{in.begin(), in.end()}), (std::set<EdgeId>{e1, e2}));
  EXPECT_EQ(g.incoming_edge_count(c), 2u);
  EXPECT_FALSE(g.has_alternatives(e1));
}

TEST(GraphCore, CanCompressVertexCases) {
  Graphe g{cg::TM{K}};
  // a -> m -> b: compressible.
  const VertexId a = g.hidden_add_vertex(0);
  const VertexId m = g.hidden_add_vertex(0);
  const VertexId b = g.hidden_add_vertex(0);
  g.hidden_add_edge_pair(a, m, donnees("AAAAC"));
  g.hidden_add_edge_pair(m, b, donnees("AACGG"));
  EXPECT_TRUE(g.can_compress_vertex(m));
  EXPECT_FALSE(g.can_compress_vertex(a));
  // A loop on l: its single outgoing edge is also its single incoming one.
  const VertexId l = g.hidden_add_vertex(0);
  g.hidden_add_edge_pair(l, l, donnees("ACCAC"));
  EXPECT_FALSE(g.can_compress_vertex(l));
  // Palindromes h -> conj(h) and conj(h) -> h: the one edge out of h ends at its conjugate,
  // the one edge into h starts there.
  const VertexId h = g.hidden_add_vertex(0);
  g.hidden_add_edge_pair(h, g.conjugate_vertex(h), donnees("ACGT"));
  g.hidden_add_edge_pair(g.conjugate_vertex(h), h, donnees("AATT"));
  EXPECT_EQ(g.outgoing_edge_count(h), 1u);
  EXPECT_EQ(g.incoming_edge_count(h), 1u);
  EXPECT_FALSE(g.can_compress_vertex(h));
  EXPECT_EQ(cg::test::premiere_faute(g), "");
}

TEST(GraphCore, OutgoingListStaysSortedAndUnique) {
  cg::PairedVertex<std::uint64_t> v;
  for (std::uint64_t id : {9u, 5u, 9u}) v.add_outgoing_edge(EdgeId{id});
  EXPECT_TRUE(v.outgoing_edges.en_ligne());
  v.add_outgoing_edge(EdgeId{7});
  EXPECT_FALSE(v.outgoing_edges.en_ligne());
  v.add_outgoing_edge(EdgeId{6});
  const auto s = v.outgoing_edges.as_slice();
  EXPECT_EQ((std::vector<EdgeId>{s.begin(), s.end()}), (std::vector<EdgeId>{{5}, {6}, {7}, {9}}));
  v.remove_outgoing_edge(EdgeId{8});
  v.remove_outgoing_edge(EdgeId{6});
  EXPECT_FALSE(v.outgoing_edges.en_ligne());
  // Down to two entries, whichever goes: back inside, in order.
  v.remove_outgoing_edge(EdgeId{7});
  EXPECT_TRUE(v.outgoing_edges.en_ligne());
  const auto r = v.outgoing_edges.as_slice();
  EXPECT_EQ((std::vector<EdgeId>{r.begin(), r.end()}), (std::vector<EdgeId>{{5}, {9}}));
  v.remove_outgoing_edge(EdgeId{5});
  EXPECT_EQ(v.outgoing_edges.len(), 1u);
  EXPECT_EQ(v.outgoing_edges.as_slice()[0], EdgeId{9});
}

// Inline and heap forms against a plain vector through random insertions and removals, with
// copies and moves of either form along the way (the list manages its own heap block).
TEST(GraphCore, ShortListMatchesAVectorThroughEditsCopiesAndMoves) {
  std::mt19937_64 alea(11);
  for (int essai = 0; essai < 200; ++essai) {
    cg::SmallPODVector<EdgeId> l;
    std::vector<EdgeId> ref;
    std::uint32_t mot = 0;  // the owner's word, carried by copies and moves, untouched by edits
    for (int pas = 0; pas < 40; ++pas) {
      if (alea() % 5 == 0) {
        mot = static_cast<std::uint32_t>(alea()) & cg::SmallPODVector<EdgeId>::MOT_MAX;
        l.poser_mot(mot);
      }
      if (!ref.empty() && alea() % 3 == 0) {
        const std::size_t i = alea() % ref.size();
        l.remove(i);
        ref.erase(ref.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        const std::size_t i = alea() % (ref.size() + 1);
        const EdgeId e{alea() % 1000};
        l.insert(i, e);
        ref.insert(ref.begin() + static_cast<std::ptrdiff_t>(i), e);
      }
      switch (alea() % 4) {
        case 0: {
          cg::SmallPODVector<EdgeId> copie(l);
          l = std::move(copie);
          break;
        }
        case 1: {
          cg::SmallPODVector<EdgeId> autre;
          autre.insert(0, EdgeId{7});
          autre.poser_mot(99);
          autre = l;
          cg::SmallPODVector<EdgeId> deplacee(std::move(autre));
          l = deplacee;
          break;
        }
        default:
          break;
      }
      const auto s = l.as_slice();
      ASSERT_EQ((std::vector<EdgeId>{s.begin(), s.end()}), ref) << essai << " " << pas;
      ASSERT_EQ(l.mot(), mot) << essai << " " << pas;
      ASSERT_EQ(l.en_ligne(), ref.size() <= 2) << essai << " " << pas;  // a block only for a third entry
    }
  }
}

// The sorted edits (a vertex's list) against an ordered set and against the search followed by the
// positional insert and remove, through every inline and heap length; identifiers from a small range,
// so that entries already present and absent ones come often.
TEST(GraphCore, SortedListEditsMatchASetAndThePositionalEdits) {
  std::mt19937_64 alea(17);
  for (int essai = 0; essai < 300; ++essai) {
    cg::SmallPODVector<EdgeId> l, positionnelle;
    std::set<EdgeId> ref;
    const std::uint32_t mot = static_cast<std::uint32_t>(alea()) & cg::SmallPODVector<EdgeId>::MOT_MAX;
    l.poser_mot(mot);
    positionnelle.poser_mot(mot);
    const std::uint64_t etendue = 2 + alea() % 8;
    for (int pas = 0; pas < 40; ++pas) {
      const EdgeId e{alea() % etendue};
      const auto s = positionnelle.as_slice();
      const auto it = std::lower_bound(s.begin(), s.end(), e);
      const std::size_t i = static_cast<std::size_t>(it - s.begin());
      const bool present = it != s.end() && *it == e;
      if (alea() % 2 == 0) {
        l.inserer_trie(e);
        ref.insert(e);
        if (!present) positionnelle.insert(i, e);
      } else {
        l.retirer_trie(e);
        ref.erase(e);
        if (present) positionnelle.remove(i);
      }
      const auto a = l.as_slice(), b = positionnelle.as_slice();
      ASSERT_EQ((std::vector<EdgeId>{a.begin(), a.end()}), (std::vector<EdgeId>{ref.begin(), ref.end()}))
          << essai << " " << pas;
      ASSERT_EQ((std::vector<EdgeId>{b.begin(), b.end()}), (std::vector<EdgeId>{ref.begin(), ref.end()}));
      ASSERT_EQ(l.en_ligne(), positionnelle.en_ligne()) << essai << " " << pas;
      ASSERT_EQ(l.mot(), mot) << essai << " " << pas;
    }
  }
}

// The records keep identifiers in 32 bits and the vertex's conjugate in its list's spare word;
// a vertex carries no data, an edge no length of its own (its sequence's).
static_assert(sizeof(cg::GraphCore<cg::TM>::Edge) == 32);
static_assert(sizeof(cg::GraphCore<cg::TM>::Vertex) == 12);

TEST(GraphCore, VertexConjugateSurvivesItsListMovingToTheHeap) {
  Graphe g{cg::TM{K}};
  const VertexId a = g.hidden_add_vertex(0);
  std::vector<VertexId> fins;
  for (int i = 0; i < 9; ++i) {
    fins.push_back(g.hidden_add_vertex(0));
    g.hidden_add_edge_pair(a, fins.back(), donnees(i % 2 ? "AACCG" : "AAGCG"));
  }
  EXPECT_FALSE(g.vertex(a).outgoing_edges.en_ligne());
  EXPECT_EQ(g.conjugate_vertex(g.conjugate_vertex(a)), a);
  for (const VertexId f : fins) EXPECT_EQ(g.incoming_edge_count(f), 1u);
  EXPECT_EQ(cg::test::premiere_faute(g), "");
}

TEST(GraphCoreDeath, IdentifiersBeyond32BitsStop) {
  Graphe g{cg::TM{K}};
  EXPECT_DEATH(g.hidden_add_vertex_with_id(VertexId{3}, VertexId{std::uint64_t{1} << 32}, 0), "beyond 32 bits");
  // The outgoing lists keep identifiers in 32 bits too: one that does not fit stops instead of
  // being cut, inline or on the heap.
  cg::SmallPODVector<EdgeId> l;
  EXPECT_DEATH(l.insert(0, EdgeId{std::uint64_t{1} << 32}), "beyond 32 bits");
  for (std::uint64_t i = 0; i < 4; ++i) l.insert(i, EdgeId{UINT32_MAX - 3 + i});
  EXPECT_DEATH(l.insert(4, EdgeId{std::uint64_t{UINT32_MAX} + 1}), "beyond 32 bits");
  // A vertex's conjugate shares its word with the list's length: 30 bits, and one past them
  // stops rather than being cut.
  l.poser_mot(cg::SmallPODVector<EdgeId>::MOT_MAX);
  EXPECT_EQ(l.mot(), cg::SmallPODVector<EdgeId>::MOT_MAX);
  EXPECT_EQ(l.len(), 4u);
  EXPECT_DEATH(l.poser_mot(cg::SmallPODVector<EdgeId>::MOT_MAX + 1), "beyond 30 bits");
}

// The largest identifier that fits comes back whole from either form, and a view reads as the list.
TEST(GraphCore, ShortListKeepsThe32BitRangeWhole) {
  cg::SmallPODVector<EdgeId> l;
  const std::vector<EdgeId> ref{{UINT32_MAX - 4}, {UINT32_MAX - 3}, {UINT32_MAX - 2}, {UINT32_MAX - 1}, {UINT32_MAX}};
  for (std::size_t i = 0; i < ref.size(); ++i) {
    l.insert(i, ref[i]);
    const auto s = l.as_slice();
    ASSERT_EQ(s.size(), i + 1);
    EXPECT_EQ((std::vector<EdgeId>(s.begin(), s.end())), (std::vector<EdgeId>(ref.begin(), ref.begin() + i + 1)));
    EXPECT_EQ(s[i], ref[i]);
    EXPECT_EQ(std::lower_bound(s.begin(), s.end(), ref[i]) - s.begin(), static_cast<std::ptrdiff_t>(i));
  }
  EXPECT_FALSE(l.en_ligne());
}

TEST(GraphCore, ChosenIdentifiersAndReuseAfterDeletion) {
  Graphe g{cg::TM{K}};
  const VertexId a = g.hidden_add_vertex_with_id(VertexId{3}, VertexId{4}, 0);
  const VertexId b = g.hidden_add_vertex_with_id(VertexId{5}, VertexId{6}, 0);
  g.hidden_add_edge_pair_with_id(a, b, donnees("AACCG"), EdgeId{3}, EdgeId{4});
  const EdgeId e2 = g.hidden_add_edge_pair_with_id(a, b, donnees("AAGCG"), EdgeId{5}, EdgeId{6});
  EXPECT_EQ(g.conjugate_edge(e2).id, 6u);
  g.hidden_delete_edge(EdgeId{3});
  g.clear_state();
  const EdgeId e3 = g.hidden_add_edge_pair(b, a, donnees("CGTTA"));
  EXPECT_EQ(e3.id, 3u);
  EXPECT_EQ(g.conjugate_edge(e3).id, 4u);
  EXPECT_EQ(cg::test::premiere_faute(g), "");
}

// The unchecked lookups that edits use for cache hints give the same records as the checked ones
// and nothing for deleted elements (a hint must never read a freed record).
TEST(GraphCore, RecordsForHintsMatchTheCheckedLookups) {
  Graphe g{cg::TM{K}};
  std::mt19937_64 rng(7);
  std::vector<VertexId> sommets;
  std::vector<EdgeId> aretes;
  for (int i = 0; i < 40; ++i) sommets.push_back(g.hidden_add_vertex(0));
  for (int i = 0; i < 200; ++i) {
    const VertexId a = sommets[rng() % sommets.size()], b = sommets[rng() % sommets.size()];
    aretes.push_back(g.hidden_add_edge_pair(a, b, donnees(i % 2 ? "AACCG" : "ACGTT")));
    if (rng() % 3 == 0) g.hidden_delete_edge(aretes[rng() % aretes.size()]);
  }
  for (int i = 0; i < 10; ++i) {
    const VertexId v = sommets[rng() % sommets.size()];
    if (g.contains_vertex(v) && g.outgoing_edge_count(v) == 0 && g.incoming_edge_count(v) == 0)
      g.hidden_delete_vertex(v);
  }
  std::size_t absentes = 0;
  for (std::uint64_t id = 0; id < 700; ++id) {
    const EdgeId e{id};
    if (g.contains_edge(e)) {
      EXPECT_EQ(g.arete_presente(e), &g.edge(e));
    } else {
      EXPECT_EQ(g.arete_presente(e), nullptr);
      ++absentes;
    }
    const VertexId v{id};
    if (g.contains_vertex(v)) {
      EXPECT_EQ(g.sommet_present(v), &g.vertex(v));
    } else {
      EXPECT_EQ(g.sommet_present(v), nullptr);
    }
  }
  EXPECT_GT(absentes, 300u);
  EXPECT_EQ(cg::test::premiere_faute(g), "");
}

TEST(TM, ConjugateSequenceSwitch) {
  cg::TM tm(K);
  const cg::TE d = donnees("AACCG");
  ::setenv("GASM_CONJ_SEQ", "0", 1);
  EXPECT_EQ(tm.conjugate_edge(d).sequence.to_string_seq(), "AACCG");
  ::setenv("GASM_CONJ_SEQ", "00", 1);
  EXPECT_EQ(tm.conjugate_edge(d).sequence.to_string_seq(), "CGGTT");
  ::unsetenv("GASM_CONJ_SEQ");
  EXPECT_EQ(tm.conjugate_edge(d).sequence.to_string_seq(), "CGGTT");
}

TEST(TM, MergeOverlapsByKAndSplitSharesTheBuffer) {
  cg::TM tm(K);
  const cg::TE a = donnees("AACCG", 4);   // 2 (K+1)-mers
  const cg::TE b = donnees("CCGTTA", 9);  // 3
  const cg::TE* parts[] = {&a, &b};
  const std::uint64_t recouvrements[] = {0};
  const cg::TE m = tm.merge_data(parts, recouvrements);
  EXPECT_EQ(m.sequence.to_string_seq(), "AACCGTTA");
  EXPECT_EQ(tm.length(m), 5u);
  EXPECT_EQ(m.raw_coverage, 13u);
  EXPECT_EQ(m.flanking_coverage, 0u);
  const auto [vd, p1, p2] = tm.split_data(m, 2, false);
  EXPECT_EQ(vd, 2u);
  EXPECT_EQ(p1.sequence.to_string_seq(), "AACCG");
  EXPECT_EQ(p2.sequence.to_string_seq(), "CCGTTA");
  EXPECT_EQ(tm.length(p1) + tm.length(p2), tm.length(m));
  EXPECT_EQ(p1.sequence.tampon(), m.sequence.tampon());
  // A split of a reverse view keeps the view's orientation.
  const auto [vd2, r1, r2] = tm.split_data(tm.conjugate_edge(m), 1, false);
  EXPECT_EQ(r1.sequence.to_string_seq(), "TAAC");
  EXPECT_EQ(r2.sequence.to_string_seq(), "AACGGTT");
  (void)vd2;
}

TEST(GraphCoreDeath, UniqueEdgeQueriesAssert) {
  Graphe g{cg::TM{K}};
  const VertexId a = g.hidden_add_vertex(0);
  EXPECT_DEATH((void)g.get_unique_outgoing_edge(a), "left == right");
  EXPECT_DEATH((void)g.edge(EdgeId{3}), "assertion failed");
}

// GASM_VERBOSE is read once per process, so each value is tried in a fresh process.
TEST(GraphCoreDeath, VerboseSwitchPrintsIncomingEdgeLookups) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Cas {
    const char* valeur;
    bool ligne;
  };
  for (const Cas c : {Cas{"", true}, Cas{"1", true}, Cas{"0", false}, Cas{"false", false}}) {
    auto essai = [&] {
      ::setenv("GASM_VERBOSE", c.valeur, 1);
      Graphe g{cg::TM{K}};
      const VertexId a = g.hidden_add_vertex(0);
      const VertexId b = g.hidden_add_vertex(0);
      g.hidden_add_edge_pair(a, b, donnees("AACCG"));
      (void)g.get_unique_incoming_edge(b);
      std::fputs("fin\n", stderr);
      std::exit(0);
    };
    if (c.ligne) {
      EXPECT_EXIT(essai(), ::testing::ExitedWithCode(0),
                  "DEBUG get_unique_incoming_edge: v=VertexId\\(5\\), cv=VertexId\\(6\\), "
                  "outgoing_from_cv=EdgeId\\(4\\), result=EdgeId\\(3\\)")
          << c.valeur;
    } else {
      EXPECT_EXIT(essai(), ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("DEBUG"))) << c.valeur;
    }
  }
}

// With the verbose switch on, deleting a vertex that still has edges says so before it goes ahead.
TEST(GraphCoreDeath, VerboseSwitchReportsTheDeletionOfAVertexWithEdges) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* valeur : {"1", "0"}) {
    auto essai = [&] {
      ::setenv("GASM_VERBOSE", valeur, 1);
      Graphe g{cg::TM{K}};
      const VertexId a = g.hidden_add_vertex(0);  // 3, its conjugate 4
      const VertexId b = g.hidden_add_vertex(0);  // 5, its conjugate 6
      const VertexId seul = g.hidden_add_vertex(0);
      g.hidden_add_edge_pair(a, b, donnees("AACCG"));  // 3 from a to b, 4 from 6 to 4
      g.hidden_delete_vertex(seul);                     // no edge: no line
      g.hidden_delete_vertex(a);
      std::fputs(g.contains_vertex(a) || g.contains_vertex(VertexId{4}) ? "reste\n" : "parti\n", stderr);
      std::exit(0);
    };
    if (std::string(valeur) == "1") {
      EXPECT_EXIT(essai(), ::testing::ExitedWithCode(0),
                  "^DEBUG hidden_delete_vertex: v=VertexId\\(3\\), cv=VertexId\\(4\\), out_count=1, in_count=0\n"
                  "  outgoing_edges: \\[EdgeId\\(3\\)\\]\n"
                  "  incoming_edges \\(via cv\\): \\[\\]\n"
                  "parti\n$");
    } else {
      EXPECT_EXIT(essai(), ::testing::ExitedWithCode(0), "^parti\n$");
    }
  }
}

