// Symmetric DUST: low-complexity regions of nucleotide sequences, and interval-to-mask
// conversions shared with SEG masking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace orvan::search {

// An interval of positions; inclusive or half-open as each function says.
using Interval = std::pair<std::size_t, std::size_t>;

// Low-complexity intervals (first, last), both inclusive, in increasing order, of a
// sequence in the search alphabet (only the two low bits of each byte are read).
// A window below 3 bases finds nothing.
std::vector<Interval> symdust_mask(std::span<const std::uint8_t> seq, std::uint32_t level,
                                   std::size_t window, std::size_t linker);

// Mask of n bytes: 1 on every p with a <= p < min(b, n) for each half-open [a, b).
std::vector<std::uint8_t> intervals_to_mask(std::span<const Interval> half_open, std::size_t n);

// Same for inclusive intervals (a, b), as symdust_mask and the SEG search return them.
std::vector<std::uint8_t> masque_depuis_intervalles(std::span<const Interval> inclusive,
                                                    std::size_t n);

}  // namespace orvan::search
