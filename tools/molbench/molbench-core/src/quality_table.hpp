// The error probability of each of the 256 quality bytes under one encoding offset, worked out
// once per offset: one look-up per base where one power per base was most of a FASTQ pass.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace orvan::molbench {

// 10^(-q/10) for q = byte - offset, with q below 0 taken as 0 and q above 254 giving 1.
inline const std::array<double, 256>& error_probabilities(std::int64_t offset) {
  thread_local std::int64_t cached = INT64_MIN;
  thread_local std::array<double, 256> table{};
  if (cached != offset) {
    for (int b = 0; b < 256; ++b) {
      const std::int64_t q = b - offset;
      table[b] = q > 254 ? 1.0 : std::pow(10.0, -static_cast<double>(std::max<std::int64_t>(q, 0)) / 10.0);
    }
    cached = offset;
  }
  return table;
}

// 10^((byte - offset) / -10), not a number for a byte below the offset.
inline const std::array<double, 256>& raw_error_probabilities(std::int64_t offset) {
  thread_local std::int64_t cached = INT64_MIN;
  thread_local std::array<double, 256> table{};
  if (cached != offset) {
    for (int b = 0; b < 256; ++b)
      table[b] = b < offset ? std::nan("") : std::pow(10.0, static_cast<double>(b - offset) / -10.0);
    cached = offset;
  }
  return table;
}

}  // namespace orvan::molbench
