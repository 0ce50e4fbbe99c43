// Conversions shared by the statistics code.
#pragma once

#include <cmath>
#include <cstdint>

namespace orvan::search {

// A double to a 32-bit integer (truncating toward zero): saturates at the 32-bit limits and
// turns not-a-number into 0.
inline std::int32_t saturate_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}

}  // namespace orvan::search
