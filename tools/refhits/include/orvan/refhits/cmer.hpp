// The k-mer transform under which index keys are stored and looked up: plain k-mers,
// homopolymer-compressed k-mers, minimizers, or minimizers of compressed k-mers.
#pragma once

#include <cstdint>

namespace orvan::refhits {

inline constexpr std::uint32_t kHomopolymer = 1;
inline constexpr std::uint32_t kMinimizer = 2;

// The key of one whole window of `k` letters (2 bits a letter, first letter highest) read left
// to right; `m` is the key length and `mask` its 4^m - 1. Flags above 3 act as their low bits.
inline std::uint64_t cmer_key(std::uint32_t flag, std::uint64_t code, std::uint32_t k, std::uint32_t m,
                              std::uint64_t mask) {
  flag &= 3;
  if (flag == 0) return code;
  std::uint64_t seq = code;
  std::uint32_t len = k;
  if (flag & kHomopolymer) {
    // Runs of equal letters become one letter; the first letter is carried twice on top so that
    // codes of different lengths stay distinct.
    std::uint64_t c = (code >> (2 * k - 2)) & 3;
    std::uint64_t compressed = c * 5;
    len = 1;
    for (std::uint32_t i = 1; i < k; ++i) {
      std::uint64_t b = (code >> (2 * (k - 1 - i))) & 3;
      if (b != (compressed & 3)) {
        compressed = compressed * 4 + b;
        ++len;
      }
    }
    if (flag == kHomopolymer) return k == 16 ? (compressed & 0xFFFFFFFFull) : compressed;
    seq = len >= 32 ? compressed : compressed & ((std::uint64_t{1} << (2 * len)) - 1);
  }
  // Smallest m-letter candidate; among equal ones the rightmost wins.
  if (len < m) return seq & mask;
  std::uint32_t n = len - m;
  std::uint64_t best = seq & mask;
  for (std::uint32_t s = 1; s <= n; ++s) {
    std::uint64_t cand = (seq >> (2 * s)) & mask;
    if (cand < best) best = cand;
  }
  return best;
}

}  // namespace orvan::refhits
