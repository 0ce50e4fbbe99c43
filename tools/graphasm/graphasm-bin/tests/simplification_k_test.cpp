#include "orvan/graphasm/bin/simplification_k.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "orvan/graphasm/core_types/sequence.hpp"

namespace gb = orvan::graphasm::bin;
namespace ct = orvan::graphasm::core_types;

namespace {

using Vars = std::vector<std::pair<const char*, const char*>>;

// Sets the variables for one scope.
struct Environnement {
  explicit Environnement(Vars v) : v_(std::move(v)) {
    for (auto [n, x] : v_) setenv(n, x, 1);
  }
  ~Environnement() {
    for (auto [n, x] : v_) unsetenv(n);
  }
  std::vector<std::pair<const char*, const char*>> v_;
};

}  // namespace

TEST(SimplificationK, BulgeBoundAndSettings) {
  EXPECT_EQ(gb::borne_bulles(21, 3.0), 121u);
  EXPECT_EQ(gb::borne_bulles(50, 3.0), 150u);
  EXPECT_EQ(gb::borne_bulles(77, 3.0), 231u);
  {
    Environnement e(Vars{{"GASM_BULGE_ADDITIVE", "0"}});
    EXPECT_EQ(gb::borne_bulles(21, 3.0), 63u);
  }
  const auto normal = gb::construire_reglages(0.0, 12.5, 55, 150, true, false, 3.0);
  EXPECT_FALSE(normal.base.ec_bound.has_value());
  EXPECT_EQ(normal.base.detected_mean, 12.5);
  EXPECT_EQ(normal.base.bulge_coverage_ratio, 1.1);
  EXPECT_EQ(normal.base.activation_coverage, 10.0);
  EXPECT_TRUE(normal.base.init_tips && normal.base.init_ec && normal.base.init_isolated);
  EXPECT_TRUE(normal.base.main_iteration);
  EXPECT_EQ(normal.cycle_iterations, 10u);
  EXPECT_EQ(normal.cov_cutoff, 3.0);
  const auto isolate = gb::construire_reglages(4.0, std::nullopt, 21, 100, false, true, 0.0);
  EXPECT_EQ(isolate.base.ec_bound, 4.0);
  EXPECT_EQ(isolate.base.bulge_coverage_ratio, 0.5);
  EXPECT_EQ(isolate.base.activation_coverage, -1.0);
  EXPECT_TRUE(isolate.base.isolate);
  EXPECT_FALSE(isolate.base.init_tips || isolate.base.init_ec || isolate.base.init_isolated);
  for (auto [valeur, attendu] : std::vector<std::pair<const char*, std::uint64_t>>{
           {"+7", 7}, {"0", 0}, {"abc", 10}, {"", 10}, {"-3", 10}, {"99999999999999999999", 10}}) {
    Environnement e(Vars{{"GASM_CYCLE_ITER", valeur}});
    EXPECT_EQ(gb::construire_reglages(std::nullopt, std::nullopt, 21, 100, false, false, 0).cycle_iterations, attendu)
        << valeur;
  }
}

TEST(SimplificationK, CycleCountsFollowTheStopRules) {
  struct Cas {
    std::vector<std::pair<const char*, const char*>> env;
    std::size_t cycles;
  };
  // A graph with nothing to remove: full mode primes again at cycle 11 and stops there; the short
  // mode stops after the first cycle; no cycle at all with neither iterations nor full mode.
  const std::vector<Cas> cas = {
      {{}, 11},
      {{{"GASM_CYCLE_FULL", "0"}}, 1},
      {{{"GASM_CYCLE_FULL", "false"}}, 11},
      {{{"GASM_CYCLE_ITER", "0"}}, 1},
      {{{"GASM_CYCLE_ITER", "0"}, {"GASM_CYCLE_FULL", "0"}}, 0},
  };
  for (const auto& c : cas) {
    Environnement e(c.env);
    auto gc = gb::construire_graphe({ct::Sequence::depuis_texte("ACGTTGCATGCAGGTCCA")}, 5);
    const auto r = gb::construire_reglages(std::nullopt, std::nullopt, 5, 100, false, false, 0.0);
    EXPECT_EQ(gb::run_main_simplification_with_params(*gc.graphe, r).size(), c.cycles);
  }
}

// The erroneous-connection coverage bound ramps up over the first cycles (the detected bound times
// c / 10): an edge with alternatives at both ends, of coverage 24/7 under a bound of 10, goes in
// cycle 4; under a bound of 3 it stays.
TEST(SimplificationK, ErroneousConnectionBoundRampsUp) {
  constexpr std::size_t K = 5;
  const std::string S = "ACCGA", T = "GTTCA";
  // in -> s; s -> t (the connection) and s -> x; y -> t; t -> out. The other edges are long and
  // well covered: no tip, no bulge.
  const auto long_de = [](char graine) {
    std::string r;
    for (std::size_t i = 0; i < 300; ++i) r.push_back("ACGT"[(i * 7 + static_cast<std::size_t>(graine) * (i / 5)) % 4]);
    return r;
  };
  struct Cas {
    std::optional<double> borne;
    std::vector<std::uint64_t> ec;  // per cycle, up to the removal
  };
  for (const Cas& c : {Cas{10.0, {0, 0, 0, 1}}, Cas{3.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}) {
    auto gc = gb::construire_graphe(
        {ct::Sequence::depuis_texte("TTTTG" + long_de('a') + S), ct::Sequence::depuis_texte(S + "TG" + T),
         ct::Sequence::depuis_texte(S + long_de('b') + "GGGGT"), ct::Sequence::depuis_texte("CCCCA" + long_de('c') + T),
         ct::Sequence::depuis_texte(T + long_de('d') + "ATATC")},
        K);
    auto& coeur = gc.graphe->core_mut();
    bool connexion = false;
    for (const auto e : coeur.edges()) {
      const auto l = coeur.length_edge(e);
      coeur.edge_data_mut(e).raw_coverage = static_cast<std::uint32_t>(l == 7 ? 24 : 50 * l);
      connexion = connexion || coeur.edge_data(e).sequence.to_string_seq() == S + "TG" + T;
    }
    ASSERT_TRUE(connexion);
    const auto r = gb::construire_reglages(c.borne, std::nullopt, K, 100, false, false, 0.0);
    const auto cycles = gb::run_main_simplification_with_params(*gc.graphe, r);
    std::vector<std::uint64_t> ec;
    for (const auto& x : cycles) {
      ec.push_back(x.ec);
      if (ec.size() == c.ec.size()) break;
    }
    EXPECT_EQ(ec, c.ec) << *c.borne;
    bool reste = false;
    for (const auto e : gc.graphe->core().edges())
      reste = reste || gc.graphe->core().edge_data(e).sequence.to_string_seq() == S + "TG" + T;
    EXPECT_EQ(reste, c.ec.back() == 0) << *c.borne;
  }
}

TEST(SimplificationK, SelfConjugateDisruptorAndPostSwitches) {
  // A palindrome of one (K+1)-mer whose end leads nowhere is deleted whole.
  auto un = gb::construire_graphe({ct::Sequence::depuis_texte("AACGTT")}, 5);
  ASSERT_EQ(un.aretes, 1u);
  EXPECT_EQ(gb::disrupt_self_conjugate(*un.graphe), 1u);
  EXPECT_EQ(un.graphe->core().edge_count(), 0u);
  // A longer one is cut in the middle and its second half removed.
  auto long_ = gb::construire_graphe({ct::Sequence::depuis_texte("GATTACAAATTTGTAATC")}, 5);
  ASSERT_EQ(long_.aretes, 1u);
  EXPECT_EQ(gb::disrupt_self_conjugate(*long_.graphe), 1u);
  EXPECT_EQ(long_.graphe->core().edge_count(), 2u);  // the first half and its conjugate

  // Where the chain leads on past its end, the palindrome is cut only when the middle lies more
  // than 8000 from the start of the unbranching chain that leads into it (7993 + 13 - 6 = 8000 for
  // the shorter way in).
  for (const auto& [entree, coupes] : std::vector<std::pair<std::size_t, std::uint64_t>>{{7998, 0}, {7999, 1}}) {
    const std::string avant = std::string(5, 'C') + std::string(entree - 10, 'A') + "GATTA";
    auto chaine =
        gb::construire_graphe({ct::Sequence::depuis_texte(avant), ct::Sequence::depuis_texte("GATTACAAATTTGTAATC")}, 5);
    ASSERT_EQ(chaine.aretes, 3u);
    EXPECT_EQ(gb::disrupt_self_conjugate(*chaine.graphe), coupes) << entree;
    EXPECT_EQ(chaine.graphe->core().edge_count(), coupes == 0 ? 3u : 4u) << entree;
  }

  Environnement e(Vars{{"GASM_POST_SIMPL", "0"}});
  auto g = gb::construire_graphe({ct::Sequence::depuis_texte("AACGTT")}, 5);
  const auto rapport = gb::run_post_simplification_with_params(
      *g.graphe, gb::construire_reglages(std::nullopt, std::nullopt, 5, 100, true, false, 5.0));
  EXPECT_TRUE(rapport.tours.empty());
  EXPECT_EQ(rapport.self_conjugate + rapport.isolated + rapport.low_coverage, 0u);
  EXPECT_EQ(g.graphe->core().edge_count(), 1u);
}
