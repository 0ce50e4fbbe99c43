// Two alignments that follow each other along a contig: the breakpoint between them measured
// and judged, their overlap trimmed, and the small measurements both need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvan/asmqual/ca/mapping.hpp"
#include "orvan/asmqual/ca/params.hpp"

namespace orvan::asmqual::ca {

struct AuxData {
  std::int64_t inconsistency = 0;    // reference distance minus contig distance
  std::int64_t contig_distance = 0;  // bases strictly between the two on the contig; < 0 overlap
  std::int64_t internal_overlap = 0;
  bool cyclic_wrap = false;
  bool structural_variation = false;
  bool scaffold_gap = false;
};

struct SvRegion {
  std::string reference;
  std::optional<std::string> name;
  std::int64_t start = 0;
  std::int64_t end = 0;
};
using SvPair = std::pair<SvRegion, SvRegion>;
struct StructuralVariations {
  std::vector<SvPair> inversions;
  std::vector<SvPair> relocations;
  std::vector<SvPair> translocations;
};

using RefLengths = std::unordered_map<std::string, std::int64_t>;

// align1 precedes align2 on the contig. Returns (extensive misassembly, measurements).
std::pair<bool, AuxData> is_misassembly(const Mapping& align1, const Mapping& align2, std::string_view contig_sequence,
                                        const RefLengths& ref_lengths, bool is_cyclic,
                                        const StructuralVariations* variations, bool fragmented_fake, bool wrap_contig,
                                        const CaParams& params);

// Trims the shorter alignment of an overlapping pair. Returns (contig bases align1 lost, the
// message: the verbose opening when asked, then the trimmed coordinates before and after).
std::pair<std::int64_t, std::optional<std::string>> exclude_internal_overlaps(Mapping& align1, Mapping& align2,
                                                                              bool verbose, std::size_t index);

// Cuts the difference string to the contig positions kept; returns inserted minus deleted bases
// of the part cut off. A new start or end of 0 means no cut on that side.
std::int64_t shift_cigar(Mapping& align, std::optional<std::int64_t> new_start, std::optional<std::int64_t> new_end);

std::pair<std::int64_t, std::int64_t> get_border_gaps(const Mapping& align1, const Mapping& align2,
                                                      const RefLengths& ref_lengths);
bool is_fragmented_ref_fake_translocation(const Mapping& align1, const Mapping& align2, const RefLengths& ref_lengths,
                                          const CaParams& params, bool same_genome);
bool is_gap_filled_ns(std::string_view contig_sequence, const Mapping& align1, const Mapping& align2,
                      std::int64_t min_run);
std::pair<std::int64_t, std::int64_t> count_ns_and_not_ns_between_aligns(std::string_view contig_sequence,
                                                                         const Mapping& align1, const Mapping& align2);
bool check_sv(const Mapping& align1, const Mapping& align2, std::int64_t inconsistency,
              const StructuralVariations& variations, const CaParams& params);

}  // namespace orvan::asmqual::ca
