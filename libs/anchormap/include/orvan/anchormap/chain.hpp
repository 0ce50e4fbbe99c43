// Seeds of a query in the index, and the chains of anchors that agree in order on both sequences.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "orvan/anchormap/index.hpp"
#include "orvan/anchormap/options.hpp"

namespace orvan::anchormap {

inline constexpr uint64_t ANCHOR_SELF = uint64_t{1} << 43;
inline constexpr uint64_t ANCHOR_TANDEM = uint64_t{1} << 42;

struct SeedHits {
  std::vector<Am128> anchors;  // sorted by (x, y)
  int32_t rep_len = 0;
};

struct Chain {
  std::vector<Am128> anchors;
  int32_t score = 0;
};

SeedHits collect_seed_hits(const MapOptions& opt, int32_t max_seed_occ, const AmIdx& idx,
                           std::optional<std::string_view> qname, const std::vector<Am128>& mins, uint32_t qlen);

// Score of linking anchor ai after aj, or INT32_MIN when they may not be linked.
int32_t comput_sc(const Am128& ai, const Am128& aj, int32_t max_dist_x, int32_t max_dist_y, int32_t bw, float gap_pen,
                  float skip_pen, bool spliced);

std::vector<Chain> mg_lchain_dp(int32_t max_dist_x, int32_t max_dist_y, int32_t bw, int32_t max_skip, int32_t max_iter,
                                int32_t min_cnt, int32_t min_sc, float gap_pen, float skip_pen, bool spliced,
                                const std::vector<Am128>& a);

std::vector<Chain> mg_lchain_rmq(int32_t max_dist, int32_t max_dist_inner, int32_t bw, int32_t max_skip,
                                 int32_t cap_rmq_size, int32_t min_cnt, int32_t min_sc, float gap_pen, float skip_pen,
                                 const std::vector<Am128>& a);

// Fast base-2 logarithm of x >= 2 (a few bits of precision are all the gap cost needs).
float mg_log2(float x);

}  // namespace orvan::anchormap
