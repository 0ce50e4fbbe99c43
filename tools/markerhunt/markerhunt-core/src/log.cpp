#include "log.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace orvan::markerhunt::log {
namespace {

Level configured() {
  static const Level level = [] {
    const char* v = std::getenv("MARKERHUNT_LOG");
    std::string_view s = v ? v : "";
    if (s == "debug" || s == "trace") return Level::Debug;
    if (s == "info") return Level::Info;
    if (s == "warn") return Level::Warn;
    return Level::Error;
  }();
  return level;
}

const char* name_of(Level l) {
  switch (l) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      break;
  }
  return "DEBUG";
}

}  // namespace

bool enabled(Level level) { return static_cast<int>(level) <= static_cast<int>(configured()); }

void write(Level level, std::string_view target, const std::string& message) {
  if (!enabled(level)) return;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "%s %.*s: %s\n", name_of(level), static_cast<int>(target.size()), target.data(),
               message.c_str());
}

}  // namespace orvan::markerhunt::log
