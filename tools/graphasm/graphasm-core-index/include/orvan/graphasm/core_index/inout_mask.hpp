// The extension mask of a canonical k-mer: bits 0-3 the nucleotides that may follow it,
// bits 4-7 those that may precede it.
#pragma once

#include <bit>
#include <cstdint>

namespace orvan::graphasm::core_index {

struct InOutMask {
  std::uint8_t m = 0;

  std::uint8_t outgoing() const { return m & 0x0F; }
  std::uint8_t incoming() const { return m >> 4; }
  // A direction bit of a non-minimal k-mer is stored mirrored.
  static unsigned inv_position(unsigned position, bool minimal) { return minimal ? position : 7 - position; }
  void add_outgoing(unsigned n, bool minimal) { m |= static_cast<std::uint8_t>(1u << inv_position(n, minimal)); }
  void add_incoming(unsigned n, bool minimal) { m |= static_cast<std::uint8_t>(1u << inv_position(4 + n, minimal)); }
  void delete_outgoing(unsigned bit) { m &= static_cast<std::uint8_t>(~(1u << bit)); }
  void isolate_vertex() { m = 0; }
  bool check_outgoing(unsigned n) const { return (m >> n) & 1; }
  bool check_incoming(unsigned n) const { return (m >> (4 + n)) & 1; }
  bool is_dead_end() const { return outgoing() == 0; }
  bool is_dead_start() const { return incoming() == 0; }
  static bool unique(unsigned groupe) { return groupe == 1 || groupe == 2 || groupe == 4 || groupe == 8; }
  bool check_unique_outgoing() const { return unique(outgoing()); }
  bool check_unique_incoming() const { return unique(incoming()); }
  // The nucleotide of the single outgoing bit, 8 when there is none.
  unsigned get_unique_outgoing() const {
    switch (outgoing()) {
      case 1:
        return 0;
      case 2:
        return 1;
      case 4:
        return 2;
      case 8:
        return 3;
      default:
        return 8;
    }
  }
  bool is_junction() const { return !(check_unique_outgoing() && check_unique_incoming()); }
  friend bool operator==(InOutMask, InOutMask) = default;
};

}  // namespace orvan::graphasm::core_index
