// Nucleotide letter codes and the 2-bit packed DNA form of templates and reads.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orvan::refhits {

// A 0, C 1, G 2, T 3, N 4; 8 marks a byte that is no letter and 16 a line feed.
const std::array<std::uint8_t, 256>& letter_table();

// The code of letter j of a packed sequence.
inline std::uint8_t letter_at(const std::uint64_t* words, std::uint64_t j) {
  return static_cast<std::uint8_t>((words[j / 32] << (2 * (j % 32))) >> 62);
}

// 32 letters a word, first letter in the highest bits; N letters stored as A with their positions
// kept in `n_list` (element 0 the count, then ascending positions).
struct CompDna {
  std::vector<std::uint64_t> words;
  std::vector<std::uint32_t> n_list{0};
  std::uint32_t seqlen = 0;
  std::uint32_t complen = 0;
  std::uint32_t capacity = 0;

  // Zeroed buffers for `len` letters (capacity a multiple of 32), nothing in use.
  static CompDna with_capacity(std::uint32_t len);
  // Makes room for `length` letters when `needed` reaches the capacity (old content dropped).
  void reserve(std::uint32_t needed, std::uint32_t length);
  // Packs `len` codes (0 to 4); returns complen.
  std::uint32_t compress(const std::uint8_t* codes, std::uint32_t len);
  // Writes the seqlen codes (4 at N positions) and a 0 byte; `out` holds more than seqlen bytes.
  void unpack(std::uint8_t* out) const;
  void reverse_complement();
  void reverse_complement_into(CompDna& target) const;
};

}  // namespace orvan::refhits
