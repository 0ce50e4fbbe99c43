// Bulge removal: an edge with a nearly equally long alternative path between its ends is folded
// onto that path (cut in proportion to the path's edges, each piece glued onto its path edge).
// The candidate queue of the batched strategy lives here too, kept in step with the graph by
// its handler.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "orvan/graphasm/simplification/file_effacable.hpp"
#include "orvan/graphasm/simplification/graphe.hpp"

namespace orvan::graphasm::simplification {

// Tolerant double comparisons: almost equal within four units in the last place; never for NaN.
bool presque_egaux_ulp(double a, double b);
// a definitely greater than b.
bool gr_ulp(double a, double b);
// The forward depth-first search instead of the default one (GASM_BR_PATH = "dfs", read once).
bool recherche_dfs();
bool projection_active();

enum class RejetBulle { HorsBornes, SansChemin, RejetCouverture };

// Either the alternative path (from the start of the edge to its end) or why there is none.
struct ResultatBulle {
  std::vector<EdgeId> chemin;
  std::optional<RejetBulle> rejet;
  static ResultatBulle refus(RejetBulle r) { return {{}, r}; }
};

struct ParamsAlternative {
  std::uint64_t longueur_max;
  double delta_relatif_max;
  std::uint64_t delta_max;
  double couverture_relative_max;
  // An edge at least this deep is genome sequence (a repeat copy's own variant), never folded.
  double couverture_gardee = std::numeric_limits<double>::infinity();
};

// Admission to the bulge queue: (admitted, priority = raw coverage / length).
std::pair<bool, double> evaluer_ajout(const Coeur& g, EdgeId e, std::uint64_t borne);

struct EtatFileBulles {
  FileEffacable file;
  // The handler's edits of `file`, applied by their own thread until the next batch is taken.
  FileEffacableDifferee editions{file};
  // The edges of one batch that are searched one by one: a few thousand at most.
  FileEffacable locale{FileEffacable::Timbres::Creux};
  bool remplie = false;
  bool active = true;
  bool emprunte = false;
};

class FileBulles {
 public:
  FileBulles(Graphe& g, std::uint64_t borne);
  ~FileBulles();
  FileBulles(const FileBulles&) = delete;
  FileBulles& operator=(const FileBulles&) = delete;
  const std::shared_ptr<EtatFileBulles>& etat() const { return etat_; }
  std::uint64_t borne() const { return borne_; }

 private:
  std::shared_ptr<EtatFileBulles> etat_;
  std::uint64_t borne_;
};

class BulgeRemover {
 public:
  static BulgeRemover new_with_delta(Graphe& g, std::uint64_t longueur_max, double couverture_relative_max) {
    return BulgeRemover(g, longueur_max, couverture_relative_max);
  }

  std::vector<EdgeId> remove_bulges(bool projection);
  std::vector<EdgeId> remove_bulges_paralleles(FileBulles& file, bool primaire, bool projection);
  ResultatBulle chercher_alternative(EdgeId e) const;
  ParamsAlternative params_alternative() const {
    return {longueur_max_, delta_relatif_max_, delta_max_, couverture_relative_max_, couverture_gardee_};
  }
  void set_couverture_gardee(double c) { couverture_gardee_ = c; }
  std::size_t traiter_ensemble_local(EtatFileBulles& etat, bool projection, std::vector<EdgeId>& retirees);
  void set_statistiques(bool s) { statistiques_ = s; }

  static double cov(const Coeur& g, EdgeId e);
  // Start with at least two ways out and end with at least two ways in.
  static bool condition_necessaire(const Coeur& g, EdgeId e);
  static ResultatBulle alternative_standard(const Coeur& g, const ParamsAlternative& p, EdgeId e);
  static ResultatBulle alternative_dfs(const Coeur& g, const ParamsAlternative& p, EdgeId e);
  // Gives back the calling thread's search tables, kept from edge to edge; the next search on the
  // thread makes them again.
  static void rendre_brouillon_du_fil();
  static bool condition_chemin_simple(const Coeur& g, EdgeId e, const std::vector<EdgeId>& chemin);
  // The edges the glues and compressions produced, or nothing (and no change) when the
  // projection does not apply.
  static std::optional<std::vector<EdgeId>> projeter_bulle(Graphe& g, EdgeId e, const std::vector<EdgeId>& chemin);
  static void coller(Graphe& g, EdgeId e, const std::vector<EdgeId>& chemin, bool projection);

 private:
  BulgeRemover(Graphe& g, std::uint64_t longueur_max, double couverture_relative_max)
      : graphe_(&g), longueur_max_(longueur_max), couverture_relative_max_(couverture_relative_max) {}
  Graphe* graphe_;
  std::uint64_t longueur_max_;
  double couverture_relative_max_;
  double couverture_gardee_ = std::numeric_limits<double>::infinity();
  std::uint64_t delta_max_ = 3;
  double delta_relatif_max_ = 0.1;
  bool statistiques_ = false;
};

}  // namespace orvan::graphasm::simplification
