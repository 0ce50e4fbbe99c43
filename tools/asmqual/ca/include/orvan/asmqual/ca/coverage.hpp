// The coordinate file read back, and the reference coverage, mismatches and indels of the
// alignments an analysis used.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvan/asmqual/ca/mapping.hpp"

namespace orvan::asmqual::ca {

// Contig name -> its records in file order; lines that do not read are skipped, and a trailing
// " ambiguous" marker is dropped.
std::unordered_map<std::string, std::vector<Mapping>> parse_coords(std::string_view text);

struct CoverageFigures {
  std::int64_t covered_bases = 0;  // reference bases under a used alignment, reference Ns excluded
  std::vector<std::int64_t> indel_lengths;
  std::int64_t mismatches = 0;
  std::int64_t inserted_bases = 0;
  std::int64_t deleted_bases = 0;
};

// ref_aligns: reference name -> used alignments; ref_lengths: reference name -> length;
// ref_n_positions: reference name -> 1-based positions of its N bases.
CoverageFigures analyze_coverage(const std::map<std::string, std::vector<Mapping>>& ref_aligns,
                                 const std::unordered_map<std::string, std::int64_t>& ref_lengths,
                                 const std::unordered_map<std::string, std::vector<std::uint64_t>>& ref_n_positions);

}  // namespace orvan::asmqual::ca
