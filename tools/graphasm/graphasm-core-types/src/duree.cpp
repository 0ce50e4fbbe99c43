/*
 * Turns a duration into text, a negative one counting as zero.
 */
#include "orvan/graphasm/core_types/duree.hpp"

#include "orvan/base/numfmt.hpp"

namespace orvan::graphasm::core_types {

std::string duree(std::chrono::nanoseconds d) {
  // Unclamped, -1 ns would wrap to 2^64 - 1.
  return base::format_duration_ns(d.count() < 0 ? 0 : static_cast<std::uint64_t>(d.count()));
}

}  // namespace orvan::graphasm::core_types
