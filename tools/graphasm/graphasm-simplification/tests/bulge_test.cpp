#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "banc.hpp"
#include "orvan/graphasm/simplification/bulge_remover.hpp"
#include "orvan/graphasm/simplification/compressor.hpp"
#include "orvan/graphasm/simplification/simplification_pipeline.hpp"

namespace gs = orvan::graphasm::simplification;
using gs::BulgeRemover;
using gs::EdgeId;
using gs::RejetBulle;
using gs::SimplificationPipeline;
using gs::VertexId;
using gs::test::Env;

namespace {
const gs::ParamsAlternative PARAMS{100, 0.1, 3, 1.1};

// A bubble s -> t: the candidate edge and a two-edge alternative through m, framed by a way in
// and a way out so that the bubble's ends branch.
struct Bulle {
  gs::test::Banc b;
  VertexId avant = b.sommet(), s = b.sommet(), m = b.sommet(), t = b.sommet(), apres = b.sommet();
  EdgeId e, p1, p2;
  Bulle(std::uint64_t l, std::uint32_t cov_e, std::uint64_t l1, std::uint64_t l2, std::uint32_t cov1,
        std::uint32_t cov2) {
    b.arete(avant, s, 60, 6000);
    e = b.arete(s, t, l, cov_e);
    p1 = b.arete(s, m, l1, cov1);
    p2 = b.arete(m, t, l2, cov2);
    b.arete(t, apres, 60, 6000);
  }
};

// Lengths of the pieces glued onto each kept edge, in glue order.
class Collages : public orvan::graphasm::core_graph::EventHandler {
 public:
  Collages(const gs::Coeur& g, std::vector<std::uint64_t>& pieces) : g_(&g), pieces_(&pieces) {}
  std::string debug() const override { return "Collages"; }
  std::string_view name() const override { return "Collages"; }
  void handle_glue(EdgeId, EdgeId colle, EdgeId garde) override {
    if (colle <= g_->conjugate_edge(colle)) pieces_->push_back(g_->length_edge(colle) * 1000 + garde.id);
  }

 private:
  const gs::Coeur* g_;
  std::vector<std::uint64_t>* pieces_;
};
}  // namespace

TEST(Bulges, TolerantDoubleComparisons) {
  const double un_plus_4 = std::nextafter(std::nextafter(std::nextafter(std::nextafter(1.0, 2.0), 2.0), 2.0), 2.0);
  EXPECT_TRUE(gs::presque_egaux_ulp(1.0, un_plus_4));
  EXPECT_FALSE(gs::gr_ulp(un_plus_4, 1.0));
  EXPECT_TRUE(gs::gr_ulp(std::nextafter(un_plus_4, 2.0), 1.0));
  EXPECT_TRUE(gs::presque_egaux_ulp(0.0, -0.0));
  EXPECT_FALSE(gs::presque_egaux_ulp(std::nan(""), std::nan("")));
  EXPECT_FALSE(gs::gr_ulp(std::nan(""), 0.0));
}

TEST(Bulges, SimplePathTest) {
  gs::test::Banc b;
  const auto v = b.sommets(3);
  const EdgeId e = b.arete(v[0], v[2], 10, 10);
  const EdgeId a = b.arete(v[0], v[1], 5, 5);
  const EdgeId c = b.arete(v[1], v[2], 5, 5);
  const EdgeId hairpin = b.arete_seq(v[1], b.c().conjugate_vertex(v[1]), "ACGTACGT", 3);
  const auto& g = b.c();
  struct Cas {
    std::vector<EdgeId> chemin;
    bool simple;
  };
  const Cas cas[] = {{{}, true},           {{a, c}, true},
                     {{a, a}, false},      {{a, g.conjugate_edge(a)}, false},
                     {{a, e}, false},      {{g.conjugate_edge(e)}, false},
                     {{a, hairpin}, false}};
  for (const auto& x : cas) EXPECT_EQ(BulgeRemover::condition_chemin_simple(g, e, x.chemin), x.simple);
  EXPECT_FALSE(BulgeRemover::condition_chemin_simple(g, hairpin, {a}));
}

TEST(Bulges, BubbleFoldsOntoItsBetterCoveredPath) {
  Bulle x(10, 50, 4, 6, 400, 600);  // e has mean 5, its alternative mean 100
  for (bool dfs : {false, true}) {
    const auto r = dfs ? BulgeRemover::alternative_dfs(x.b.c(), PARAMS, x.e)
                       : BulgeRemover::alternative_standard(x.b.c(), PARAMS, x.e);
    ASSERT_FALSE(r.rejet) << dfs;
    EXPECT_EQ(r.chemin, (std::vector<EdgeId>{x.p1, x.p2})) << dfs;
  }
  std::vector<std::uint64_t> pieces;
  x.b.g.add_action_handler(std::make_unique<Collages>(x.b.c(), pieces));
  const auto retirees = SimplificationPipeline::remove_bulges_tour(x.b.g, nullptr, true, 100, 1.1);
  EXPECT_EQ(retirees, std::vector<EdgeId>{x.e});
  // Pieces of 4 and 6 glued onto the path edges; the projection compresses the bubble's ends,
  // the middle vertex waits for the next compression; then one edge holds all the coverage.
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0] / 1000, 4u);
  EXPECT_EQ(pieces[1] / 1000, 6u);
  EXPECT_EQ(x.b.c().edge_count(), 4u);
  EXPECT_EQ(gs::CompressingProcessor::compress_all(x.b.g), 1u);
  ASSERT_EQ(x.b.c().edge_count(), 2u);
  const EdgeId f = x.b.c().edges().front();
  EXPECT_EQ(x.b.longueur(f), 130u);
  EXPECT_EQ(x.b.couverture(f), 6000u + 50 + 400 + 600 + 6000);
}

TEST(Bulges, RejectionsAndLengthWindow) {
  struct Cas {
    std::uint64_t l, l1, l2;
    std::uint32_t cov_e, cov1, cov2;
    std::optional<RejetBulle> attendu;
  };
  const Cas cas[] = {
      {10, 6, 7, 10, 60, 70, std::nullopt},                    // 13 = L + 3: inside [7, 13]
      {10, 7, 7, 10, 70, 70, RejetBulle::SansChemin},          // 14: outside
      {10, 2, 5, 10, 20, 50, std::nullopt},                    // 7 = L - 3
      {10, 2, 4, 10, 20, 40, RejetBulle::SansChemin},          // 6: outside
      {100, 50, 60, 100, 500, 600, std::nullopt},              // 110 = L + 10
      {101, 50, 51, 101, 500, 510, RejetBulle::HorsBornes},    // longer than the bound
      {10, 5, 5, 100, 47, 48, std::nullopt},                   // 10.0 against 9.5 * 1.1
      {10, 5, 5, 110, 47, 48, RejetBulle::RejetCouverture},    // 11.0 against 10.45
      {10, 5, 5, 220, 100, 100, std::nullopt},                 // 22.0 against 20 * 1.1 = 22.0: on the ratio
      {10, 5, 5, 221, 100, 100, RejetBulle::RejetCouverture},  // 22.1 against 22.0
      {10, 5, 5, 10000, 5000, 5000, std::nullopt},             // mean 1000: on the coverage ceiling
      {10, 5, 5, 10010, 5000, 5000, RejetBulle::HorsBornes},   // mean 1001: over it
  };
  for (const auto& c : cas) {
    Bulle x(c.l, c.cov_e, c.l1, c.l2, c.cov1, c.cov2);
    for (bool dfs : {false, true}) {
      const auto r = dfs ? BulgeRemover::alternative_dfs(x.b.c(), PARAMS, x.e)
                         : BulgeRemover::alternative_standard(x.b.c(), PARAMS, x.e);
      EXPECT_EQ(r.rejet, c.attendu) << c.l << " " << c.l1 << "+" << c.l2 << " dfs " << dfs;
    }
    // The whole tour's candidate pools (the sequential one and the batched queue) hold the same bounds.
    for (bool lots : {false, true}) {
      Bulle y(c.l, c.cov_e, c.l1, c.l2, c.cov1, c.cov2);
      auto file = lots ? SimplificationPipeline::file_bulles(y.b.g, 100) : nullptr;
      const auto retirees = SimplificationPipeline::remove_bulges_tour(y.b.g, file.get(), true, 100, 1.1,
                                                                       std::numeric_limits<double>::infinity());
      EXPECT_EQ(retirees, c.attendu ? std::vector<EdgeId>{} : std::vector<EdgeId>{y.e}) << c.l << " lots " << lots;
    }
    // The thread's search tables given back (as before a gap closer) and made again: the same answer.
    const auto avant = BulgeRemover::alternative_standard(x.b.c(), PARAMS, x.e);
    BulgeRemover::rendre_brouillon_du_fil();
    const auto apres = BulgeRemover::alternative_standard(x.b.c(), PARAMS, x.e);
    EXPECT_EQ(apres.rejet, avant.rejet) << c.l;
    EXPECT_EQ(apres.chemin, avant.chemin) << c.l;
  }
}

TEST(Bulges, EdgesAsDeepAsTheKeptCoverageStay) {
  const double aucune = std::numeric_limits<double>::infinity();
  struct Cas {
    double gardee;
    bool repliee;
  };
  // e has mean 5 against its alternative's 100: folded on the ratio alone.
  const Cas cas[] = {{aucune, true}, {5.5, true}, {5.0, false}, {2.0, false}};
  for (const auto& c : cas) {
    gs::ParamsAlternative p = PARAMS;
    p.couverture_gardee = c.gardee;
    for (bool dfs : {false, true}) {
      Bulle x(10, 50, 4, 6, 400, 600);
      const auto r =
          dfs ? BulgeRemover::alternative_dfs(x.b.c(), p, x.e) : BulgeRemover::alternative_standard(x.b.c(), p, x.e);
      EXPECT_EQ(r.rejet, c.repliee ? std::nullopt : std::optional(RejetBulle::RejetCouverture))
          << c.gardee << " dfs " << dfs;
    }
    // The whole tour, on the sequential road and on the batched one.
    for (bool lots : {false, true}) {
      Bulle x(10, 50, 4, 6, 400, 600);
      const auto avant = gs::test::description(x.b.c());
      auto file = lots ? SimplificationPipeline::file_bulles(x.b.g, 100) : nullptr;
      const auto retirees = SimplificationPipeline::remove_bulges_tour(x.b.g, file.get(), true, 100, 1.1, c.gardee);
      EXPECT_EQ(retirees, c.repliee ? std::vector<EdgeId>{x.e} : std::vector<EdgeId>{}) << c.gardee << " " << lots;
      if (!c.repliee) {
        EXPECT_EQ(gs::test::description(x.b.c()), avant) << c.gardee << " " << lots;
      }
    }
  }
}

TEST(Bulges, EmptyEdgeIsOutOfBoundsOnlyForTheForwardSearch) {
  Bulle x(0, 0, 1, 1, 10, 10);
  EXPECT_EQ(BulgeRemover::alternative_dfs(x.b.c(), PARAMS, x.e).rejet, RejetBulle::HorsBornes);
  EXPECT_NE(BulgeRemover::alternative_standard(x.b.c(), PARAMS, x.e).rejet, RejetBulle::HorsBornes);
}

// GASM_BR_PATH is read once per process, so each value is tried in a fresh one: exactly "dfs"
// takes the forward search, for which an edge of length 0 is out of bounds.
TEST(BulgesDeath, SearchChosenOnceByTheExactValueDfs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Cas {
    const char* valeur;
    bool dfs;
  };
  for (const Cas c : {Cas{nullptr, false}, Cas{"dfs", true}, Cas{"DFS", false}, Cas{"dfs ", false}, Cas{"", false}}) {
    auto essai = [&] {
      if (c.valeur) {
        ::setenv("GASM_BR_PATH", c.valeur, 1);
      } else {
        ::unsetenv("GASM_BR_PATH");
      }
      Bulle x(0, 0, 1, 1, 10, 10);
      const auto remover = BulgeRemover::new_with_delta(x.b.g, 100, 1.1);
      const bool hors = remover.chercher_alternative(x.e).rejet == RejetBulle::HorsBornes;
      // Read once: a change afterwards is not seen.
      ::setenv("GASM_BR_PATH", c.dfs ? "standard" : "dfs", 1);
      const bool encore = remover.chercher_alternative(x.e).rejet == RejetBulle::HorsBornes;
      std::fputs(hors ? "avant " : "standard ", stderr);
      std::fputs(encore ? "avant\n" : "standard\n", stderr);
      std::exit(0);
    };
    EXPECT_EXIT(essai(), ::testing::ExitedWithCode(0), c.dfs ? "^avant avant\n$" : "^standard standard\n$")
        << (c.valeur ? c.valeur : "(unset)");
  }
}

TEST(Bulges, ProjectionCutsInProportionToThePath) {
  struct Cas {
    std::uint64_t l;
    std::vector<std::uint64_t> chemin;
    std::vector<std::uint64_t> pieces;  // (length, path position) per glue
  };
  const Cas cas[] = {{10, {3, 3, 4}, {3, 3, 4}}, {10, {1, 100}, {10}}, {1, {2, 5}, {1}}};
  for (const auto& c : cas) {
    gs::test::Banc b;
    const VertexId s = b.sommet(), t = b.sommet();
    b.arete(b.sommet(), s, 60, 60);
    b.arete(t, b.sommet(), 60, 60);
    const EdgeId e = b.arete(s, t, c.l, c.l);
    std::vector<EdgeId> chemin;
    VertexId v = s;
    for (std::size_t i = 0; i < c.chemin.size(); ++i) {
      const VertexId w = i + 1 == c.chemin.size() ? t : b.sommet();
      chemin.push_back(b.arete(v, w, c.chemin[i], 10));
      v = w;
    }
    std::vector<std::uint64_t> pieces;
    b.g.add_action_handler(std::make_unique<Collages>(b.c(), pieces));
    ASSERT_TRUE(BulgeRemover::projeter_bulle(b.g, e, chemin)) << c.l;
    std::vector<std::uint64_t> longueurs;
    for (auto p : pieces) longueurs.push_back(p / 1000);
    EXPECT_EQ(longueurs, c.pieces) << c.l;
    EXPECT_FALSE(b.c().contains_edge(e));
  }
}

TEST(Bulges, ProjectionDeclinesWhenThePathDoesNotJoinTheEnds) {
  Bulle x(10, 50, 4, 6, 400, 600);
  const auto avant = gs::test::description(x.b.c());
  EXPECT_FALSE(BulgeRemover::projeter_bulle(x.b.g, x.e, {x.p2}));
  EXPECT_FALSE(BulgeRemover::projeter_bulle(x.b.g, x.e, {x.p1}));
  EXPECT_FALSE(BulgeRemover::projeter_bulle(x.b.g, x.e, {x.p2, x.p1}));
  EXPECT_FALSE(BulgeRemover::projeter_bulle(x.b.g, x.e, {}));
  EXPECT_EQ(gs::test::description(x.b.c()), avant);
}

TEST(Bulges, SwitchedOffTourChangesNothing) {
  Bulle x(10, 50, 4, 6, 400, 600);
  const auto avant = gs::test::description(x.b.c());
  {
    Env e("GASM_BR_ENABLED", "0");
    EXPECT_TRUE(SimplificationPipeline::remove_bulges_tour(x.b.g, nullptr, true, 100, 1.1).empty());
    EXPECT_EQ(gs::test::description(x.b.c()), avant);
  }
  Env e("GASM_BR_ENABLED", "false");
  EXPECT_EQ(SimplificationPipeline::remove_bulges_tour(x.b.g, nullptr, true, 100, 1.1).size(), 1u);
}

TEST(Bulges, BatchesFollowTheCoverageCeiling) {
  Env stats("GASM_BULGE_STATS", "");
  gs::test::Banc b;
  const auto v = b.sommets(2);
  // Lengths far apart, so none is an alternative of another: priorities 5.0, 6.9, 7.1.
  b.arete(v[0], v[1], 10, 50);
  b.arete(v[0], v[1], 50, 345);
  b.arete(v[0], v[1], 100, 710);
  auto file = SimplificationPipeline::file_bulles(b.g, 200);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(SimplificationPipeline::remove_bulges_tour(b.g, file.get(), false, 200, 1.1).empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "    [bulge-stats] parallele primaire=true candidats=3 lots=2 petits=2 independantes=0 "
            "interagissantes=0 bulles=0\n");
  testing::internal::CaptureStderr();
  SimplificationPipeline::remove_bulges_tour(b.g, file.get(), false, 200, 1.1);
  // The queue was emptied by the first tour and is not refilled without primaire.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "    [bulge-stats] parallele primaire=false candidats=0 lots=1 petits=1 independantes=0 "
            "interagissantes=0 bulles=0\n");
}

namespace {
// Many independent bubbles, enough for the batched strategy to search them in parallel.
void bulles_independantes(gs::test::Banc& b, int n) {
  for (int i = 0; i < n; ++i) {
    const VertexId avant = b.sommet(), s = b.sommet(), m = b.sommet(), t = b.sommet(), apres = b.sommet();
    b.arete(avant, s, 60, 6000);
    b.arete(s, t, 10, 20 + static_cast<std::uint32_t>(i % 7));
    b.arete(s, m, 4, 400);
    b.arete(m, t, 6, 600 + static_cast<std::uint32_t>(i % 5));
    b.arete(t, apres, 60, 6000);
  }
}
}  // namespace

TEST(Bulges, ParallelBatchesGiveTheSameGraphAsTheSequentialRoad) {
  constexpr int N = 1200;
  std::vector<std::string> reference;
  {
    gs::test::Banc b;
    bulles_independantes(b, N);
    EXPECT_EQ(SimplificationPipeline::remove_bulges_tour(b.g, nullptr, true, 100, 1.1).size(), std::size_t{N});
    reference = gs::test::description(b.c());
  }
  EXPECT_EQ(reference.size(), std::size_t{4 * N});  // each bubble: two edges and their conjugates
  // Four workers search the batch; the results are glued in batch order whatever their number.
  tbb::global_control limite(tbb::global_control::max_allowed_parallelism, 4);
  gs::test::Banc b;
  bulles_independantes(b, N);
  auto file = SimplificationPipeline::file_bulles(b.g, 100);
  EXPECT_EQ(SimplificationPipeline::remove_bulges_tour(b.g, file.get(), true, 100, 1.1).size(), std::size_t{N});
  EXPECT_EQ(gs::test::description(b.c()), reference);
}

namespace {
// Whether the record tables were paged at the tour's first glue; grows with the gluings, or not,
// as it is told.
class PremierCollage : public orvan::graphasm::core_graph::EventHandler {
 public:
  PremierCollage(const gs::Coeur& g, bool grandit, std::optional<bool>& aretes, std::optional<bool>& sommets)
      : g_(&g), grandit_(grandit), aretes_(&aretes), sommets_(&sommets) {}
  std::string debug() const override { return "PremierCollage"; }
  std::string_view name() const override { return "PremierCollage"; }
  bool grandit_aux_editions() const override { return grandit_; }
  void handle_glue(EdgeId, EdgeId, EdgeId) override {
    if (aretes_->has_value()) return;
    *aretes_ = g_->table_aretes().rangement().est_pagine();
    *sommets_ = g_->table_sommets().rangement().est_pagine();
  }

 private:
  const gs::Coeur* g_;
  bool grandit_;
  std::optional<bool>* aretes_;
  std::optional<bool>* sommets_;
};
}  // namespace

// Beside a handler that grows with every gluing, a tour turns the record tables its graph left
// sparse paged before its first gluing; without one it holds them dense. The same edges go
// either way, as from tables that were never large.
TEST(Bulges, SparseTablesTurnPagedBeforeTheGluingsBesideAGrowingHandler) {
  constexpr int N = 1200;
  std::vector<std::string> reference;
  {
    gs::test::Banc b;
    bulles_independantes(b, N);
    auto file = SimplificationPipeline::file_bulles(b.g, 100);
    EXPECT_EQ(SimplificationPipeline::remove_bulges_tour(b.g, file.get(), true, 100, 1.1).size(), std::size_t{N});
    reference = gs::test::description(b.c());
  }
  struct Cas {
    const char* nom;
    bool grandit;
    bool pagines;  // at the first glue
  };
  const Cas cas[] = {
      {"growing handler: paged before the gluings", true, true},
      {"no growing handler: held dense", false, false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    gs::test::Banc b;
    // Tables of 2^20 slots, a few thousand of them used.
    b.g.core_mut().reserve(std::uint64_t{1} << 20, std::uint64_t{1} << 20);
    bulles_independantes(b, N);
    ASSERT_FALSE(b.c().table_aretes().rangement().est_pagine());
    std::optional<bool> aretes, sommets;
    b.g.add_action_handler(std::make_unique<PremierCollage>(b.c(), c.grandit, aretes, sommets));
    auto file = SimplificationPipeline::file_bulles(b.g, 100);
    EXPECT_EQ(SimplificationPipeline::remove_bulges_tour(b.g, file.get(), true, 100, 1.1).size(), std::size_t{N});
    EXPECT_EQ(aretes, std::optional<bool>(c.pagines));
    EXPECT_EQ(sommets, std::optional<bool>(c.pagines));
    EXPECT_EQ(gs::test::description(b.c()), reference);
  }
}

TEST(Bulges, InteractingResultsOfABatchAreSearchedAgain) {
  Env stats("GASM_BULGE_STATS", "1");
  gs::test::Banc b;
  bulles_independantes(b, 999);
  // One more bubble with two parallel candidates whose best path is the same pair of edges:
  // the second result interacts with the first and goes to the local set.
  const VertexId avant = b.sommet(), s = b.sommet(), m = b.sommet(), t = b.sommet(), apres = b.sommet();
  b.arete(avant, s, 60, 6000);
  b.arete(s, t, 10, 21);
  b.arete(s, t, 11, 23);
  b.arete(s, m, 4, 400);
  b.arete(m, t, 6, 600);
  b.arete(t, apres, 60, 6000);
  auto file = SimplificationPipeline::file_bulles(b.g, 100);
  testing::internal::CaptureStderr();
  const auto r = SimplificationPipeline::remove_bulges_tour(b.g, file.get(), true, 100, 1.1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.size(), 1001u);
  EXPECT_NE(err.find("independantes=1000 interagissantes=1 bulles=1001"), std::string::npos) << err;
}

namespace {
// The batched strategy's stats line and final graph on a batch of `n` independent bubbles of
// which every hundredth has a second candidate on the same path, covered so that it sorts after
// every first candidate but stays in the batch: each second result interacts with a first one
// searched and tested in an earlier slice of the batch.
std::pair<std::string, std::vector<std::string>> bulles_doublees(int n, int fils) {
  Env stats("GASM_BULGE_STATS", "1");
  tbb::global_control limite(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(fils));
  gs::test::Banc b;
  for (int i = 0; i < n; ++i) {
    const VertexId avant = b.sommet(), s = b.sommet(), m = b.sommet(), t = b.sommet(), apres = b.sommet();
    b.arete(avant, s, 60, 6000);
    b.arete(s, t, 10, 20 + static_cast<std::uint32_t>(i % 7));
    if (i % 100 == 0) b.arete(s, t, 11, 43);
    b.arete(s, m, 4, 400);
    b.arete(m, t, 6, 600 + static_cast<std::uint32_t>(i % 5));
    b.arete(t, apres, 60, 6000);
  }
  auto file = SimplificationPipeline::file_bulles(b.g, 100);
  testing::internal::CaptureStderr();
  SimplificationPipeline::remove_bulges_tour(b.g, file.get(), true, 100, 1.1);
  std::string err = testing::internal::GetCapturedStderr();
  return {std::move(err), gs::test::description(b.c())};
}
}  // namespace

TEST(Bulges, InteractionsAcrossTheBatchsSlicesDecideAsOnePass) {
  const auto [err1, graphe1] = bulles_doublees(3000, 1);
  EXPECT_NE(err1.find("independantes=3000 interagissantes=30 bulles=3030"), std::string::npos) << err1;
  EXPECT_EQ(graphe1.size(), std::size_t{4 * 3000});
  const auto [err4, graphe4] = bulles_doublees(3000, 4);
  EXPECT_EQ(err4, err1);
  EXPECT_EQ(graphe4, graphe1);
}

TEST(Bulges, LocalSetGluesOnlyCandidatesWithAnAlternative) {
  for (const bool projection : {false, true}) {
    Bulle x(10, 50, 4, 6, 400, 600);
    gs::EtatFileBulles etat;
    // p1 has no alternative path from s to m: taken from the set and dropped, not counted.
    etat.locale.inserer(x.p1, 0.5);
    etat.locale.inserer(x.e, 1.0);
    auto remover = BulgeRemover::new_with_delta(x.b.g, 100, 1.1);
    std::vector<EdgeId> retirees{EdgeId{12345}};  // the list is appended to
    EXPECT_EQ(remover.traiter_ensemble_local(etat, projection, retirees), 1u) << projection;
    EXPECT_EQ(retirees, (std::vector<EdgeId>{EdgeId{12345}, x.e})) << projection;
    EXPECT_EQ(etat.locale.len(), 0u);
    EXPECT_FALSE(etat.emprunte);
    EXPECT_FALSE(x.b.c().contains_edge(x.e));
    // Folded onto the path (its coverage kept) or simply deleted.
    std::uint64_t couverture = 0;
    for (const EdgeId f : x.b.c().edges()) couverture += x.b.couverture(f);
    EXPECT_EQ(couverture, 2 * (6000u + 6000 + 400 + 600 + (projection ? 50 : 0))) << projection;
  }
}

TEST(Bulges, ProjectionSwitchOffOnlyForFalseOrZero) {
  struct Cas {
    const char* valeur;
    bool projetee;  // the bulge is cut and glued onto its path; otherwise it is deleted
  };
  const Cas cas[] = {{nullptr, true}, {"", true}, {"1", true}, {"False", true}, {"00", true},
                     {"false", false}, {"0", false}};
  for (const auto& c : cas) {
    Env e("GASM_BULGE_PROJECTION", c.valeur);
    Bulle x(10, 50, 4, 6, 400, 600);
    std::vector<std::uint64_t> pieces;
    x.b.g.add_action_handler(std::make_unique<Collages>(x.b.c(), pieces));
    const auto retirees = SimplificationPipeline::remove_bulges_tour(x.b.g, nullptr, true, 100, 1.1);
    const char* v = c.valeur ? c.valeur : "(unset)";
    EXPECT_EQ(retirees, std::vector<EdgeId>{x.e}) << v;
    EXPECT_EQ(pieces.size(), c.projetee ? 2u : 0u) << v;
    std::uint64_t couverture = 0;
    for (const EdgeId f : x.b.c().edges()) couverture += x.b.couverture(f);
    // Projected, the bulge's coverage moves onto the path; deleted, it goes with it.
    EXPECT_EQ(couverture, 2 * (6000u + 400 + 600 + 6000 + (c.projetee ? 50 : 0))) << v;
  }
}

TEST(Bulges, GluingFallsBackToDeletionWhenProjectionDeclines) {
  Bulle x(10, 50, 4, 6, 400, 600);
  // A path that does not join the ends: the projection declines and the edge goes, its ends
  // compressed, leaving the two chains avant-s-m and m-t-apres (with their conjugates).
  BulgeRemover::coller(x.b.g, x.e, {x.p2}, true);
  EXPECT_FALSE(x.b.c().contains_edge(x.e));
  EXPECT_EQ(x.b.c().edge_count(), 4u);
  std::uint64_t couverture = 0;
  for (const EdgeId f : x.b.c().edges()) couverture += x.b.couverture(f);
  EXPECT_EQ(couverture, 2 * (6000u + 400 + 600 + 6000));
}
