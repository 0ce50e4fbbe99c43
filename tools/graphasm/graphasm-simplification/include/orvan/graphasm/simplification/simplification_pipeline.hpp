// The simplification steps of one K: settings, shared helpers and the steps themselves (tips,
// erroneous connections, conditional removals, bulges). All run on the graph's thread and change
// the graph only through the observable graph, so every handler sees every edit.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "orvan/graphasm/simplification/file_persistante.hpp"
#include "orvan/graphasm/simplification/graphe.hpp"

namespace orvan::graphasm::simplification {

struct SimplificationParams {
  std::optional<double> ec_bound;       // coverage bound of the coverage-limited tip rule
  std::optional<double> detected_mean;  // mean k-mer coverage of the input, when detected
  std::uint64_t k = 0;
  std::uint64_t read_length = 0;
  double rctc = 2.0;
  std::uint64_t ec_lb = 10;
  double cb = 2.0;
  double bulge_length_factor = 3.0;
  double activation_coverage = 10.0;  // negative: never skip the initial cleaning
  bool isolate = false;
  bool main_iteration = false;
  // Read by the per-K pipeline and the bulge removal.
  bool init_tips = true;
  bool init_ec = true;
  bool init_isolated = true;
  double bulge_coverage_ratio = 1.1;

  // Isolate mode keeps every branch at least half as deep as single-copy sequence: there, a bulge's
  // weaker branch that deep is a repeat copy's own variant, and the copies' pairs can tell it apart.
  double bulge_kept_coverage() const {
    if (isolate && detected_mean && *detected_mean > 0) return *detected_mean / 2;
    return std::numeric_limits<double>::infinity();
  }

  void appliquer_mode_isolate() {
    bulge_coverage_ratio = 0.5;
    activation_coverage = -1.0;
    isolate = true;
    init_tips = init_ec = init_isolated = false;
  }
};

// Tolerant comparisons: values within four units in the last place count as equal.
bool presque_egaux(double a, double b);
bool inferieur(double a, double b);
bool inferieur_ou_egal(double a, double b);

bool perform_init_cleaning(const SimplificationParams& params);

struct EtatFileBulles;
// The pipeline's handle on the bulge candidate queue (defined with the bulge removal).
class FileBulles;

// A condition of the conditional removal, with the priority its queue uses.
class ConditionArete {
 public:
  virtual ~ConditionArete() = default;
  virtual bool check(const Coeur& g, EdgeId e) const = 0;
  virtual FonctionPriorite priorite() const = 0;
};

// Both ends touch no other edge, and the edge is at most `longueur_max` long.
class IsolatedEdgeBounded : public ConditionArete {
 public:
  explicit IsolatedEdgeBounded(std::uint64_t longueur_max) : longueur_max_(longueur_max) {}
  bool check(const Coeur& g, EdgeId e) const override;
  FonctionPriorite priorite() const override { return priorite_id_canonique; }

 private:
  std::uint64_t longueur_max_;
};

// Self-conjugate, at most k + 100 long, and of mean coverage at most 1 (or of length 0).
class SelfConjugateCondition : public ConditionArete {
 public:
  static SelfConjugateCondition new_k(std::uint64_t k) { return SelfConjugateCondition(k + 100); }
  explicit SelfConjugateCondition(std::uint64_t longueur_max) : longueur_max_(longueur_max) {}
  bool check(const Coeur& g, EdgeId e) const override;
  FonctionPriorite priorite() const override { return priorite_id_canonique; }

 private:
  std::uint64_t longueur_max_;
};

// Non-empty and of mean coverage at most the bound.
class CoverageUpperBound : public ConditionArete {
 public:
  explicit CoverageUpperBound(double borne) : borne_(borne) {}
  bool check(const Coeur& g, EdgeId e) const override;
  FonctionPriorite priorite() const override { return priorite_couverture_canonique; }

 private:
  double borne_;
};

struct SimplificationPipeline {
  // Mean coverage: raw coverage / length, 0 for an empty edge.
  static double avg_cov(const Coeur& g, EdgeId e);
  static std::uint64_t borne_de_tip(std::uint64_t read_length, std::uint64_t k, double coefficient);
  static std::uint64_t borne_bulles(std::uint64_t k, double facteur);
  // The bulge candidate queue, unless GASM_BR_PARALLEL is exactly "0".
  static std::shared_ptr<FileBulles> file_bulles(Graphe& g, std::uint64_t borne);

  // Tips.
  static std::optional<FilePersistante> file_pointes(Graphe& g);
  static bool is_tip_topology(const Coeur& g, EdgeId e);
  struct RegleTip {
    std::uint64_t longueur_max;
    bool relative;
    double ratio;
    std::optional<double> couverture_max;
  };
  static bool pointe_acceptee(const Coeur& g, EdgeId e, const std::vector<RegleTip>& regles, std::uint64_t borne);
  struct FileEtRemplissage {
    FilePersistante* file;
    bool remplir;
  };
  static std::vector<EdgeId> remove_tips_faithful(Graphe& g, const SimplificationParams& params, bool init,
                                                  std::optional<FileEtRemplissage> file);

  // Erroneous connections and conditional removal.
  static bool has_alternatives(const Coeur& g, EdgeId e);
  static std::uint64_t remove_ec_ordonne(Graphe& g, std::uint64_t longueur_max, double couverture_max,
                                         bool alternatives, bool rapport);
  static std::uint64_t remove_init_ec(Graphe& g, const SimplificationParams& params);
  static std::vector<EdgeId> retirer_aretes(Graphe& g, const ConditionArete& condition);

  // Bulges: one tour, batched when a queue is given, sequential otherwise.
  // An edge at least `couverture_gardee` deep is never folded.
  static std::vector<EdgeId> remove_bulges_tour(Graphe& g, FileBulles* file, bool primaire, std::uint64_t longueur_max,
                                                double couverture_relative_max,
                                                double couverture_gardee = std::numeric_limits<double>::infinity());
};

}  // namespace orvan::graphasm::simplification
