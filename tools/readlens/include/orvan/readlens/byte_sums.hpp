// The lowest byte and the byte sum of a read's text, the per-read quality loops of several modules.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace orvan::readlens {

// Blocks of 16 bytes go through 16 lanes side by side: a loop of fixed length, which the compiler
// turns into vector instructions; the bytes after the last block are taken one by one.
struct ByteSums {
  std::uint64_t sum = 0;
  unsigned char lowest = 255;
};

inline ByteSums byte_sums(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::array<unsigned char, 16> low;
  low.fill(255);
  std::array<std::uint32_t, 16> sum{};
  std::size_t i = 0;
  // 16 lanes of 32 bits hold the sums of 2^24 blocks: longer texts add up in rounds.
  ByteSums out;
  while (n - i >= 16) {
    const std::size_t end = i + std::min<std::size_t>((n - i) / 16, std::size_t{1} << 24) * 16;
    for (; i < end; i += 16)
      for (std::size_t j = 0; j < 16; ++j) {
        low[j] = std::min(low[j], p[i + j]);
        sum[j] += p[i + j];
      }
    for (std::size_t j = 0; j < 16; ++j) {
      out.sum += sum[j];
      sum[j] = 0;
    }
  }
  for (unsigned char v : low) out.lowest = std::min(out.lowest, v);
  for (; i < n; ++i) {
    out.lowest = std::min(out.lowest, p[i]);
    out.sum += p[i];
  }
  return out;
}

}  // namespace orvan::readlens
