// Base-level alignment of one chained region: trimmed chain ends, left extension, global fills
// between anchors, right extension, then a tidied CIGAR and the statistics PAF lines print.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "orvan/anchormap/index.hpp"
#include "orvan/anchormap/ksw.hpp"
#include "orvan/anchormap/options.hpp"
#include "orvan/anchormap/region.hpp"

namespace orvan::anchormap {

// Codes of a query on both strands; regions on the minus strand read the second.
struct QueryPair {
  std::vector<uint8_t> forward;
  std::vector<uint8_t> reverse;
};

QueryPair build_qseq0(std::string_view query);

// ksw_extd2 with the mapper's gap costs, refused (reset result, dropped) when the matrix would
// exceed max_dp_cells.
void align_pair(const MapOptions& opt, int32_t qlen, const uint8_t* qseq, int32_t tlen, const uint8_t* tseq,
                const int8_t* mat, int32_t band_width, int32_t end_bonus, int32_t zdrop, uint32_t flags,
                ExtensionResult& ez);

// Appends CIGAR words to the region's alignment (created when absent), merging at the seam.
void append_cigar(AmReg1& r, std::span<const uint32_t> cigar);

// Aligns region r in place. When a gap fill is cut short and enough anchors follow the cut,
// those anchors become the region written to r2 (r2.anchor_count stays 0 otherwise).
void am_align1(const MapOptions& opt, const AmIdx& idx, int32_t qlen, const QueryPair& qp, AmReg1& r, AmReg1& r2,
               const std::vector<Am128>& a, ExtensionResult& ez);

// The tidying of a finished CIGAR: gaps moved left, runs of mixed gaps merged into one
// insertion and one deletion, a leading gap removed. qseq and tseq are the aligned stretches;
// the removed leading gap is reported through qshift and tshift.
void fix_cigar(AmReg1& r, const uint8_t* qseq, const uint8_t* tseq, int32_t& qshift, int32_t& tshift);

}  // namespace orvan::anchormap
