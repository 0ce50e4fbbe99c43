// The process's levelled logger: one record per line on standard error,
// "[<UTC time>Z <LEVEL> <target>] <message>", further lines of a message indented by four spaces.
#pragma once

#include <string_view>

#include "orvan/base/log_level.hpp"

namespace orvan::annotwell::log {

using Level = base::LogLevel;

// Reads the level from ANNOTWELL_LOG (error, warn, info, debug, trace; info when absent or unknown).
void init_from_environment();
void set_level(Level level);
void write(Level level, std::string_view target, std::string_view message);

inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }

}  // namespace orvan::annotwell::log
