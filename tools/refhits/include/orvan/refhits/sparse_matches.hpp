// The sparse mapping run ("-Sparse"): the query's database k-mers are counted and the templates
// that best explain them are written, one greedy choice a line, to a table (<prefix>.spa).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "orvan/refhits/mapping_options.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "orvan/refhits/sparse_count.hpp"

namespace orvan::refhits {

// The query k-mers found in the index, each with its template list and occurrence count, and
// the per-template sums over them. Lists are stored back to back: entry i holds
// templates[ends[i-1] .. ends[i]) (from 0 for the first).
struct SparseTally {
  std::vector<std::uint32_t> kmers_of;   // C: entries naming each template
  std::vector<std::uint64_t> score_of;   // S: occurrences of those entries
  std::vector<std::uint32_t> templates;  // the entries' template lists
  std::vector<std::size_t> ends;         // end of each entry's list in `templates`
  std::vector<std::uint64_t> weights;    // occurrence count of each entry
  std::uint64_t matches = 0;             // H: occurrences of every found k-mer

  std::size_t entries() const { return weights.size(); }
};

// Looks every counted k-mer up in the index (in ascending k-mer order) and sums it into the
// tally of the index's `db_size` template slots. A k-mer the index does not hold is skipped.
SparseTally tally_sparse_kmers(const HashMapRefhits& map, const KmerCounts& counts);

// The per-template figures a sparse database keeps in its length file beside the lengths.
struct SparseTemplates {
  std::vector<std::uint32_t> l2, l3;  // the second and third count of each template slot
  std::vector<std::string> names;     // template t is named by names[t - 1]
};

// Reads <db>.length.b (3n + 1 words at least) and <db>.name for an index of n template slots.
// Throws "DB needs to sparse indexed, to run a sparse mapping." for a length file of a plain
// index and "missing template names" when the name file has fewer than n - 1 lines.
SparseTemplates read_sparse_templates(const std::string& db, std::uint32_t n);

struct BestMatchSettings {
  std::uint8_t order = 0;  // "-ss": 0 score first (q), 1 coverage first (c), 2 depth first (d)
  double min_coverage = 1.0;
  double min_depth = 0.0;
  double p_value = 0.05;
  std::uint64_t index_kmers = 0;  // N: the k-mers of the index
  std::uint64_t query_kmers = 0;  // K: the k-mers formed from the query
};

namespace sparse_count {

// The header line of the sparse table.
extern const char* const kTableHeader;

// The best-match passes: while k-mer entries remain, picks the best template by the settings'
// order among those that pass the coverage, depth and significance tests, appends its line to
// `out` and removes the entries that name it. Consumes the tally.
void write_best_matches(SparseTally& tally, const SparseTemplates& db, const BestMatchSettings& settings,
                        std::string& out);

}  // namespace sparse_count

// The whole sparse run of `options` (index, counting pass, table to <prefix>.spa or to standard
// output for the prefix "--"); progress on `err`. Throws on failure.
void run_sparse_mapping(const MappingOptions& options, std::ostream& err);

}  // namespace orvan::refhits
