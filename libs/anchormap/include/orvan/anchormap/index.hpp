// Minimizer sketches of sequences and the reference index built from them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvan::anchormap {

// A=0, C=1, G=2, T=3 (either case), everything else 4.
extern const std::array<uint8_t, 256> SEQ_NT4_TABLE;

struct Am128 {
  uint64_t x = 0;
  uint64_t y = 0;
  friend bool operator==(const Am128&, const Am128&) = default;
  friend bool operator<(const Am128& a, const Am128& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }
};

// Canonical-k-mer hash on the 2k-bit value of a k-mer (invertible within the mask).
uint64_t hash64(uint64_t key, uint64_t mask);

// Appends the (w,k)-minimizers of seq to out (not cleared). Minimizer x = hash << 8 | span,
// y = rid << 32 | last-base position << 1 | strand. Stops the program on an empty sequence or
// w outside 1..255 or k outside 1..28.
void am_sketch(std::string_view seq, int w, int k, uint32_t rid, bool is_hpc, std::vector<Am128>& out);

struct IdxSeq {
  std::string name;
  uint64_t offset = 0;
  uint32_t length = 0;
};

struct AmIdx {
  std::vector<IdxSeq> seqs;
  std::vector<uint8_t> codes;
  std::unordered_map<uint64_t, std::vector<uint64_t>> minimizers;
  int32_t w = 0;
  int32_t k = 0;
  bool is_hpc = false;

  static AmIdx from_seqs(int w, int k, bool is_hpc, const std::vector<std::string>& names,
                         const std::vector<std::string>& seqs);
  // Occurrences (y words, ascending) of a 56-bit minimizer hash; empty when absent.
  std::span<const uint64_t> get(uint64_t hash) const;
  // Codes of target rid from start to end, both clipped to its length.
  std::span<const uint8_t> getseq(uint32_t rid, uint32_t start, uint32_t end) const;
};

}  // namespace orvan::anchormap
