// Cluster mappings and sets and the helpers that count, split and convert them.
#include "orvan/protscan/cluster_types.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvan::protscan {
namespace {

using Indices = std::vector<std::size_t>;

TEST(ClusterTypes, MappingQueriesAndSets) {
  // Entry i names the centroid of sequence i, and -1 means none: 0 and 1 belong to 0, 2 and 4 to
  // 2, and 3 is unmapped.
  const ClusterMapping m{{0, 0, 2, -1, 2}};
  const ClusterSet s = ClusterSet::from_mapping(m);
  EXPECT_EQ(s.centroids, (Indices{0, 2}));
  EXPECT_EQ(s.members, (std::vector<Indices>{{0, 1}, {2, 4}}));
  EXPECT_EQ(cluster::cluster_sorted(m).members, s.members);
  // Unlike the sets above, this member list leaves out the centroids themselves; sequence 3
  // appears in neither list.
  const auto [centroids, members] = cluster::split_centroids(m);
  EXPECT_EQ(centroids, (Indices{0, 2}));
  EXPECT_EQ(members, (Indices{1, 4}));
  EXPECT_EQ(m.unmapped(), Indices{3});
  EXPECT_EQ(m.num_clusters(), 2u);
  EXPECT_EQ(m.num_clustered(), 4u);
  EXPECT_EQ(cluster::member_counts(m), (std::vector<std::uint64_t>{2, 0, 2, 0, 0}));
  // Centroid 7 is out of range for two sequences and is not counted.
  EXPECT_EQ(cluster::member_counts(ClusterMapping{{7, 1}}), (std::vector<std::uint64_t>{0, 1}));

  EXPECT_TRUE(ClusterMapping::new_singletons(0).entries.empty());
  EXPECT_TRUE(ClusterMapping::new_singletons(-3).entries.empty());
  EXPECT_EQ(ClusterMapping::new_singletons(3).entries, (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(ClusterMapping::new_unclustered(2).entries, (std::vector<std::int64_t>{-1, -1}));

  ClusterSet built;
  // Returns the new cluster's position, which add_member takes, and not the centroid's index 5.
  // The centroid becomes the first member.
  EXPECT_EQ(built.add_cluster(5), 0u);
  built.add_member(0, 8);
  EXPECT_EQ(built.members[0], (Indices{5, 8}));
  // No cluster 1 exists, so the call must end the process; the death test runs it in a child
  // process.
  EXPECT_DEATH(built.add_member(1, 3), "");
}

TEST(ClusterTypes, SizeStatistics) {
  struct Case {
    std::vector<std::int64_t> entries;
    ClusterSizeStats want;
  };
  // Expected values are clusters, singletons, smallest, largest, mean and middle size. Sizes 1 and
  // 3 give 3 as the middle, the upper of the two. Unmapped entries count nowhere.
  const std::vector<Case> cases{
      {{0, 0, 2, -1, 2}, {2, 0, 2, 2, 2.0, 2}},    {{0, 1, 1, 1}, {2, 1, 1, 3, 2.0, 3}}, {{}, {}}, {{-1, -1}, {}},
      {{4, 4, 4, 0, 1}, {3, 2, 1, 3, 5.0 / 3, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(cluster::cluster_size_stats(ClusterMapping{c.entries}), c.want);
}

TEST(ClusterTypes, AssignmentsFromCandidatesAndMemberLists) {
  const double nan = std::nan("");
  std::vector<AssignmentCandidate> c{
      {0, 5, 90, 10, 2.0}, {0, 7, 85, 95, 1.0}, {9, 1, 99, 99, 0.0}, {1, 3, nan, 99, 0.0}};
  // Sequence 0 takes 7 for its lower cost. Sequence 9 is out of range, and a NaN coverage never
  // passes, so 1 stays unmapped.
  EXPECT_EQ(cluster::centroid_assignments(c, 2, 80, false).entries, (std::vector<std::int64_t>{7, -1}));
  EXPECT_EQ(cluster::centroid_assignments(c, 2, 80, true).entries, (std::vector<std::int64_t>{7, -1}));
  c[1].cost = 2.0;
  // At equal cost 5 wins, but the mutual switch below rejects it for its second coverage of 10.
  EXPECT_EQ(cluster::centroid_assignments(c, 2, 80, false).entries, (std::vector<std::int64_t>{5, -1}));
  EXPECT_EQ(cluster::centroid_assignments(c, 2, 80, true).entries, (std::vector<std::int64_t>{7, -1}));

  const std::vector<Indices> lists{{1, 2}, {2, 9}};
  const Indices centroids{1, 3};
  // Sequence 2 is in both lists and the later one wins; 9 is out of range. Centroid 3 stays
  // unmapped because its own list lacks it.
  EXPECT_EQ(cluster::member_to_centroid_mapping(lists, centroids, 4).entries,
            (std::vector<std::int64_t>{-1, 1, 3, -1}));
  // The second list has no centroid and is ignored, so 2 stays with 1.
  EXPECT_EQ(cluster::member_to_centroid_mapping(lists, Indices{1}, 4).entries,
            (std::vector<std::int64_t>{-1, 1, 1, -1}));
}

}  // namespace
}  // namespace orvan::protscan
