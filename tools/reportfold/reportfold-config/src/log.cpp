/*
 * Sends log messages to one process-wide sink, a callback stored with a maximum level, both behind
 * a single mutex. Until set_log_sink replaces it, the sink prints levels up to Warn to standard
 * error. A message above the maximum level, or one that meets an empty sink, is dropped. The sink
 * runs with the mutex held, so it must not log or query the level itself.
 */
#include "reportfold/config/log.hpp"

#include <cstdio>
#include <mutex>

#include "orvan/base/quoted.hpp"

namespace orvan::reportfold {
namespace {

std::mutex& sink_lock() {
  static std::mutex m;
  return m;
}

struct SinkState {
  LogSink sink = [](LogLevel level, std::string_view, std::string_view message) {
    if (level <= LogLevel::Warn) std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  };
  LogLevel max_level = LogLevel::Warn;
};

SinkState& state() {
  static SinkState s;
  return s;
}

}  // namespace

// Returns the old sink so that a caller can put it back. The old level is not returned and has to
// be read beforehand with log_max_level.
LogSink set_log_sink(LogSink sink, LogLevel max_level) {
  std::lock_guard<std::mutex> guard(sink_lock());
  LogSink previous = std::move(state().sink);
  state().sink = std::move(sink);
  state().max_level = max_level;
  return previous;
}

LogLevel log_max_level() {
  std::lock_guard<std::mutex> guard(sink_lock());
  return state().max_level;
}

bool log_enabled(LogLevel level) { return level <= log_max_level(); }

void log(LogLevel level, std::string_view target, std::string_view message) {
  std::lock_guard<std::mutex> guard(sink_lock());
  if (level > state().max_level || !state().sink) return;
  state().sink(level, target, message);
}

std::string debug_text(std::string_view text) { return base::quoted_text(text); }

}  // namespace orvan::reportfold
