// The sequence outputs of repeat resolution: the letters of a path (edges joined across their
// overlaps, trims and gaps), its coverage, the sorted and numbered list of output sequences, the
// FASTA and ".paths" texts, and the scaffold paths of the GFA file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/graphasm/repeat_resolution/path_container.hpp"

namespace orvan::graphasm::output {
class Ecrivain;
}

namespace orvan::graphasm::repeat_resolution::scaffold {

struct ScaffoldInfo {
  std::string sequence;
  std::string name;  // empty until numbered
  PathId id;
  double coverage_ = 0.0;

  std::size_t length() const { return sequence.size(); }
  double coverage() const { return coverage_; }
};

// Letters from..min(to, size) of s; empty when from is not below both.
std::string subseq(std::string_view s, std::size_t from, std::size_t to);
// "NODE_<n>_length_<length>_cov_<coverage, six decimals>".
std::string make_contig_id(std::uint64_t n, std::size_t length, double coverage);
// Sum of edge coverage times edge length over the path's length (gaps included); 0 for a path
// of length 0.
double path_coverage(const PathGraph& g, const BidirectionalPath& p);

struct ScaffoldSequenceMaker {
  static std::string make_sequence(const PathGraph& g, std::uint64_t k, const BidirectionalPath& p);
};

// Longer first; at equal length the clearly higher coverage first (4 units in the last place
// count as equal).
bool avant(const ScaffoldInfo& a, const ScaffoldInfo& b);

struct ContigWriter {
  // The first member of every pair with edges and a length, made into letters; shorter than K
  // dropped; sorted and numbered from 1.
  static std::vector<ScaffoldInfo> output_paths(const PathGraph& g, std::uint64_t k, const PathContainer& paths);
};

// ">name", then the letters by 60.
void write_scaffolds(output::Ecrivain& w, const std::vector<ScaffoldInfo>& infos);

struct PathWriter {
  // Oriented canonical ids; "," between directly joined edges, ";" and a line feed elsewhere.
  static std::string to_path_string(const PathGraph& g, const BidirectionalPath& p);
};

// Jump lines for every non-adjacent or gapped junction of the listed scaffolds (each pair of
// edges once), then one path line per scaffold, after the segments and links of the same graph.
void write_gfa_paths12(output::Ecrivain& w, const std::vector<ScaffoldInfo>& infos, const PathContainer& paths,
                       const PathGraph& g);

}  // namespace orvan::graphasm::repeat_resolution::scaffold
