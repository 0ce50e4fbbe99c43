// Cluster mappings, cluster sets and the helpers over them.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <unordered_set>

#include "orvan/protscan/cluster_types.hpp"

namespace orvan::protscan {

// Holds a clustering as one signed entry per sequence, the index of its centroid or -1 while
// unassigned, and turns it into member lists, counts and statistics. The grouping helper is the
// shared step: the cluster sets and the size statistics both read its ordered map, so clusters
// come out by ascending centroid. The last two functions go the other way and fill a mapping that
// starts as all -1.
ClusterMapping ClusterMapping::new_singletons(std::int64_t count) {
  ClusterMapping m;
  for (std::int64_t k = 0; k < count; ++k) m.entries.push_back(k);
  return m;
}

ClusterMapping ClusterMapping::new_unclustered(std::uint64_t count) { return {std::vector<std::int64_t>(count, -1)}; }

// Counts distinct centroid values, not self-mapped sequences: entries {2, 2, -1} give 1 although
// sequence 2 is itself unassigned.
std::uint64_t ClusterMapping::num_clusters() const {
  std::unordered_set<std::int64_t> seen;
  for (const std::int64_t e : entries)
    if (e != -1) seen.insert(e);
  return seen.size();
}

std::uint64_t ClusterMapping::num_clustered() const {
  return static_cast<std::uint64_t>(
      std::count_if(entries.begin(), entries.end(), [](std::int64_t e) { return e != -1; }));
}

std::vector<std::size_t> ClusterMapping::unmapped() const {
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < entries.size(); ++k)
    if (entries[k] == -1) out.push_back(k);
  return out;
}

// An unknown cluster index ends the process; a repeated member is stored again.
void ClusterSet::add_member(std::size_t cluster, std::size_t member) {
  if (cluster >= members.size()) std::abort();
  members[cluster].push_back(member);
}

// The centroid becomes the first member of its own list, and the returned index is the one
// add_member takes.
std::size_t ClusterSet::add_cluster(std::size_t centroid) {
  centroids.push_back(centroid);
  members.push_back({centroid});
  return centroids.size() - 1;
}

namespace {
// Members of each distinct entry other than -1, by ascending entry.
std::map<std::int64_t, std::vector<std::size_t>> groups(const ClusterMapping& mapping) {
  std::map<std::int64_t, std::vector<std::size_t>> g;
  for (std::size_t k = 0; k < mapping.entries.size(); ++k)
    if (mapping.entries[k] != -1) g[mapping.entries[k]].push_back(k);
  return g;
}
}  // namespace

// A centroid is listed among its members only when its own entry points to itself.
ClusterSet ClusterSet::from_mapping(const ClusterMapping& mapping) {
  ClusterSet s;
  for (auto& [centroid, members] : groups(mapping)) {
    s.centroids.push_back(static_cast<std::size_t>(centroid));
    s.members.push_back(std::move(members));
  }
  return s;
}

std::vector<std::uint64_t> cluster::member_counts(const ClusterMapping& mapping) {
  const std::size_t n = mapping.entries.size();
  std::vector<std::uint64_t> counts(n, 0);
  // The unsigned cast turns -1 into the largest 64-bit value, so one comparison drops unassigned
  // and out-of-range entries alike.
  for (const std::int64_t e : mapping.entries)
    if (static_cast<std::uint64_t>(e) < n) ++counts[static_cast<std::size_t>(e)];
  return counts;
}

ClusterSet cluster::cluster_sorted(const ClusterMapping& mapping) { return ClusterSet::from_mapping(mapping); }

// Unassigned sequences land in neither list: {0, 0, -1, 3} gives {0, 3} and {1}.
std::pair<std::vector<std::size_t>, std::vector<std::size_t>> cluster::split_centroids(const ClusterMapping& mapping) {
  std::pair<std::vector<std::size_t>, std::vector<std::size_t>> out;
  for (std::size_t k = 0; k < mapping.entries.size(); ++k) {
    const std::int64_t e = mapping.entries[k];
    if (e == static_cast<std::int64_t>(k))
      out.first.push_back(k);
    else if (e != -1)
      out.second.push_back(k);
  }
  return out;
}

ClusterSizeStats cluster::cluster_size_stats(const ClusterMapping& mapping) {
  std::vector<std::uint64_t> sizes;
  for (const auto& [centroid, members] : groups(mapping)) sizes.push_back(members.size());
  ClusterSizeStats s;
  // Leaves before front(), back() and the division by the cluster count, which all need at least
  // one size.
  if (sizes.empty()) return s;
  std::sort(sizes.begin(), sizes.end());
  s.num_clusters = sizes.size();
  std::uint64_t total = 0;
  for (const std::uint64_t z : sizes) total += z, s.num_singletons += z == 1;
  s.min_size = sizes.front();
  s.max_size = sizes.back();
  s.mean_size = static_cast<double>(total) / static_cast<double>(sizes.size());
  // Upper median for an even count: sizes {1, 1, 2, 4} give 2, not 1.5.
  s.median_size = sizes[sizes.size() / 2];
  return s;
}

ClusterMapping cluster::centroid_assignments(std::span<const AssignmentCandidate> candidates, std::size_t n,
                                             double threshold, bool mutual) {
  ClusterMapping m = ClusterMapping::new_unclustered(n);
  // Starting at infinity lets the first finite cost win; a candidate whose cost is infinite or not
  // a number never assigns its member.
  std::vector<double> best(n, std::numeric_limits<double>::infinity());
  for (const AssignmentCandidate& c : candidates) {
    // Written as ">=" so that a value that is not a number never passes.
    if (!(c.member_cover >= threshold) || (mutual && !(c.centroid_cover >= threshold)) || c.member >= n) continue;
    // The strict comparison keeps the earlier candidate on equal costs, so input order decides
    // ties.
    if (c.cost < best[c.member]) {
      best[c.member] = c.cost;
      m.entries[c.member] = c.centroid;
    }
  }
  return m;
}

// Later lists overwrite earlier ones: a member in lists 0 and 2 ends with centroids[2]. Members at
// or beyond n are skipped.
ClusterMapping cluster::member_to_centroid_mapping(std::span<const std::vector<std::size_t>> members,
                                                   std::span<const std::size_t> centroids, std::size_t n) {
  ClusterMapping m = ClusterMapping::new_unclustered(n);
  // Lists without a matching centroid, or the reverse, are ignored.
  const std::size_t lists = std::min(members.size(), centroids.size());
  for (std::size_t i = 0; i < lists; ++i)
    for (const std::size_t member : members[i])
      if (member < n) m.entries[member] = static_cast<std::int64_t>(centroids[i]);
  return m;
}

}  // namespace orvan::protscan
