// Bounded searches of the assembly graph: shortest distances from one vertex on a monotone radix
// heap (at most 3000 vertices expanded, edges that would pass the bound not followed), and the
// enumeration of the paths between two vertices within a length window under fixed work limits.
#pragma once

#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::paired_info {

// Monotone radix heap: keys pushed are never below the last key taken out; among equal keys the
// last pushed comes out first.
template <class T>
class TasRadix {
 public:
  TasRadix() : seaux_(65), minima_(65, UINT64_MAX) {}

  void pousser(std::uint64_t cle, T valeur) {
    const unsigned s = seau(cle);
    seaux_[s].emplace_back(cle, std::move(valeur));
    if (cle < minima_[s]) minima_[s] = cle;
    ++taille_;
  }
  std::optional<std::pair<std::uint64_t, T>> extraire() {
    if (taille_ == 0) return std::nullopt;
    if (seaux_[0].empty()) tirer();
    if (seaux_[0].empty()) core_types::abandon("seau 0 non vide après tirer");
    std::pair<std::uint64_t, T> p = std::move(seaux_[0].back());
    seaux_[0].pop_back();
    if (seaux_[0].empty()) minima_[0] = UINT64_MAX;
    --taille_;
    return p;
  }
  // 0 for the last key taken out, otherwise the number of significant bits of (key XOR last).
  unsigned seau(std::uint64_t cle) const {
    return cle == dernier_ ? 0 : 64 - static_cast<unsigned>(std::countl_zero(cle ^ dernier_));
  }
  std::size_t len() const { return taille_; }
  bool est_vide() const { return taille_ == 0; }

 private:
  void tirer() {
    unsigned k = 1;
    while (k < 65 && seaux_[k].empty()) ++k;
    if (k == 65) return;
    dernier_ = minima_[k];
    auto entrees = std::move(seaux_[k]);
    seaux_[k].clear();
    minima_[k] = UINT64_MAX;
    for (auto& e : entrees) {
      const unsigned s = seau(e.first);
      if (e.first < minima_[s]) minima_[s] = e.first;
      seaux_[s].push_back(std::move(e));
    }
  }
  std::vector<std::vector<std::pair<std::uint64_t, T>>> seaux_;
  std::vector<std::uint64_t> minima_;
  std::uint64_t dernier_ = 0;
  std::size_t taille_ = 0;
};

inline constexpr std::uint64_t SOMMETS_MAX = 3000;

struct Distances {
  std::unordered_map<std::uint64_t, std::uint64_t> carte;  // vertex id -> distance from the start
  bool limite = false;                                     // more than 3000 vertices settled
};

Distances dijkstra_borne(const core_graph::GraphCore<core_graph::TM>& g, core_graph::VertexId depart,
                         std::uint64_t borne);

using Graphe = core_graph::GraphCore<core_graph::TM>;

// The edge's coverage counter per k-mer (0 for an edge of length 0).
double couverture(const Graphe& g, core_graph::EdgeId e);

// Receives each path found, from its end vertex back to its start.
class CollecteurDeChemins {
 public:
  virtual ~CollecteurDeChemins() = default;
  virtual void traiter_chemin_inverse(std::span<const core_graph::EdgeId> chemin) = 0;
};

// The distinct lengths of the paths found.
class CollecteurDeLongueurs final : public CollecteurDeChemins {
 public:
  explicit CollecteurDeLongueurs(const Graphe& g) : g_(g) {}
  void traiter_chemin_inverse(std::span<const core_graph::EdgeId> chemin) override;
  std::vector<std::uint64_t> longueurs() const { return {longueurs_.begin(), longueurs_.end()}; }

 private:
  const Graphe& g_;
  std::set<std::uint64_t> longueurs_;
};

// The paths found, each from the start vertex to the end vertex, in the order found.
class StockageDeChemins final : public CollecteurDeChemins {
 public:
  void traiter_chemin_inverse(std::span<const core_graph::EdgeId> chemin) override;
  const std::vector<std::vector<core_graph::EdgeId>>& chemins() const { return chemins_; }

 private:
  std::vector<std::vector<core_graph::EdgeId>> chemins_;
};

// Result bits of `PathProcessor::process`.
inline constexpr int PARCOURS_INTERROMPU = 1;  // call limit or repeated-vertex rule
inline constexpr int DISTANCES_LIMITEES = 2;   // the distance search stopped at its vertex limit
inline constexpr int APPELS_MAX = 3000;
inline constexpr int APPELS_AVANT_ELAGAGE = 500;
inline constexpr int PASSAGES_MAX = 5;

// Paths that end at a chosen vertex and start at a fixed one, walked backwards from the end,
// nearest and best-covered edges first, no longer than the bound of the distance search.
class PathProcessor {
 public:
  PathProcessor(const Graphe& g, core_graph::VertexId depart, std::uint64_t longueur_max);
  int process(core_graph::VertexId fin, std::uint64_t min_len, std::uint64_t max_len,
              CollecteurDeChemins& collecteur) const;
  const Distances& distances() const { return distances_; }

 private:
  const Graphe& g_;
  core_graph::VertexId depart_;
  Distances distances_;
};

// Paths from the end of e1 to the start of e2 whose length lies in [min_len, max_len].
std::vector<std::vector<core_graph::EdgeId>> chemins_entre_aretes(const Graphe& g, core_graph::EdgeId e1,
                                                                  core_graph::EdgeId e2, std::uint64_t min_len,
                                                                  std::uint64_t max_len);

// The graph distances a read pair of the library could span between two edges.
class GraphDistanceFinder {
 public:
  GraphDistanceFinder(const Graphe& g, std::uint64_t insert_size, double delta, std::uint64_t k, std::int32_t gap_min)
      : g_(g), is_(insert_size), delta_(delta), k_(k), gap_min_(gap_min) {}
  // For every key e2: the ascending distances from the start of e1 to the start of e2.
  void fill_graph_distances_lengths(core_graph::EdgeId e1,
                                    std::map<core_graph::EdgeId, std::vector<std::uint64_t>>& cibles) const;
  double borne_superieure_de_longueur_de_chemin() const;
  double borne_inferieure_de_longueur_de_chemin(core_graph::EdgeId e1, core_graph::EdgeId e2) const;

 private:
  const Graphe& g_;
  std::uint64_t is_;
  double delta_;
  std::uint64_t k_;
  std::int32_t gap_min_;
};

}  // namespace orvan::graphasm::paired_info
