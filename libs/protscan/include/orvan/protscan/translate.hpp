// Translation of nucleotide codes (A 0, C 1, G 2, T 3, N 4) into protein letter codes.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orvan::protscan {

class Translator {
 public:
  using Table = std::array<std::array<std::array<std::int8_t, 5>, 5>, 5>;

  // The genetic code of that id; base::Error "Invalid genetic code id: <id>" otherwise.
  static Translator init(std::uint32_t genetic_code);
  // Forward frames 0, 1, 2, then the reverse-complement frames 0, 1, 2.
  std::array<std::vector<std::int8_t>, 6> translate_six_frames(std::span<const std::int8_t> dna) const;
  static std::vector<std::int8_t> reverse(std::span<const std::int8_t> dna);

  const Table& forward_table() const { return forward_; }
  const Table& reverse_table() const { return reverse_; }

 private:
  Table forward_{};
  Table reverse_{};
};

}  // namespace orvan::protscan
