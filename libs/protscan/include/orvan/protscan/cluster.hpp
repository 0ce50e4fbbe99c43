// Greedy clustering of protein sequences: one LinClust round (candidates share a k-mer minimizer,
// members pass an ungapped identity and coverage test against the centroid) and the cascade of
// stricter rounds that evicts and reassigns members. Results never depend on the thread count.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "orvan/protscan/cluster_types.hpp"
#include "orvan/protscan/config.hpp"

namespace orvan::protscan {

using ClusterSeq = std::vector<std::int8_t>;  // residue codes, letter in the low five bits

struct LinclustConfig {
  double approx_id = 0.5;    // fraction 0..1
  double member_cover = 80;  // percent
  std::size_t num_minimizers = 20;
  std::uint8_t kmer_size = 14;
  bool mutual_cover = false;  // the centroid's coverage must reach member_cover too
};

struct CascadedConfig {
  std::vector<double> identity_steps{0.3, 0.5, 0.7, 0.9};
  std::vector<double> coverage_steps{80.0, 80.0, 80.0, 80.0};  // a round without an entry uses 80
  std::size_t num_minimizers = 20;
  bool linclust_first = true;
  bool mutual_cover = false;
  std::uint8_t kmer_size = 14;
  static CascadedConfig defaults() { return {}; }
};

struct ClusterSummary {
  std::uint64_t num_sequences = 0, num_clusters = 0, num_assigned = 0, num_singletons = 0;
  bool operator==(const ClusterSummary&) const = default;
};

using InverseIndex = std::unordered_map<std::uint64_t, std::vector<std::size_t>>;

namespace cluster {
// Ungapped test from the first residue of both: identity over the shorter length, member coverage
// (and the centroid's when `mutual`) in percent. A value equal to its threshold passes.
bool validate_pair(std::span<const std::int8_t> centroid, std::span<const std::int8_t> member, double approx_id,
                   double member_cover, bool mutual);
std::vector<std::uint64_t> extract_kmer_hashes(std::span<const std::int8_t> seq, std::uint8_t k);
// The smallest distinct k-mer hashes, ascending, at most `count` of them.
std::vector<std::uint64_t> extract_minimizers(std::span<const std::int8_t> seq, std::uint8_t k, std::size_t count);
InverseIndex build_inverse_index(std::span<const ClusterSeq> seqs, std::uint8_t k, std::size_t count);
ClusterMapping run_linclust(std::span<const ClusterSeq> seqs, const LinclustConfig& config);
ClusterMapping run_linclust_scaffold(std::int64_t count);
ClusterMapping run_cascaded(std::span<const ClusterSeq> seqs, const CascadedConfig& config);
ClusterMapping run_cascaded_scaffold(std::int64_t count, const CascadedConfig& config);
// The rounds the command builds for a target identity: the looser of 0.3, 0.5, 0.7, then the target.
CascadedConfig cascade_for(double approx_id, double member_cover, bool mutual_cover, std::uint8_t kmer_size);
}  // namespace cluster

// Clusters the sequences of the FASTA file `db` and writes "centroid<TAB>member" lines, sorted by
// the centroid's then the member's file position, to `out` (replaced only on success) or standard
// output. Throws IoError.
ClusterSummary run_cluster_command(const ClusterArgs& args);

}  // namespace orvan::protscan
