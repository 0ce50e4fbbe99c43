// Results of clustering: a mapping holds, per sequence, the index of its centroid (its own index
// for a centroid, -1 for a sequence in no cluster); a cluster set lists members per centroid.
// The helpers count, group, split and convert mappings; all are pure functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace orvan::protscan {

struct ClusterMapping {
  std::vector<std::int64_t> entries;

  static ClusterMapping new_singletons(std::int64_t count);
  static ClusterMapping new_unclustered(std::uint64_t count);
  std::uint64_t num_clusters() const;   // distinct entries other than -1
  std::uint64_t num_clustered() const;  // entries other than -1
  std::vector<std::size_t> unmapped() const;
};

struct ClusterSet {
  std::vector<std::vector<std::size_t>> members;
  std::vector<std::size_t> centroids;

  // Appends to an existing cluster; any other position stops the program.
  void add_member(std::size_t cluster, std::size_t member);
  // A new cluster whose member list holds its centroid; returns its position.
  std::size_t add_cluster(std::size_t centroid);
  // One cluster per distinct entry, ascending; members ascending.
  static ClusterSet from_mapping(const ClusterMapping& mapping);
};

struct ClusterSizeStats {
  std::uint64_t num_clusters = 0, num_singletons = 0, min_size = 0, max_size = 0;
  double mean_size = 0;
  std::uint64_t median_size = 0;  // the upper middle size for an even count
  bool operator==(const ClusterSizeStats&) const = default;
};

struct AssignmentCandidate {
  std::size_t member = 0;
  std::int64_t centroid = 0;
  double member_cover = 0, centroid_cover = 0;
  double cost = 0;  // the lowest wins; the first of equal costs stays
};

namespace cluster {
// Element i counts the entries equal to i.
std::vector<std::uint64_t> member_counts(const ClusterMapping& mapping);
ClusterSet cluster_sorted(const ClusterMapping& mapping);
// Ascending centroids (entry equals index) and members (entry neither index nor -1).
std::pair<std::vector<std::size_t>, std::vector<std::size_t>> split_centroids(const ClusterMapping& mapping);
ClusterSizeStats cluster_size_stats(const ClusterMapping& mapping);
// Per member, the centroid of its cheapest candidate covering at least `threshold` (on both sides
// when `mutual`); -1 where no candidate qualifies.
ClusterMapping centroid_assignments(std::span<const AssignmentCandidate> candidates, std::size_t n, double threshold,
                                    bool mutual);
// Member list i mapped to centroid i; later lists win, indices not below n are ignored.
ClusterMapping member_to_centroid_mapping(std::span<const std::vector<std::size_t>> members,
                                          std::span<const std::size_t> centroids, std::size_t n);
}  // namespace cluster

}  // namespace orvan::protscan
