/*
 * Drives an ObservableGraph through edits and compares the strings its recording handlers leave in
 * a shared journal with the exact expected events. The expected ids depend on the order of the
 * additions, vertices and edges each being numbered from 3, and most tests empty the journal after
 * the setup so that only the calls under test remain. The random test checks the store itself
 * after each step instead, and the last one expects the process to die.
 */
#include "orvan/graphasm/core_graph/observable_graph.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "invariants.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "outils.hpp"

namespace cg = orvan::graphasm::core_graph;
using cg::EdgeId;
using cg::VertexId;
using Graphe = cg::ObservableGraph<cg::TM>;
using orvan::graphasm::core_types::Sequence;

namespace {
using cg::test::donnees;
using cg::test::Enregistreur;
using cg::test::journal;
using cg::test::K;
// Adds nothing but a distinct type, so a lookup by this type has to pass over the plain recorder
// registered before it.
class Autre : public Enregistreur {
  using Enregistreur::Enregistreur;
};
// Never registered, so looking it up must give an empty result.
class Absent : public cg::EventHandler {
  std::string debug() const override { return "Absent"; }
  std::string_view name() const override { return "Absent"; }
};

}  // namespace

TEST(ObservableGraph, AdditionsInRegistrationOrderDeletionsReversed) {
  auto j = journal();
  Graphe g{cg::TM{K}};
  for (const char* n : {"A", "B", "C"}) g.add_action_handler(std::make_unique<Enregistreur>(n, j));
  const VertexId a = g.add_vertex(0);
  const VertexId b = g.add_vertex(0);
  j->clear();
  const EdgeId e = g.add_edge(a, b, donnees("AACCG"));
  // ACGT is its own reverse complement and the edge joins a to a's conjugate, so the edge is its
  // own conjugate: it takes the single id 5 and is announced once per handler, where e took 3 and
  // 4.
  const EdgeId pal = g.add_edge(a, g.core().conjugate_vertex(a), donnees("ACGT"));
  ASSERT_EQ(e.id, 3u);
  ASSERT_EQ(pal.id, 5u);
  EXPECT_EQ(
      *j, (std::vector<std::string>{"A:+e3", "A:+e4", "B:+e3", "B:+e4", "C:+e3", "C:+e4", "A:+e5", "B:+e5", "C:+e5"}));
  j->clear();
  g.delete_edge(e);
  g.delete_edge(pal);
  // Only the order of the handlers is reversed: within each one, e3 still comes before its
  // conjugate e4.
  EXPECT_EQ(
      *j, (std::vector<std::string>{"C:-e3", "C:-e4", "B:-e3", "B:-e4", "A:-e3", "A:-e4", "C:-e5", "B:-e5", "A:-e5"}));
  EXPECT_EQ(g.core().edge_count(), 0u);
}

TEST(ObservableGraph, ConjugateRuleForMergeGlueAndSplit) {
  auto j = journal();
  Graphe g{cg::TM{K}};
  g.add_action_handler(std::make_unique<Enregistreur>("A", j));
  const VertexId a = g.add_vertex(0);
  const VertexId b = g.add_vertex(0);
  const VertexId c = g.add_vertex(0);
  const EdgeId e1 = g.add_edge(a, b, donnees("AACCG"));                             // 3/4
  const EdgeId e2 = g.add_edge(b, c, donnees("CCGTT"));                             // 5/6
  const EdgeId pal = g.add_edge(c, g.core().conjugate_vertex(c), donnees("ACGT"));  // 7
  j->clear();
  // The conjugate event reverses the path and conjugates each edge: 3 5 becomes 6 4, and the
  // result 5 becomes 6.
  g.fire_merge({e1, e2}, e2);
  g.fire_glue(e1, e2, e1);
  // For the conjugate the two parts swap places: 3 into 5 and 7 gives 4 into 7 and 6, since 7 is
  // its own conjugate.
  g.fire_split(e1, e2, pal);
  // The split edge is its own conjugate, so a single event is expected.
  g.fire_split(pal, e1, e2);
  EXPECT_EQ(*j, (std::vector<std::string>{"A:merge 3 5>5", "A:merge 6 4>6", "A:glue 3 5 3", "A:glue 4 6 4",
                                          "A:split 3 5 7", "A:split 4 7 6", "A:split 7 3 5"}));
}

TEST(ObservableGraph, InactiveHandlersGoOnNextRegistrationAndLookupByType) {
  auto j = journal();
  Graphe g{cg::TM{K}};
  g.add_action_handler(std::make_unique<Enregistreur>("A", j));
  g.add_action_handler(std::make_unique<Autre>("B1", j));
  g.add_action_handler(std::make_unique<Autre>("B2", j));
  EXPECT_FALSE(g.handler<Absent>());
  {
    // The inner block ends this loan before the graph is used again; the last test shows an edit
    // dying while a handler is held.
    auto b = g.handler<Autre>();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name(), "B1");
    b->actif_ = false;
  }
  // Deactivation alone removes nothing. The next registration drops B1 and adds C, so the count is
  // 3 - 1 + 1 = 3.
  EXPECT_EQ(g.handler_count(), 3u);
  g.add_action_handler(std::make_unique<Enregistreur>("C", j));
  EXPECT_EQ(g.handler_count(), 3u);
  EXPECT_EQ(g.handler<Autre>()->name(), "B2");
}

TEST(ObservableGraph, ClearAnnouncesEdgesBeforeVerticesAndSkipsIsolatedPairs) {
  auto j = journal();
  {
    Graphe g{cg::TM{K}};
    g.add_action_handler(std::make_unique<Enregistreur>("A", j));
    g.add_vertex(0);  // 3/4, isolated
    const VertexId b = g.add_vertex(0);
    const VertexId c = g.add_vertex(0);
    g.add_edge(b, c, donnees("AACCG"));
    j->clear();
    g.clear();
    // Once its edge is gone the pair 7/8 is isolated and goes silently too.
    EXPECT_EQ(*j, (std::vector<std::string>{"A:-e3", "A:-e4", "A:-v5", "A:-v6"}));
    EXPECT_EQ(g.core().vertex_count(), 0u);
    // Leaves one isolated pair for the destructor to clear, which must add no event after "fin".
    g.add_vertex(0);
    j->clear();
  }
  EXPECT_EQ(*j, (std::vector<std::string>{"A:fin"}));  // the end of the iteration, then a silent clear
}

TEST(ObservableGraph, RandomEditsKeepInvariantsAndStableHandles) {
  // The fixed seed replays the same edits on each run, so a failing step number can be reproduced.
  std::mt19937_64 rng(4);
  Graphe g{cg::TM{K}};
  std::vector<VertexId> vs;
  for (int i = 0; i < 30; ++i) vs.push_back(g.add_vertex(0));
  std::map<std::uint64_t, std::string> sequences;
  for (int pas = 0; pas < 600; ++pas) {
    const auto aretes = g.core().edges();
    if (aretes.empty() || rng() % 3 != 0) {
      // Lengths run from 4 to 9, never below K + 1 = 4.
      std::string s(4 + rng() % 6, 'A');
      for (auto& ch : s) ch = "ACGT"[rng() % 4];
      VertexId a = vs[rng() % vs.size()], b = vs[rng() % vs.size()];
      // vs holds one vertex of each pair, so this is what lets edges be added from the conjugates
      // as well.
      if (rng() % 2) a = g.core().conjugate_vertex(a);
      const EdgeId e = g.add_edge(a, b, donnees(s));
      sequences[e.id] = s;
    } else {
      const EdgeId e = aretes[rng() % aretes.size()];
      sequences.erase(e.id);
      // Only the id returned by add_edge was recorded, and the edge drawn may be its conjugate, so
      // both ids are erased. The conjugate has to be read before the deletion.
      sequences.erase(g.core().conjugate_edge(e).id);
      g.delete_edge(e);
    }
    ASSERT_EQ(cg::test::premiere_faute(g.core()), "") << pas;
  }
  // Edges that were never deleted still answer with their own sequence.
  for (const auto& [id, s] : sequences) {
    ASSERT_TRUE(g.core().contains_edge(EdgeId{id}));
    EXPECT_EQ(g.core().edge_data(EdgeId{id}).sequence.to_string_seq(), s);
  }
}

TEST(ObservableGraphDeath, HandlersMayNotReenter) {
  Graphe g{cg::TM{K}};
  g.add_action_handler(std::make_unique<Enregistreur>("A", journal()));
  // The statement runs in a child process, so the abort leaves the test program running. r must
  // stay alive across add_vertex, since it holds the borrow that the edit runs into.
  EXPECT_DEATH(
      {
        auto r = g.handler<Enregistreur>();
        g.add_vertex(0);
      },
      "already borrowed");
}
