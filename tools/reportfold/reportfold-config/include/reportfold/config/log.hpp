#pragma once

// The aggregator's levelled log: records carry a level, a source name and a message. One sink
// receives them (the entry installs the console's; tests install a recorder).

#include <functional>
#include <string>
#include <string_view>

namespace orvan::reportfold {

enum class LogLevel { Error = 1, Warn = 2, Info = 3, Debug = 4 };

using LogSink = std::function<void(LogLevel, std::string_view target, std::string_view message)>;

// Installs a sink and the most detailed level it receives; returns the previous sink.
LogSink set_log_sink(LogSink sink, LogLevel max_level);
LogLevel log_max_level();
bool log_enabled(LogLevel level);
void log(LogLevel level, std::string_view target, std::string_view message);

// The debug form of a text: in double quotes, with quotes, backslashes and control characters
// escaped.
std::string debug_text(std::string_view text);

}  // namespace orvan::reportfold
