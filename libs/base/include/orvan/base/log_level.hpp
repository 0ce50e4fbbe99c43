// The levels of the programs' progress notes on standard error, as their notes and the variables
// that choose them name them.
#pragma once

#include <optional>
#include <string_view>

namespace orvan::base {

// In their order: a note of a level is written when the level chosen is at least as high.
enum class LogLevel { Off = 0, Error, Warn, Info, Debug, Trace };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" ("OFF" for Off), as a note names its level.
const char* log_level_name(LogLevel level);
// The level that "off", "error", "warn", "info", "debug" or "trace" names, in any case; none for
// another text.
std::optional<LogLevel> log_level_named(std::string_view name);

}  // namespace orvan::base
