// Classification databases built from whole genomes under a taxonomy table: the databases the
// bundle installs. Every minimizer of a taxon's genomes maps to that taxon, or to the lowest
// common ancestor of the taxa that share it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvan/taxsorter/db_writer.hpp"

namespace orvan::taxsorter::dbwriter {

// A taxonomy table: one taxon a line, "taxon_id<TAB>parent_id<TAB>rank<TAB>name"; blank lines
// and lines starting with '#' are skipped. Exactly one taxon is its own parent (the root). The
// nodes come out numbered parents first with siblings consecutive (in the order of their ids),
// under node 0, as the classifier's taxonomy file wants them.
struct TaxonomyTable {
  std::vector<Node> nodes;
  std::unordered_map<std::uint64_t, std::uint64_t> internal;  // taxon id -> node number
  std::vector<std::uint32_t> depth;                           // per node, the root at 1
};
// Throws base::Error naming the line for a malformed line, a taxon listed twice, a parent not
// listed, no root or several, or a taxon that does not lead to the root.
TaxonomyTable parse_taxonomy_table(std::string_view text);

// A genome table: "taxon_id<TAB>path" a line (blank and '#' lines skipped); a relative path is
// taken from `base`. Every taxon must be in the taxonomy. Throws base::Error naming the line.
struct GenomeFile {
  std::uint64_t taxon;  // node number
  std::filesystem::path path;
};
std::vector<GenomeFile> parse_genome_table(std::string_view text, const TaxonomyTable& taxonomy,
                                           const std::filesystem::path& base);

// What a build took in, per taxon id: sequences, bases and distinct minimizers of its own.
struct TaxonTally {
  std::uint64_t sequences = 0;
  std::uint64_t bases = 0;
};

// Reads every genome file (FASTA, compressed or not) and writes opts.tsd, taxo.tsd and hash.tsd
// into `directory`, and their set record, each under a temporary name renamed when all are
// written (under the folder's lock, the record last). A genome
// file without any sequence, or that cannot be read, is an error (base::Error naming it).
// Returns the tally per taxon id, in the order of the genome table. `before_switch`, when given, is
// handed the tallies once the files are staged and before they are switched in: what it throws (a
// summary that could not be written) leaves the folder as it was.
using Tallies = std::vector<std::pair<std::uint64_t, TaxonTally>>;
Tallies build_genome_database(const std::filesystem::path& directory, const DatabaseOptions& options,
                              const TaxonomyTable& taxonomy, const std::vector<GenomeFile>& genomes,
                              const std::vector<std::filesystem::path>& tables = {},
                              const std::function<void(const Tallies&)>& before_switch = {});

}  // namespace orvan::taxsorter::dbwriter
