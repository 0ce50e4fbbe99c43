/*
 * Writes the run's messages to standard output and, once a log file is set up, to that file as
 * well. Every message ends in log_line, which shares one descriptor and one mutex across the
 * process, so all loggers write to the same file. Call set_up_file_handler before start if the
 * opening banner is to reach the file; finish_up then reports the counters and the time since
 * start. The remaining functions format numbers, parameters, durations and dates for these lines.
 */
#include "orvan/asmqual/log.hpp"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "orvan/asmqual/cli.hpp"
#include "orvan/asmqual/config.hpp"
#include "orvan/asmqual/numbers.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"

namespace orvan::asmqual {

namespace {

// The process's log file and the lock that keeps a line whole on both outputs.
std::mutex& output_mutex() {
  static std::mutex m;
  return m;
}
// Holds -1 while no log file is open. Returned by reference so callers can replace it, which they
// do while holding output_mutex.
int& log_fd() {
  static int fd = -1;
  return fd;
}

// Pads to two digits: 7 becomes "07", 12 stays "12".
std::string two(std::uint32_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

void log_line(std::string_view text) {
  // Text and newline are joined before the lock is taken, so each output gets the line in one
  // piece and the lock is held for the writes alone.
  std::string line(text);
  line += '\n';
  std::lock_guard lock(output_mutex());
  // A line that standard output refused is not written to the file either.
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) return;
  // The result is dropped on purpose: a log file that cannot be written does not stop the run.
  if (log_fd() >= 0) (void)base::write_all(log_fd(), line);
}

void close_log_file() {
  std::lock_guard lock(output_mutex());
  if (log_fd() >= 0) ::close(log_fd());
  // Resetting to -1 makes a second call do nothing and sends later lines to standard output alone.
  log_fd() = -1;
}

AsmqualLogger::AsmqualLogger(std::string name) : name_(std::move(name)) {}

// Failure is silent: the function returns early, any earlier log file stays in use, and log_path_
// is unchanged, so start and finish_up name no file that was not opened.
void AsmqualLogger::set_up_file_handler(const std::filesystem::path& output_dir) {
  std::filesystem::path path = output_dir / (name_ + ".log");
  std::error_code ec;
  std::filesystem::create_directories(output_dir, ec);
  if (ec) return;
  // Through the output set, as every file of the folder: whatever was at the name (a link planted
  // there among them) is replaced, never written through. The set puts the empty file in place at
  // once and the lines go to a copy of its descriptor: the log reads under its name while the run
  // goes, and a run that fails keeps it. Line by line, it is not forced to disk as a whole.
  int fd = -1;
  try {
    base::OutputSet set(false, false);
    set.add_own_output(path);
    const int written = set.open(path);
    // The duplicate has its own lifetime, so it survives the set closing the original, and it is
    // not inherited by programs the process executes.
    fd = ::fcntl(written, F_DUPFD_CLOEXEC, 0);
    set.close(written);
    if (fd >= 0) set.commit();
  } catch (const base::Error&) {
    // Reached with a valid descriptor when closing or committing throws; nothing else owns the
    // duplicate yet.
    if (fd >= 0) ::close(fd);
    return;
  }
  if (fd < 0) return;
  {
    // The swap happens under the lock log_line takes, so no thread writes to a descriptor just
    // closed. The block ends before path_mutex_ is taken, so the two locks are never held
    // together.
    std::lock_guard lock(output_mutex());
    if (log_fd() >= 0) ::close(log_fd());
    log_fd() = fd;
  }
  std::lock_guard lock(path_mutex_);
  log_path_ = path;
}

std::optional<std::filesystem::path> AsmqualLogger::log_fpath() const {
  std::lock_guard lock(path_mutex_);
  return log_path_;
}

void AsmqualLogger::start() {
  {
    std::lock_guard lock(start_mutex_);
    // A monotonic clock, so changes to the system time do not distort the elapsed time.
    start_ = std::chrono::steady_clock::now();
  }
  info("");
  info("Version: asmqual " + std::string(kProgramVersion) + " (port de ASMQUAL 5.3.0)");
  info("");
  print_system_info();
  print_timestamp("Started: ");
  info("");
  if (auto p = log_fpath()) info("Logging to " + p->string());
}

// Arguments are joined without quoting, so "a b" followed by "c" reads the same as three separate
// arguments.
void AsmqualLogger::print_command_line(const std::vector<std::string>& args) const {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';  // one blank between every two, an empty argument included
    line += args[i];
  }
  info(line);
}

void AsmqualLogger::print_system_info() const {
  // Fallback values, kept if uname fails.
  std::string os = "Linux", machine = "x86_64";
  struct utsname u {};
  if (::uname(&u) == 0) {
    os = u.sysname;
    machine = u.machine;
  }
  std::string lower;
  for (char c : os) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  info("System information:");
  info("  OS: " + os + "-" + machine + " (" + lower + "_64)");
  info("  Python version: none (native binary)");
  info("  CPUs number: " + std::to_string(logical_processors()));
}

std::string float_text(double v) {
  std::string s = shortest_fixed(v);
  // Gives whole numbers a decimal part: "95" becomes "95.0" and "95.5" stays. Text without digits,
  // such as that of an infinity, is left alone.
  if (s.find('.') == std::string::npos && s.find_first_of("0123456789") != std::string::npos) s += ".0";
  return s;
}

std::string params_block(const AsmqualConfig& c) {
  const std::vector<std::string> entries{
      "MODE: " + std::string(run_mode_name(c.mode)),
      "threads: " + std::to_string(c.threads),
      "min contig length: " + std::to_string(c.min_contig),
      "min alignment length: " + std::to_string(c.min_alignment),
      "min alignment IDY: " + float_text(c.min_identity),
      "ambiguity: " + std::string(ambiguity_usage_name(c.ambiguity_usage)),
      "min local misassembly length: " + std::to_string(c.local_misassembly_min_length),
      "min extensive misassembly length: " + std::to_string(c.extensive_misassembly_min_length),
  };
  std::string block = "  ";
  std::string current;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    current += entries[i];
    if (i + 1 == entries.size()) break;
    // Length is tested after an entry is added, so a line may run past 80 characters. With "MODE:
    // default", "threads: 4", "min contig length: 500" and "min alignment length: 65" the line has
    // 75; "min alignment IDY: 95.0" brings it to 100, and the break follows.
    if (current.size() <= 80) {
      current += ", ";
    } else {
      block += current + ", \\\n";
      current = "  ";
    }
  }
  block += current;
  return block;
}

void AsmqualLogger::print_params(const AsmqualConfig& config) const {
  std::error_code ec;
  // The error_code form does not throw when the working directory cannot be determined; the line
  // is then left blank after "CWD: ".
  auto cwd = std::filesystem::current_path(ec);
  info("CWD: " + (ec ? std::string() : cwd.string()));
  info("Main parameters: ");
  info(params_block(config));
}

void AsmqualLogger::print_timestamp(std::string_view prefix) const {
  LocalTime t = now_local();
  info("");
  info(std::string(prefix) + std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day) + " " + two(t.hour) + ":" +
       two(t.minute) + ":" + two(t.second));
}

void AsmqualLogger::info(std::string_view message) const { log_line(message); }
void AsmqualLogger::main_info(std::string_view message) const { log_line(message); }

void AsmqualLogger::notice(std::string_view message) {
  // Counted even when the message is empty, which prints a blank line without the prefix.
  counters_.notices.fetch_add(1);
  log_line(message.empty() ? std::string() : "NOTICE: " + std::string(message));
}

void AsmqualLogger::warning(std::string_view message) {
  counters_.warnings.fetch_add(1);
  log_line(message.empty() ? std::string() : "WARNING: " + std::string(message));
}

// With exit set, this does not return and the error counter is untouched, since that counts
// non-fatal errors. An empty message prints nothing but still counts or exits.
void AsmqualLogger::error(std::string_view message, bool exit, int exit_code) {
  if (!message.empty()) {
    std::string text = "ERROR! " + std::string(message);
    if (exit) {
      text +=
          "\n\nIn case you have troubles running asmqual, please file an issue at "
          "the project's issue tracker\nPlease provide us with the asmqual.log file from the output directory.";
    }
    log_line("");
    log_line(text);
  }
  if (!exit) {
    counters_.errors.fetch_add(1);
    return;
  }
  // _Exit runs no destructors or exit handlers and need not flush streams, so flushing and
  // removing staged outputs must be done by hand first.
  std::fflush(stdout);
  base::remove_pending_outputs();  // no output of the run stays staged beside its name
  std::_Exit(exit_code);
}

void AsmqualLogger::finish_up() const {
  if (auto p = log_fpath()) info("  Log is saved to " + p->string());
  const auto n = notices(), w = warnings(), e = errors();
  print_timestamp("Finished: ");
  std::optional<std::chrono::steady_clock::time_point> started;
  {
    std::lock_guard lock(start_mutex_);
    started = start_;
  }
  // Empty if start was never called; the elapsed line is then left out.
  if (started) {
    auto elapsed = std::chrono::steady_clock::now() - *started;
    if (elapsed.count() < 0) elapsed = elapsed.zero();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    // Only the part below one second remains, so it fits 32 bits.
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
    info("Elapsed time: " +
         format_timedelta(static_cast<std::uint64_t>(secs.count()), static_cast<std::uint32_t>(nanos.count())));
  }
  info("NOTICEs: " + std::to_string(n) + "; WARNINGs: " + std::to_string(w) +
       "; non-fatal ERRORs: " + std::to_string(e));
  info("");
  info("Thank you for using ASMQUAL!");
}

// Days appear from 86400 seconds on, hours are unpadded, and the fraction is omitted when it is
// under a microsecond. 90061 seconds and 5000 nanoseconds give "1 day, 1:01:01.000005".
std::string format_timedelta(std::uint64_t seconds, std::uint32_t nanoseconds) {
  const std::uint64_t days = seconds / 86400, hours = (seconds % 86400) / 3600, minutes = (seconds % 3600) / 60,
                      secs = seconds % 60, micros = nanoseconds / 1000;
  std::string s;
  if (seconds >= 86400) s = std::to_string(days) + " day" + (seconds >= 172800 ? "s" : "") + ", ";
  s += std::to_string(hours) + ":" + two(static_cast<std::uint32_t>(minutes)) + ":" +
       two(static_cast<std::uint32_t>(secs));
  if (micros != 0) {
    std::string m = std::to_string(micros);
    // Left-pads to six digits; the min keeps the unsigned subtraction from wrapping if nanoseconds
    // exceeds a second.
    s += "." + std::string(6 - std::min<std::size_t>(6, m.size()), '0') + m;
  }
  return s;
}

LocalTime now_local() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // The reentrant form fills the caller's own struct, so threads do not overwrite each other's
  // result.
  localtime_r(&now, &tm);
  // tm_year counts from 1900 and tm_mon from 0.
  return {static_cast<std::uint32_t>(tm.tm_year + 1900), static_cast<std::uint32_t>(tm.tm_mon + 1),
          static_cast<std::uint32_t>(tm.tm_mday),        static_cast<std::uint32_t>(tm.tm_hour),
          static_cast<std::uint32_t>(tm.tm_min),         static_cast<std::uint32_t>(tm.tm_sec)};
}

// Returns 0 for Sunday to 6 for Saturday in the Gregorian calendar. Month and day are not
// range-checked.
std::uint32_t weekday_from_ymd(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  // Years are counted from March, so a leap day falls at the end of the year and month lengths
  // follow one formula; January and February belong to the year before.
  const std::int64_t y = month <= 2 ? std::int64_t{year} - 1 : year;
  const std::int64_t m = month <= 2 ? std::int64_t{month} + 9 : std::int64_t{month} - 3;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // The constant places day 0 on a Sunday. For 1 January 1970, y is 1969, m 10, era 4 and yoe 369;
  // the sum is 4, a Thursday.
  const std::int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + (153 * m + 2) / 5 + day - 719465;
  std::int64_t r = days % 7;
  // The remainder takes the sign of days, so earlier dates need shifting back into 0 to 6.
  if (r < 0) r += 7;
  return static_cast<std::uint32_t>(r);
}

}  // namespace orvan::asmqual
