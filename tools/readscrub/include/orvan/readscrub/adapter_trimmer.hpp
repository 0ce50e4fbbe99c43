// Adapter trimming (by pair overlap, by one sequence, by a list) and poly-X / poly-G tail trimming.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/readscrub/filter_result.hpp"
#include "orvan/readscrub/overlap.hpp"
#include "orvan/readscrub/read.hpp"

namespace orvan::readscrub {

namespace adapter_trimmer {

// Cuts what lies beyond the overlap when read 2 reaches past the start of read 1.
bool trim_by_overlap_result(Read& r1, Read& r2, FilterResult& counters, const OverlapInfo& ov, std::uint32_t front1,
                            std::uint32_t front2);
// Searches the adapter along the read with n/8 mismatches allowed; cuts from where it starts.
void trim_by_sequence(Read& read, FilterResult* counters, std::string_view adapter, bool read2, std::int32_t min_match);
// Tries every adapter of the list in turn and counts the total cut under one label.
void trim_by_multi_sequences(Read& read, FilterResult& counters, const std::vector<std::string>& adapters, bool read2);

}  // namespace adapter_trimmer

namespace polyx {
// Cuts a homopolymer tail of at least `min_len` bases.
void trim_poly_x(Read& read, FilterResult& counters, std::size_t min_len);
}  // namespace polyx

namespace polyg {
// Cuts a poly-G tail of at least `min_len` bases (counted in the G entry of the poly-X counters).
void trim_poly_g(Read& read, FilterResult& counters, std::size_t min_len);
}  // namespace polyg

}  // namespace orvan::readscrub
