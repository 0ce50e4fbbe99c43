// The best explanation of a contig by its alignments: a chain along the contig that covers the
// most bases at high identity, paying for every breakpoint and overlap, and the near-best
// alternatives that make a contig ambiguous.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/asmqual/ca/breakpoints.hpp"
#include "orvan/asmqual/ca/mapping.hpp"
#include "orvan/asmqual/ca/params.hpp"

namespace orvan::asmqual::ca {

struct ScoredSet {
  std::vector<std::size_t> indexes;  // into BestSets::aligns, ascending
  double score = 0;
  std::int64_t uncovered = 0;
};

struct BestSets {
  std::vector<Mapping> aligns;
  std::vector<ScoredSet> best_sets;  // best first
  bool ambiguous = false;
  bool too_many_sets = false;
};

struct Penalties {
  double extensive = 0, local = 0, scaffold = 5.0, overlap_rate = 0.5;
};
Penalties penalties_for(std::int64_t contig_length);

// The new (score, uncovered) of a set extended by candidate's last alignment, or nothing when
// the extension is not allowed. The candidate is trimmed in place.
std::optional<std::pair<double, std::int64_t>> get_score(double score, std::vector<Mapping>& candidate,
                                                         const RefLengths& ref_lengths, bool is_cyclic,
                                                         std::int64_t uncovered, std::string_view contig_sequence,
                                                         const StructuralVariations* variations,
                                                         const Penalties& penalties, const CaParams& params,
                                                         const ChromosomeTable& chromosomes);

// Writes its report lines to `out`.
BestSets get_best_aligns_sets(const std::vector<Mapping>& aligns, std::int64_t contig_length, std::string& out,
                              std::string_view contig_sequence, const RefLengths& ref_lengths, const CaParams& params,
                              const ChromosomeTable& chromosomes);

std::set<std::size_t> get_used_indexes(const std::vector<ScoredSet>& sets);

}  // namespace orvan::asmqual::ca
