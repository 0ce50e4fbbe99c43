// Distance estimation of a paired library: raw read-pair distances become clustered points at the
// distances the graph allows (simple estimator), light points are filtered out, mirrored clusters
// merged, and the result is corrected against the graph: contradictory points around long edges
// removed, points along the unique paths they imply added.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "orvan/graphasm/paired_info/buffer_apparie.hpp"
#include "orvan/graphasm/paired_info/path_processor.hpp"
#include "orvan/graphasm/paired_info/statistiques.hpp"

namespace orvan::graphasm::paired_info {

using Journal = std::vector<std::string>;

// Settings of the two estimators for one paired-end library.
struct ReglagesDeBibliotheque {
  double insert_size = 0;
  double deviation = 0;
  std::uint64_t read_length = 0;  // longest read
  HistogrammeInsert histogram;
};

// Sizes derived from the library for the distance finder and the estimators.
struct GrandeursDeDistance {
  std::uint64_t insert_size_arrondi = 0;
  double deviation = 0;      // truncated to an integer
  std::int32_t gap_min = 0;  // rounded insert size - 2 x read length
  std::int32_t linkage = 0;  // maximal gap inside one cluster
  float deviation_max = 0;   // 2 x deviation, truncated
};
GrandeursDeDistance grandeurs_de_distance(const ReglagesDeBibliotheque& r);

// Graph distances (ascending) weighted by the raw points (start distances, sorted) nearest to them.
std::vector<DistancePonderee> distances_estimees(std::span<const RawPoint> points,
                                                 std::span<const std::uint64_t> distances_graphe, float l1, float l2,
                                                 float deviation_max);

class DistanceEstimator {
 public:
  DistanceEstimator(const Graphe& g, const BufferBrut& brut, const GraphDistanceFinder& finder, std::int32_t linkage,
                    float deviation_max)
      : g_(g), brut_(brut), finder_(finder), linkage_(linkage), deviation_max_(deviation_max) {}
  // Clustered points of every canonical pair of the raw index into `sortie`.
  void estimate(BufferClusterise& sortie) const;

 private:
  const Graphe& g_;
  const BufferBrut& brut_;
  const GraphDistanceFinder& finder_;
  std::int32_t linkage_;
  float deviation_max_;
};

// Removes the points lighter than the threshold; logs the index size before and after.
void filtrer_par_poids(const Graphe& g, BufferClusterise& index, double seuil, Journal& journal);
// Merges the first cluster of a pair with the mirrored cluster it meets into one point at 0.
void refine_paired_info(const Graphe& g, BufferClusterise& index, Journal& journal);

// Each stored pair once: of a pair and its conjugate pair, the smaller.
std::vector<BufferClusterise::Paire> couples_canoniques(const BufferClusterise& b);

// A distance point from a base edge to another edge; d from start to start.
struct PairInfo {
  core_graph::EdgeId first;
  core_graph::EdgeId second;
  Point point;
  friend bool operator==(const PairInfo&, const PairInfo&) = default;
};
struct PathInfo {
  core_graph::EdgeId base;
  std::vector<PairInfo> infos;
  void push_back(const PairInfo& p) { infos.push_back(p); }
};

// The part next to e2 shared by every admissible path from e to e2, from e towards e2.
std::vector<core_graph::EdgeId> fin_des_chemins_communs(const Graphe& g, const Distances& distances,
                                                        core_graph::EdgeId e, core_graph::EdgeId e2,
                                                        std::uint64_t max_len);
// The points of e split along the paths they imply. Empty when the insert size does not reach
// past K + 2 (no path length can be bounded).
std::vector<PathInfo> chemins_decoupes(const BufferClusterise& index, const Graphe& g, core_graph::EdgeId e,
                                       std::uint64_t k, std::uint64_t is, double var);

bool is_consistent(const Graphe& g, core_graph::EdgeId e1, const Point& p1, core_graph::EdgeId e2, const Point& p2);
bool clusters_intersect(const Point& p, const Point& q);

// "Paired info stats: missing = {}; contradictional = {}".
std::string correct_paired_info(const Graphe& g, BufferClusterise& index, BufferClusterise& scratch, std::uint64_t k,
                                std::uint64_t is, double var);

// Fills the clustered index from the raw index; returns the log lines.
Journal estimate_paired_distances(const Graphe& g, const BufferBrut& brut, BufferClusterise& index,
                                  BufferClusterise& travail, const ReglagesDeBibliotheque& reglages, std::uint64_t k);

}  // namespace orvan::graphasm::paired_info
