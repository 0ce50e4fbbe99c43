// The k-mer transform under which index keys are stored and looked up: plain k-mers,
// homopolymer-compressed k-mers, minimizers, or minimizers of compressed k-mers. A `Cmer`
// follows one sliding window; `key` transforms a single window from scratch.
#pragma once

#include <cstdint>

namespace orvan::refhits {

inline constexpr std::uint32_t kHomopolymer = 1;
inline constexpr std::uint32_t kMinimizer = 2;

// Codes hold 2 bits a base, first base highest. A rightward window takes each new base at the
// low end; a leftward one at the top (a strand read right to left).
struct Cmer {
  std::uint64_t kmer = 0;  // running compressed code with its leading copy (flags 1 and 3)
  std::int32_t pos = 0;    // minimizer position, 1-based (flags 2, 3); window size (flag 1)
  std::uint32_t len = 0;   // window size (flag 2); runs of the compressed window (flags 1, 3)
  std::uint8_t slot = 0;

  // A record for one of the 16 per-thread saved positions; `len` is the window size.
  static Cmer create(std::uint8_t slot, std::uint32_t window);
  // Stores `pos` back into the thread's saved positions.
  void release() const;
  static void store_slot(std::int32_t value, std::uint8_t slot);

  // One whole k-mer; `code` holds k bases and shift = 64 - 2k.
  std::uint64_t key(std::uint32_t flag, bool leftward, std::uint64_t code, std::uint32_t shift, std::uint32_t m,
                    std::uint64_t mask);
  // Starts a window on a code of b bases (shift = 64 - 2b); `window` is the full size k.
  std::uint64_t start(std::uint32_t flag, bool leftward, std::uint64_t code, std::uint32_t shift, std::uint32_t window,
                      std::uint32_t m, std::uint64_t mask);
  // The key after the window moved by one base; `code` is the new k-base window.
  std::uint64_t next(std::uint32_t flag, bool leftward, std::uint64_t prev, std::uint64_t code, std::uint32_t window,
                     std::uint32_t m, std::uint64_t mask);

 private:
  // Stores the compressed window `c` and gives its key (flags 1 and 3).
  std::uint64_t finish(std::uint32_t flag, bool leftward, std::uint64_t prev, std::uint64_t c, std::uint32_t window,
                       std::uint32_t m, std::uint64_t mask);
};

// The key of one window of `k` letters read left to right (`mask` = 4^m - 1).
inline std::uint64_t cmer_key(std::uint32_t flag, std::uint64_t code, std::uint32_t k, std::uint32_t m,
                              std::uint64_t mask) {
  if ((flag & 3) == 0) return code;
  Cmer c;
  c.pos = static_cast<std::int32_t>(k);
  c.len = k;
  return c.key(flag, false, code, 64 - 2 * k, m, mask);
}

}  // namespace orvan::refhits
