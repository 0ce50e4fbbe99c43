// The process's levelled logger: one record per line on standard error,
// "[<UTC time>Z <LEVEL> <target>] <message>", further lines of a message indented by four spaces.
#pragma once

#include <string_view>

namespace orvan::annotwell::log {

enum class Level { Error = 0, Warn = 1, Info = 2, Debug = 3, Trace = 4 };

// Reads the level from ANNOTWELL_LOG (error, warn, info, debug, trace; info when absent or unknown).
void init_from_environment();
void set_level(Level level);
void write(Level level, std::string_view target, std::string_view message);

inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }

}  // namespace orvan::annotwell::log
