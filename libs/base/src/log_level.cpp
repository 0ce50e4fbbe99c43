/*
 * Turns log levels into names and back through one table, indexed by the level's value.
 */
#include "orvan/base/log_level.hpp"

#include <cctype>
#include <cstddef>

namespace orvan::base {

namespace {
// The order must follow the values of LogLevel, 0 to 5.
constexpr const char* kNames[] = {"OFF", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
}  // namespace

const char* log_level_name(LogLevel level) { return kNames[static_cast<int>(level)]; }

// Case is ignored but the whole name must match: "warn" gives level 2, "warning" gives nothing.
std::optional<LogLevel> log_level_named(std::string_view name) {
  for (int level = 0; level < 6; ++level) {
    const std::string_view upper = kNames[level];
    bool same = name.size() == upper.size();
    for (std::size_t k = 0; same && k < upper.size(); ++k)
      same = std::toupper(static_cast<unsigned char>(name[k])) == upper[k];
    if (same) return static_cast<LogLevel>(level);
  }
  return std::nullopt;
}

}  // namespace orvan::base
