// A reusable byte buffer for one query header or text sequence, grown and never shrunk.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace orvan::refhits {

struct Qseqs {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(257, 0);
  std::uint32_t length = 0;  // bytes in use
  std::uint32_t size = 256;  // usable capacity, one less than the allocated bytes

  // Copies `n` bytes in; a text that no longer fits gets 2n + 1 fresh zero bytes.
  void assign(const std::uint8_t* data, std::uint32_t n) {
    if (n > size) {
      bytes.assign(2 * std::size_t{n} + 1, 0);
      size = 2 * n;
    }
    if (n) std::memcpy(bytes.data(), data, n);
    length = n;
  }
};

}  // namespace orvan::refhits
