// Durations as the progress lines print them: the largest of s, ms, µs, ns in which the value
// is at least 1, every decimal down to the nanosecond kept, without trailing zeros (1.5s,
// 12.345678ms, 250ms).
#pragma once

#include <chrono>
#include <string>

namespace orvan::graphasm::core_types {

std::string duree(std::chrono::nanoseconds d);

}  // namespace orvan::graphasm::core_types
