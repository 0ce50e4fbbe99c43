// Float-to-integer conversions of the search core: toward zero, saturating at the 32-bit
// limits, NaN giving 0.
#pragma once

#include <cmath>
#include <cstdint>

namespace orvan::search {

inline std::int32_t trunc_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(v);
}

inline std::int32_t ceil_i32(double v) { return trunc_i32(std::ceil(v)); }

// Rounded half away from zero, saturating, NaN giving 0.
inline std::int32_t round_i32(double v) { return trunc_i32(std::round(v)); }

inline constexpr double kLn2 = 0.6931471805599453;

}  // namespace orvan::search
