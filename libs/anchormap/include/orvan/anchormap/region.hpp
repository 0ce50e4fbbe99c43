// Candidate mappings of a query: one region per chain, with its strand, target and coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orvan/anchormap/index.hpp"

namespace orvan::anchormap {

struct AmAlignment {
  std::vector<uint32_t> cigar;  // length * 16 + operation (0 M, 1 I, 2 D)
  int32_t align_score = 0;
  int32_t max_local_score = 0;
  int32_t secondary_local_score = 0;
  int32_t ambiguous_bases = 0;
  uint8_t transcript_strand = 0;
};

struct AmReg1 {
  std::optional<AmAlignment> alignment;
  int32_t id = 0;
  int32_t anchor_count = 0;
  int32_t target_id = 0;
  int32_t chain_score = 0;
  int32_t initial_chain_score = 0;
  int32_t query_start = 0, query_end = 0;
  int32_t target_start = 0, target_end = 0;
  int32_t parent = -1;
  int32_t secondary_score = 0;
  int32_t first_anchor = 0;
  int32_t matches = 0;
  int32_t block_length = 0;
  int32_t suboptimal_count = 0;
  float divergence = -1.0f;
  bool reverse = false;
  bool primary = false;
  uint8_t mapq = 0;
  uint8_t split = 0;
};

// 64-bit mixer of region ordering (not the sketch hash: the complement is of the sum).
uint64_t reg_hash64(uint64_t v);

// One region per chain (u: score << 32 | anchor count; a: the chains' anchors concatenated),
// best score first, ties in an order scrambled by qhash.
std::vector<AmReg1> gen_regs(uint32_t qhash, int32_t qlen, const std::vector<uint64_t>& u, const std::vector<Am128>& a,
                             bool query_strand);

void reg_set_coor(AmReg1& r, int32_t qlen, const std::vector<Am128>& a, bool query_strand);

}  // namespace orvan::anchormap
