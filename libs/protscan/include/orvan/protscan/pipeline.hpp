// One protein search from start to end: configuration, database, queries, extension, filters
// and the chosen report.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvan/protscan/api.hpp"
#include "orvan/protscan/config.hpp"
#include "orvan/protscan/psdb.hpp"
#include "orvan/protscan/score_matrix.hpp"

namespace orvan::protscan {

struct SearchConfig {
  ScoreMatrix score_matrix = ScoreMatrix::default_blosum62();
  double evalue = 0.001;
  std::uint64_t max_target_seqs = 25;
  std::uint64_t block_letters = 2'000'000'000;
  std::uint32_t max_hsps = 1, threads = 1, index_chunks = 4;
  static SearchConfig default_lsearchp() { return {}; }
};

// Refuses, naming the options, a matrix or gap pair the scoring scheme does not know.
SearchConfig build_search_config(const AlignArgs& args);

// A process's share of a multi-node run.
class NodeAssignment {
 public:
  // base::Error "--total-nodes must be >= 1" or "--node-id (i) must be < --total-nodes (n)".
  static NodeAssignment create(std::uint32_t node_id, std::uint32_t total_nodes);
  bool owns(std::uint64_t item) const { return total_nodes_ < 2 || item % total_nodes_ == node_id_; }
  std::string output_suffix() const;
  std::uint32_t node_id() const { return node_id_; }
  std::uint32_t total_nodes() const { return total_nodes_; }

 private:
  NodeAssignment(std::uint32_t id, std::uint32_t total) : node_id_(id), total_nodes_(total) {}
  std::uint32_t node_id_, total_nodes_;
};
// True when every item 0..items-1 is owned by exactly one node.
bool verify_partition_complete(std::uint64_t items, std::uint32_t total_nodes);

// True for an existing file whose first eight bytes are the ".psdb" magic.
bool is_psdb_file(const std::string& path);

// (subject identifier, query identifier): first words of the titles; "?" for an unknown subject.
std::pair<std::string, std::string> ids_for(const std::vector<SequenceRecord>& db, std::uint32_t subject_id,
                                            const std::string& query_title);

// Runs the search; throws IoError. Without an output path the report goes to standard output;
// with one it is written beside the target and renamed over it when the run succeeds.
SearchSummary run_lsearchp_scaffold(const std::string& query, const std::string& db,
                                    const std::optional<std::string>& out, const AlignArgs& args);

// The options that build_lsearchp_args gives, parsed; EntryError when they do not parse.
AlignArgs build_lsearchp_args(const std::string& query, const std::string& db, const std::string& out, double evalue,
                              std::uint32_t threads, const std::string& outfmt);
SearchSummary run_lsearchp_simple(const std::string& query, const std::string& db, const std::string& out,
                                  double evalue, std::uint32_t threads, const std::string& outfmt);

}  // namespace orvan::protscan
