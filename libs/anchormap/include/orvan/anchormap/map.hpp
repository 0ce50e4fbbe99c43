// Mapping one query against a built index: chains, regions, selection and mapping quality.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "orvan/anchormap/index.hpp"
#include "orvan/anchormap/options.hpp"
#include "orvan/anchormap/region.hpp"

namespace orvan::anchormap {

struct MappedRegions {
  std::vector<AmReg1> regs;
  std::vector<Am128> anchors;  // the regions' anchors (first_anchor, anchor_count index into it)
  int32_t rep_len = 0;
};

// Per-query hash that scrambles the order of equal-scoring regions.
uint32_t query_hash(std::string_view name, uint32_t qlen, int32_t seed);

MappedRegions map_to_regions(const AmIdx& idx, const MapOptions& opt, std::string_view seq, std::string_view name);

// The final regions of one query and its repetitive length. Base-level alignment of regions
// (FLAG_CIGAR) is not available yet: regions keep their chain estimates.
MappedRegions am_map(const AmIdx& idx, const MapOptions& opt, std::string_view seq, std::string_view name);

}  // namespace orvan::anchormap
