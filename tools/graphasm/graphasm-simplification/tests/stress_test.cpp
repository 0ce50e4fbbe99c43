// Random graphs through the whole simplification sequence: every step must leave a consistent
// graph store (conjugates, ends, lists), whatever the order in which the graph changes under it.
#include <gtest/gtest.h>

#include <random>

#include "../../graphasm-core-graph/tests/invariants.hpp"
#include "banc.hpp"
#include "orvan/graphasm/simplification/bulge_remover.hpp"
#include "orvan/graphasm/simplification/compressor.hpp"
#include "orvan/graphasm/simplification/mismatch_correction.hpp"
#include "orvan/graphasm/simplification/simplification_pipeline.hpp"

namespace gs = orvan::graphasm::simplification;
namespace mc = orvan::graphasm::simplification::mismatch_correction;
using gs::EdgeId;
using gs::SimplificationPipeline;
using gs::VertexId;

namespace {
// A well-covered backbone with random short detours (bubbles), dead ends (tips), weak
// connections between backbone vertices and parallel edges.
void graphe_aleatoire(gs::test::Banc& b, std::mt19937_64& r) {
  const auto chaine = b.sommets(60);
  // Raw coverage 3000 over 20 to 79 k-mers gives a backbone mean of about 38 to 150, above the 0
  // to 29 drawn for the single added edges.
  for (std::size_t i = 0; i + 1 < chaine.size(); ++i) b.arete(chaine[i], chaine[i + 1], 20 + r() % 60, 3000);
  // Draws are independent, so both ends may be the same vertex, which also yields loops and
  // detours back to their start.
  const auto au_hasard = [&] { return chaine[r() % chaine.size()]; };
  for (int i = 0; i < 80; ++i) {
    const auto l = 1 + r() % 40;
    const auto cov = static_cast<std::uint32_t>(l * (r() % 30));
    switch (r() % 4) {
      case 0: {  // detour through a new vertex
        const VertexId a = au_hasard(), m = b.sommet(), c = au_hasard();
        b.arete(a, m, l, cov);
        // The coverage was scaled to the first half's length, so this half can have a very
        // different mean: l = 40 at 29 gives 1160, which over a single k-mer is a mean of 1160.
        b.arete(m, c, 1 + r() % 40, cov);
        break;
      }
      case 1:
        b.arete(au_hasard(), b.sommet(), l, cov);
        break;
      case 2:
        b.arete(b.sommet(), au_hasard(), l, cov);
        break;
      default:
        b.arete(au_hasard(), au_hasard(), l, cov);
    }
  }
}
}  // namespace

TEST(Stress, EveryStepKeepsTheGraphConsistent) {
  // Summed over all seeds, since a single graph may leave some step idle.
  std::size_t pointes_retirees = 0, bulles_repliees = 0, connexions_retirees = 0, corrections = 0;
  for (int graine = 0; graine < 12; ++graine) {
    // Seeded from the loop index, so the number printed on a failure identifies the graph.
    std::mt19937_64 r(static_cast<std::uint64_t>(graine));
    gs::test::Banc b;
    graphe_aleatoire(b, r);
    // An empty string means no fault was found. ASSERT_EQ leaves only this lambda, so the steps
    // after a failure still run.
    const auto verifier = [&](const char* etape) {
      ASSERT_EQ(orvan::graphasm::core_graph::test::premiere_faute(b.c()), "") << etape << " graine " << graine;
    };
    gs::SimplificationParams p;
    p.k = gs::test::K;
    p.read_length = 30;
    // Holds back the steps' messages until the matching GetCapturedStderr at the end of the round;
    // gtest allows one stderr capture at a time, so the two must stay paired.
    testing::internal::CaptureStderr();
    SimplificationPipeline::retirer_aretes(b.g, gs::SelfConjugateCondition::new_k(p.k));
    verifier("self-conjugate");
    SimplificationPipeline::remove_tips_faithful(b.g, p, true, std::nullopt);
    verifier("init tips");
    SimplificationPipeline::remove_init_ec(b.g, p);
    verifier("init ec");
    gs::CompressingProcessor::compress_all(b.g);
    verifier("compress");
    // Made after the first compression and kept for all three cycles. The dereference below needs
    // a queue to exist, which is not the case when GASM_TIP_PERSISTANT is "0".
    auto pointes = SimplificationPipeline::file_pointes(b.g);
    // Even seeds share one bubble queue across the cycles and odd seeds pass null, so both ways of
    // calling remove_bulges_tour are covered.
    auto bulles = graine % 2 == 0 ? SimplificationPipeline::file_bulles(b.g, 100) : nullptr;
    for (int cycle = 0; cycle < 3; ++cycle) {
      // The queue is filled in cycle 0 only; later cycles depend on it following the edges that
      // the other steps remove, add or merge in between.
      pointes_retirees += SimplificationPipeline::remove_tips_faithful(
                              b.g, p, false, SimplificationPipeline::FileEtRemplissage{&*pointes, cycle == 0})
                              .size();
      verifier("tips");
      bulles_repliees += SimplificationPipeline::remove_bulges_tour(b.g, bulles.get(), cycle == 0, 100, 1.1).size();
      verifier("bulges");
      connexions_retirees += SimplificationPipeline::remove_ec_ordonne(b.g, 40, 5.0, true, false);
      verifier("ec");
      gs::CompressingProcessor::compress_all(b.g);
      verifier("compress");
    }
    SimplificationPipeline::retirer_aretes(b.g, gs::CoverageUpperBound(2.0));
    verifier("coverage bound");
    // Corrections at random positions of every edge.
    mc::Statistiques stats;
    // Identifiers are taken from the graph as it stands now, so no step may change it between this
    // loop and the correction. Positions run from 0 to the edge's length inclusive, and a repeated
    // draw just writes 50 again.
    for (EdgeId e : b.c().edges())
      for (std::uint32_t q = 0; q < 3; ++q)
        stats[e.id][static_cast<std::uint32_t>(r() % (b.longueur(e) + 1))][r() % 4] = 50;
    mc::BilanMismatch bilan;
    corrections += mc::corriger_toutes_les_aretes(b.g, gs::test::K, stats, bilan);
    verifier("mismatch");
    testing::internal::GetCapturedStderr();
    // Guards against the checks passing merely because the steps emptied the graph.
    EXPECT_GT(b.c().edge_count(), 0u);
  }
  // The random graphs do give every step work to do.
  EXPECT_GT(pointes_retirees, 0u);
  EXPECT_GT(bulles_repliees, 0u);
  EXPECT_GT(connexions_retirees, 0u);
  EXPECT_GT(corrections, 0u);
}
