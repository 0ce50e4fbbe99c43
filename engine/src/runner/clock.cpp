/*
 * Splits a system time into UTC fields and nanoseconds, then prints it with the fraction its
 * nanoseconds need; both formatting functions go through split_utc.
 */
#include "runner/clock.hpp"

#include <ctime>
#include <fmt/format.h>

namespace orvan::engine {

UtcTime split_utc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  long long secs = ns_total / 1000000000;
  long long nanos = ns_total % 1000000000;
  // Division truncates toward zero, so a time before 1970 can leave a negative remainder: -1 ns
  // gives secs 0 and nanos -1, turned here into second -1 and 999999999.
  if (nanos < 0) {
    nanos += 1000000000;
    --secs;
  }
  std::time_t tt = static_cast<std::time_t>(secs);
  UtcTime out{};
  ::gmtime_r(&tt, &out.fields);
  out.nanoseconds = nanos;
  return out;
}

std::string format_rfc3339(std::chrono::system_clock::time_point t) {
  const auto [tm, nanos] = split_utc(t);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                tm.tm_hour, tm.tm_min, tm.tm_sec);
  // 120000000 ns prints as ".120" and 1500 ns as ".000001500"; a whole second gets no fraction.
  if (nanos != 0) {
    if (nanos % 1000000 == 0) {
      out += fmt::format(".{:03}", nanos / 1000000);
    } else if (nanos % 1000 == 0) {
      out += fmt::format(".{:06}", nanos / 1000);
    } else {
      out += fmt::format(".{:09}", nanos);
    }
  }
  out += "+00:00";
  return out;
}

std::string now_rfc3339() { return format_rfc3339(std::chrono::system_clock::now()); }

}  // namespace orvan::engine
