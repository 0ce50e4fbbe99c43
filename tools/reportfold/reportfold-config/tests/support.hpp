#pragma once

// Shared helpers of the configuration tests: a log recorder, environment and folder guards.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reportfold/config/config.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"

namespace orvan::reportfold::config::testing {

// Hash-map fields have no defined order: trees are compared with their keys sorted.
inline nlohmann::json sorted(const Json& tree) { return nlohmann::json::parse(tree.dump()); }

struct LogRecord {
  LogLevel level;
  std::string target;
  std::string message;
};

// Records every log line while alive.
class LogRecorder {
 public:
  LogRecorder() {
    previous_level_ = log_max_level();
    previous_ = set_log_sink(
        [this](LogLevel level, std::string_view target, std::string_view message) {
          records.push_back({level, std::string(target), std::string(message)});
        },
        LogLevel::Debug);
  }
  ~LogRecorder() { set_log_sink(std::move(previous_), previous_level_); }
  std::vector<std::string> at(LogLevel level) const {
    std::vector<std::string> out;
    for (const auto& r : records)
      if (r.level == level) out.push_back(r.message);
    return out;
  }
  std::vector<LogRecord> records;

 private:
  LogSink previous_;
  LogLevel previous_level_;
};

// Sets (or unsets) an environment variable and restores it.
class EnvGuard {
 public:
  EnvGuard(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = std::string(old);
    if (value)
      ::setenv(name_.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ~EnvGuard() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh folder, removed at the end; optionally the current folder while alive.
class TempFolder {
 public:
  explicit TempFolder(bool enter = false) {
    std::string pattern = (std::filesystem::temp_directory_path() / "reportfold-config-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    if (enter) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path);
    }
  }
  ~TempFolder() {
    if (previous_) std::filesystem::current_path(*previous_);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path write(std::string_view name, std::string_view text) const {
    const auto file = path / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  std::filesystem::path path;

 private:
  std::optional<std::filesystem::path> previous_;
};

}  // namespace orvan::reportfold::config::testing
