// Conversions of doubles to unsigned integers that saturate instead of overflowing.
#pragma once

#include <cmath>
#include <cstdint>

namespace orvan::graphasm::simplification {

// NaN and negatives give 0, values beyond the range its largest value; the fraction is dropped.
inline std::uint64_t sature_u64(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(x);
}

}  // namespace orvan::graphasm::simplification
