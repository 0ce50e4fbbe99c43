// The run log of asmqual: every line to standard output and to asmqual.log in the output
// folder, the fixed blocks (banner, command line, parameters, summary) and the counts of
// notices, warnings and non-fatal errors.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::asmqual {

struct AsmqualConfig;

struct LogCounters {
  std::atomic<std::uint64_t> notices{0};
  std::atomic<std::uint64_t> warnings{0};
  std::atomic<std::uint64_t> errors{0};
};

class AsmqualLogger {
 public:
  explicit AsmqualLogger(std::string name = "asmqual");
  AsmqualLogger(const AsmqualLogger&) = delete;
  AsmqualLogger& operator=(const AsmqualLogger&) = delete;

  // Nothing to install: lines are written directly; kept so the run order reads as documented.
  void init_console() const {}
  // Creates the folder and opens <name>.log in it; any failure leaves the run without a log file.
  void set_up_file_handler(const std::filesystem::path& output_dir);
  std::optional<std::filesystem::path> log_fpath() const;
  void start();
  void print_command_line(const std::vector<std::string>& args) const;
  void print_system_info() const;
  void print_params(const AsmqualConfig& config) const;
  void print_timestamp(std::string_view prefix) const;
  void info(std::string_view message) const;
  void main_info(std::string_view message) const;
  void notice(std::string_view message);
  void warning(std::string_view message);
  // With exit the process ends with exit_code after the message and the reporting hint.
  void error(std::string_view message, bool exit = false, int exit_code = 1);
  void finish_up() const;

  std::uint64_t notices() const { return counters_.notices.load(); }
  std::uint64_t warnings() const { return counters_.warnings.load(); }
  std::uint64_t errors() const { return counters_.errors.load(); }

 private:
  std::string name_;
  mutable std::mutex path_mutex_;
  std::optional<std::filesystem::path> log_path_;
  LogCounters counters_;
  mutable std::mutex start_mutex_;
  std::optional<std::chrono::steady_clock::time_point> start_;
};

// Writes one line (the text and a line feed) to standard output and to the process's log file.
void log_line(std::string_view text);
// Closes the process's log file; later lines go to standard output only.
void close_log_file();

// "[D day[s], ]H:MM:SS[.ffffff]"
std::string format_timedelta(std::uint64_t seconds, std::uint32_t nanoseconds);

struct LocalTime {
  std::uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LocalTime now_local();
// 0 for Sunday to 6 for Saturday, proleptic Gregorian calendar.
std::uint32_t weekday_from_ymd(std::int32_t year, std::uint32_t month, std::uint32_t day);
// The parameter block of the run log (two leading blanks, entries wrapped after 80 bytes).
std::string params_block(const AsmqualConfig& config);
// The shortest decimal text that reads back to the value, with ".0" when it holds no point.
std::string float_text(double v);

}  // namespace orvan::asmqual
