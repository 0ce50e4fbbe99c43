// Tolerant float comparisons of the pair information: two values closer than 4 units in the last
// place are equal, and a NaN is never less nor greater than anything.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace orvan::graphasm::paired_info::xmath {

// Bit patterns mapped to unsigned numbers ordered like the values (+0 and -0 meet at the middle).
inline std::uint32_t biaise_32(float x) {
  const auto b = std::bit_cast<std::uint32_t>(x);
  return (b & 0x80000000u) == 0 ? b | 0x80000000u : 0u - b;
}
inline std::uint64_t biaise_64(double x) {
  const auto b = std::bit_cast<std::uint64_t>(x);
  return (b >> 63) == 0 ? b | (std::uint64_t{1} << 63) : std::uint64_t{0} - b;
}
inline std::uint32_t distance_biaisee_32(float x, float y) {
  const std::uint32_t a = biaise_32(x), b = biaise_32(y);
  return a > b ? a - b : b - a;
}
inline std::uint64_t distance_biaisee_64(double x, double y) {
  const std::uint64_t a = biaise_64(x), b = biaise_64(y);
  return a > b ? a - b : b - a;
}

inline bool presque_egaux_f32(float x, float y) {
  return !std::isnan(x) && !std::isnan(y) && distance_biaisee_32(x, y) <= 4;
}
inline bool eq_f32(float x, float y) { return presque_egaux_f32(x, y); }
inline bool ls_f32(float x, float y) { return x < y && !presque_egaux_f32(x, y); }
inline bool gr_f32(float x, float y) { return x > y && !presque_egaux_f32(x, y); }
inline bool le_f32(float x, float y) { return !gr_f32(x, y); }

inline bool presque_egaux(double x, double y) {
  return !std::isnan(x) && !std::isnan(y) && distance_biaisee_64(x, y) <= 4;
}
inline bool eq(double x, double y) { return presque_egaux(x, y); }
inline bool ls(double x, double y) { return x < y && !presque_egaux(x, y); }
inline bool gr(double x, double y) { return x > y && !presque_egaux(x, y); }
inline bool le(double x, double y) { return !gr(x, y); }

}  // namespace orvan::graphasm::paired_info::xmath
