// Levelled progress notes on standard error, errors alone unless MARKERHUNT_LOG enables more.
// MARKERHUNT_LOG is a comma-separated list of directives: a level ("off", "error", "warn", "info",
// "debug" or "trace") for every target, "target=level" for the targets that start with that
// name, or a bare target for all its levels; the longest matching target wins.
#pragma once

#include <string>
#include <string_view>

#include "orvan/base/log_level.hpp"

namespace orvan::markerhunt::log {

using Level = base::LogLevel;

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, const std::string& message);
inline void warn(std::string_view target, const std::string& m) { write(Level::Warn, target, m); }
inline void info(std::string_view target, const std::string& m) { write(Level::Info, target, m); }
inline void debug(std::string_view target, const std::string& m) { write(Level::Debug, target, m); }

}  // namespace orvan::markerhunt::log
