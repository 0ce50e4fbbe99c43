// Which regions of a query are primary, which survive as secondaries, and their mapping quality.
#pragma once

#include <cstdint>
#include <vector>

#include "orvan/anchormap/options.hpp"
#include "orvan/anchormap/region.hpp"

namespace orvan::anchormap {

void set_parent(float mask_level, int32_t mask_len, std::vector<AmReg1>& regs, int32_t sub_diff, bool hard_mask_level);
void select_sub(float pri_ratio, int32_t min_diff, int32_t best_n, bool check_strand, int32_t min_strand_sc,
                std::vector<AmReg1>& regs);
void filter_regs(const MapOptions& opt, int32_t qlen, std::vector<AmReg1>& regs);
void set_mapq(std::vector<AmReg1>& regs, int32_t min_chain_sc, int32_t match_sc, int32_t rep_len, bool is_sr);
// Marks the first region in list order that is its own parent as the primary one.
void mark_primary(std::vector<AmReg1>& regs);

}  // namespace orvan::anchormap
