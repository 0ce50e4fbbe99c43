// Cleaning and simplification of one K step's graph: the settings record, the initial cleaning,
// the cycles of tips, bulges and erroneous connections, and the post-simplification.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "orvan/graphasm/bin/run_k.hpp"
#include "orvan/graphasm/simplification/simplification_pipeline.hpp"

namespace orvan::graphasm::bin {

struct ReglagesSimplification {
  simplification::SimplificationParams base;  // its `isolate` flag is the early-only switch
  std::uint64_t cycle_iterations = 10;
  double cov_cutoff = 0.0;
};

// The settings of a K step: the detected bound and mean of the coverage model, the cutoff,
// isolate mode, and GASM_CYCLE_ITER.
ReglagesSimplification construire_reglages(std::optional<double> ec_bound, std::optional<double> moyenne_detectee,
                                           std::uint64_t K, std::uint64_t L, bool dernier, bool isolate,
                                           double cov_cutoff);

// Initial cleaning: self-conjugate edges, then (when enabled) tips, EC and isolated edges, then
// compression. The counts go into the result record.
void run_initial_cleaning_with_params(Graphe& g, const ReglagesSimplification& r, KStageResult& resultat);
std::vector<CompteursCycle> run_main_simplification_with_params(Graphe& g, const ReglagesSimplification& r);
CompteursPostSimpl run_post_simplification_with_params(Graphe& g, const ReglagesSimplification& r);
std::uint64_t disrupt_self_conjugate(Graphe& g);
std::uint64_t borne_bulles(std::uint64_t K, double coefficient);

// The whole sequence of a K step from the edge-based estimator to the average coverage.
void nettoyer_et_simplifier(Graphe& g, const EntreesK& e, std::optional<double> ec_bound,
                            std::optional<double> moyenne_detectee, double cov_cutoff, KStageResult& resultat,
                            std::chrono::steady_clock::time_point t0);

}  // namespace orvan::graphasm::bin
