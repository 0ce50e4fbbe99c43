// Small numeric helpers shared by the chaining and selection code.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace orvan::anchormap::detail {

// A broken precondition of the library: the program stops with this message.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "assertion failed: %s\n", what);
  std::abort();
}

// Float to int toward zero; values beyond the int range saturate and not-a-number gives 0.
inline int32_t trunc32(float v) {
  if (std::isnan(v)) return 0;
  if (v > 2147483520.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace orvan::anchormap::detail
