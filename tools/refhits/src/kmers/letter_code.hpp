// The 2-bit code of a run of letters of a packed sequence, shared by the query k-mer scans.
#pragma once

#include <cstdint>

#include "orvan/refhits/compdna.hpp"

namespace orvan::refhits {

// The code of b letters from position p, first letter highest; letters past the words are 0.
inline std::uint64_t code_at(const CompDna& q, std::uint32_t p, std::uint32_t b) {
  const std::uint64_t stop = std::uint64_t{q.words.size()} * 32;
  std::uint64_t v = 0;
  for (std::uint32_t j = 0; j < b; ++j) {
    const std::uint64_t at = std::uint64_t{p} + j;
    v = (v << 2) | (at < stop ? letter_at(q.words.data(), at) : 0);
  }
  return v;
}

}  // namespace orvan::refhits
