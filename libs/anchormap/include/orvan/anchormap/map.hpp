// Mapping one query against a built index: chains, regions, selection and mapping quality.
#pragma once

#include <cstdint>
#include <string>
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

// Base-level alignment of every region (with FLAG_CIGAR; unchanged otherwise). A region split by
// the alignment is followed by its split-off part, which is aligned in its turn.
std::vector<AmReg1> align_regs(const MapOptions& opt, const AmIdx& idx, int32_t qlen, std::string_view seq,
                               std::vector<AmReg1> regs, const std::vector<Am128>& anchors);

// The final regions of one query and its repetitive length (the anchor list is released).
MappedRegions am_map(const AmIdx& idx, const MapOptions& opt, std::string_view seq, std::string_view name);

// The PAF lines (without line ends) of one query. Reads the index and options only, so calls for
// different queries may run at once on one index.
std::vector<std::string> am_map_paf(const AmIdx& idx, const MapOptions& opt, std::string_view seq,
                                    std::string_view name);

}  // namespace orvan::anchormap
