// Levelled progress notes on standard error, silent unless MARKERHUNT_LOG enables the level
// ("error", "warn", "info" or "debug"; one level for every target).
#pragma once

#include <string>
#include <string_view>

namespace orvan::markerhunt::log {

enum class Level { Error = 1, Warn, Info, Debug };

bool enabled(Level level);
void write(Level level, std::string_view target, const std::string& message);
inline void warn(std::string_view target, const std::string& m) { write(Level::Warn, target, m); }
inline void info(std::string_view target, const std::string& m) { write(Level::Info, target, m); }
inline void debug(std::string_view target, const std::string& m) { write(Level::Debug, target, m); }

}  // namespace orvan::markerhunt::log
