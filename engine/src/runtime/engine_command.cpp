/*
 * Starts child programs through run_captured and turns their captured output into checked text or
 * a JSON value. In call_engine_with_request a request has its paths translated and is written to
 * an exchange file, whose translated path goes to run_engine_command; that builds the launcher's
 * arguments and judges exit code and output together. command_stdout is the plain-text
 * counterpart, and to_linux_path relies on it, so translating a path may itself start a child.
 */
#include "runtime/engine_command.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
#include <orvan/base/json.hpp>
#include <string_view>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/system_error.hpp"
#include "records/json.hpp"
#include "records/request.hpp"

namespace orvan::engine {
namespace {

constexpr const char* kInvalidUtf8Output = "stream did not contain valid UTF-8";

// Writes the whole text to a new file; the system's text on failure.
void write_exchange_file(const std::filesystem::path& path, std::string_view text) {
  // A fresh file only: never through a link or over a file planted under the same name.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) platform::throw_system(errno);
  size_t done = 0;
  // A write may take fewer bytes than asked, so the loop resumes at `done`; a call interrupted by
  // a signal is simply repeated.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept before close, which may overwrite errno.
      int code = errno;
      ::close(fd);
      platform::throw_system(code);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) platform::throw_system(errno);
}

long long unix_nanos_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // Counted in long double so that the range check comes before the conversion: turning an
  // out-of-range floating value into an integer is undefined behaviour. A clock outside the range
  // gives 0.
  auto nanos = std::chrono::duration_cast<std::chrono::duration<long double, std::nano>>(since).count();
  if (nanos > static_cast<long double>(std::numeric_limits<long long>::max()) ||
      nanos < static_cast<long double>(std::numeric_limits<long long>::min())) {
    return 0;
  }
  return static_cast<long long>(nanos);
}

}  // namespace

std::string command_stdout(const ChildCommand& command) {
  CapturedOutput output = run_captured(command);
  if (output.exit_code != 0) {
    throw base::Error("Exécution du moteur impossible : " + base::utf8::decode_lossy(output.err));
  }
  if (!base::utf8::is_valid(output.out)) throw base::Error(kInvalidUtf8Output);
  // A member of a local is not moved implicitly on return; without std::move the whole text would
  // be copied.
  return std::move(output.out);
}

nlohmann::json run_engine_command(const EngineLocation& location, const std::string& command_word,
                                  const std::optional<std::string>& argument) {
  if (location.is_native()) throw base::Error("Le moteur natif est appelé directement");
  std::vector<std::string> arguments{"--distribution", location.distribution, "--exec", location.engine, command_word};
  if (argument) arguments.push_back(*argument);
  CapturedOutput output = run_captured(launcher_command(std::move(arguments)));

  // Parsed before the exit code is looked at, because a failed "run" may still have printed a
  // usable record. The parser's text is held back and thrown only when the exit code is 0;
  // otherwise standard error explains more.
  std::optional<nlohmann::json> parsed;
  std::string parse_error;
  try {
    parsed = json::parse_json_text(output.out);
  } catch (const base::Error& e) {
    parse_error = e.what();
  }
  if (output.exit_code == 0) {
    if (!parsed) throw base::Error(parse_error);
    return std::move(*parsed);
  }
  // A run that ended badly still reports its run record.
  if (command_word == "run" && parsed && parsed->is_object()) {
    // A returned value does not imply exit code 0: for "run", {"status":"failed"} with exit code 1
    // is handed back, so the caller must read "status".
    auto status = parsed->find("status");
    if (status != parsed->end() && status->is_string()) return std::move(*parsed);
  }
  throw base::Error("Moteur : " + base::utf8::decode_lossy(output.err));
}

Request request_for_linux(const EngineLocation& location, const Request& request) {
  Request copy = request;
  copy.output_parent = to_linux_path(location, request.output_parent);
  for (auto& sample : copy.samples) {
    for (auto& file : sample.files) file = to_linux_path(location, file);
  }
  return copy;
}

std::string exchange_file_name(long long pid, long long unix_nanos) {
  return ".orvan-ipc-" + std::to_string(pid) + "-" + std::to_string(unix_nanos) + ".json";
}

nlohmann::json call_engine_with_request(const EngineLocation& location, const std::string& command_word,
                                        const Request& request) {
  // Translated first: this can throw, and at this point no exchange file exists yet.
  Request translated = request_for_linux(location, request);
  std::filesystem::path exchange =
      request.output_parent / exchange_file_name(static_cast<long long>(::getpid()), unix_nanos_now());
  write_exchange_file(exchange, translated.to_json(json::Layout::compact));

  struct RemoveExchange {
    const std::filesystem::path& path;
    // Runs on return and during unwinding alike, hence the overload of remove that reports through
    // an error code instead of throwing. `exchange` is declared earlier and so outlives this
    // reference to it.
    ~RemoveExchange() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } remove_after{exchange};

  std::filesystem::path seen_by_engine = to_linux_path(location, exchange);
  return run_engine_command(location, command_word, seen_by_engine.string());
}

}  // namespace orvan::engine
