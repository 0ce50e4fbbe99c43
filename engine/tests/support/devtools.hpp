// A headless browser driven through its DevTools protocol over a pair of pipes, for the tests that
// act on a page as a person does (a click that saves a file) and look at what came of it: the
// files the browser saved in a download folder of the test's.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <orvan/base/json.hpp>
#include <string>
#include <vector>

namespace orvan::engine::testing {

class DevToolsBrowser {
 public:
  // Starts `browser` headless with its profile in `profile` and every request off the machine sent
  // to the local proxy at `proxy_port`; frames of a page share its process.
  DevToolsBrowser(const std::string& browser, const std::filesystem::path& profile, int proxy_port) {
    int to_browser[2], from_browser[2];
    if (::pipe2(to_browser, O_CLOEXEC) != 0 || ::pipe2(from_browser, O_CLOEXEC) != 0) return;
    const std::vector<std::string> args = {browser,
                                           "--headless",
                                           "--no-sandbox",
                                           "--disable-gpu",
                                           "--disable-quic",
                                           "--no-first-run",
                                           "--disable-background-networking",
                                           "--disable-component-update",
                                           "--disable-sync",
                                           "--disable-site-isolation-trials",
                                           "--remote-debugging-pipe",
                                           "--user-data-dir=" + profile.string(),
                                           "--proxy-server=http://127.0.0.1:" + std::to_string(proxy_port),
                                           "--proxy-bypass-list=<-loopback>",
                                           "about:blank"};
    pid_ = ::fork();
    if (pid_ == 0) {
      // The protocol's pipes are the browser's descriptors 3 (what it reads) and 4 (what it writes).
      // Both ends are moved above them first: a dup2 onto the descriptor a pipe already has does
      // nothing and leaves it closed at exec.
      const int reads = ::fcntl(to_browser[0], F_DUPFD, 10), writes = ::fcntl(from_browser[1], F_DUPFD, 10);
      ::dup2(reads, 3);
      ::dup2(writes, 4);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(to_browser[0]);
    ::close(from_browser[1]);
    out_ = to_browser[1];
    in_ = from_browser[0];
  }
  DevToolsBrowser(const DevToolsBrowser&) = delete;
  DevToolsBrowser& operator=(const DevToolsBrowser&) = delete;
  ~DevToolsBrowser() {
    if (out_ >= 0) ::close(out_);
    if (in_ >= 0) ::close(in_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0 && in_ >= 0; }

  // Sends a command (to the page session `session` when given) and returns its result; an error
  // answer, or none within the time limit, is returned as {"error": ...}.
  nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                      const std::string& session = {}) {
    const int id = ++last_id_;
    nlohmann::json message = {{"id", id}, {"method", method}, {"params", params}};
    if (!session.empty()) message["sessionId"] = session;
    std::string text = message.dump();
    text.push_back('\0');
    for (std::size_t sent = 0; sent < text.size();) {
      const ssize_t n = ::write(out_, text.data() + sent, text.size() - sent);
      if (n <= 0) return {{"error", "write to the browser failed"}};
      sent += static_cast<std::size_t>(n);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      std::optional<nlohmann::json> m = next_message(deadline);
      if (!m) break;
      if (m->contains("id") && (*m)["id"] == id) {
        if (m->contains("error")) return {{"error", (*m)["error"]}};
        return m->value("result", nlohmann::json::object());
      }
      events_.push_back(std::move(*m));
    }
    return {{"error", "no answer to " + method}};
  }

  // Forgets the events seen so far: those waited for next come after this.
  void forget_events() { events_.clear(); }

  // Waits up to `limit` for an event named `method` whose parameters satisfy `match`; events seen
  // while waiting for answers count too.
  template <class Match>
  std::optional<nlohmann::json> wait_event(const std::string& method, Match match, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (std::size_t i = 0;; ++i) {
      for (; i < events_.size(); ++i) {
        const auto& e = events_[i];
        if (e.value("method", "") == method && match(e.value("params", nlohmann::json::object()))) return e["params"];
      }
      std::optional<nlohmann::json> m = next_message(deadline);
      if (!m) return std::nullopt;
      events_.push_back(std::move(*m));
      --i;
    }
  }

 private:
  std::optional<nlohmann::json> next_message(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      const std::size_t end = buffer_.find('\0');
      if (end != std::string::npos) {
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return nlohmann::json::parse(text, nullptr, false);
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{in_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[65536];
      const ssize_t n = ::read(in_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int out_ = -1, in_ = -1;
  int last_id_ = 0;
  std::string buffer_;
  std::vector<nlohmann::json> events_;
};

}  // namespace orvan::engine::testing
