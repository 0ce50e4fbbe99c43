// UTC time stamps as the engine writes them: RFC 3339 with the offset "+00:00" and a
// fraction of 0, 3, 6 or 9 digits, the fewest that show the nanoseconds exactly.
#pragma once

#include <chrono>
#include <string>

namespace orvan::engine {

std::string format_rfc3339(std::chrono::system_clock::time_point t);
std::string now_rfc3339();

}  // namespace orvan::engine
