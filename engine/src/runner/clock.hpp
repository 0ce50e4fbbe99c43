// UTC time stamps as the engine writes them: RFC 3339 with the offset "+00:00" and a
// fraction of 0, 3, 6 or 9 digits, the fewest that show the nanoseconds exactly.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace orvan::engine {

// A time as UTC calendar fields and the nanoseconds within its second (0 to 999999999, also
// before 1970).
struct UtcTime {
  std::tm fields;
  long long nanoseconds;
};
UtcTime split_utc(std::chrono::system_clock::time_point t);

std::string format_rfc3339(std::chrono::system_clock::time_point t);
std::string now_rfc3339();

}  // namespace orvan::engine
