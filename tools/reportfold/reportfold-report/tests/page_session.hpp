// A page in a headless browser driven through its DevTools protocol over a pair of pipes, for the
// page tests: the page runs on the real clock, and the test waits for the state it reads (an
// attribute a probe writes when it is done), bounded by real time generous for a loaded machine.
// A budget of virtual time cannot do that: it runs on while the browser makes images and archives
// in the background in real time, so a slow machine read a pending export as never made.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <orvan/base/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace orvan::reportfold::report::browser_test {

class PageSession {
 public:
  // Starts `browser` headless with its profile in `profile`, a window of `width` x `height`, and
  // every request that would leave the machine sent to a closed port.
  PageSession(const std::string& browser, const std::filesystem::path& profile, int width = 1280, int height = 2600) {
    // One connected pair of sockets carries both ways: unlike a pipe's, a write to a browser that
    // ended is an error here (MSG_NOSIGNAL), not a signal that ends the test.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    const std::vector<std::string> args = {browser,
                                           "--headless",
                                           "--no-sandbox",
                                           "--disable-gpu",
                                           "--no-first-run",
                                           "--hide-scrollbars",
                                           "--disable-background-networking",
                                           "--disable-component-update",
                                           "--disable-sync",
                                           "--remote-debugging-pipe",
                                           "--proxy-server=http://127.0.0.1:9",
                                           "--proxy-bypass-list=<-loopback>",
                                           "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                           "--user-data-dir=" + profile.string(),
                                           "about:blank"};
    pid_ = ::fork();
    if (pid_ == 0) {
      // The browser dies with the test.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The protocol's pipes are the browser's descriptors 3 (what it reads) and 4 (what it
      // writes); the end is moved above them first, so that neither dup2 is a no-op that would
      // leave the descriptor closed at exec.
      const int end = ::fcntl(ends[1], F_DUPFD, 10);
      ::dup2(end, 3);
      ::dup2(end, 4);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(ends[1]);
    fd_ = ends[0];
    if (pid_ < 0) return;
    const nlohmann::json target = call("Target.createTarget", {{"url", "about:blank"}});
    if (!target.contains("targetId")) return;
    const nlohmann::json attached =
        call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}});
    session_ = attached.value("sessionId", "");
  }
  PageSession(const PageSession&) = delete;
  PageSession& operator=(const PageSession&) = delete;
  ~PageSession() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0 && fd_ >= 0 && !session_.empty(); }

  // Opens the page and waits, up to `limit` of real time, until the script `done` (an expression)
  // gives true in it. Returns whether it did.
  bool open_until(const std::filesystem::path& page, const std::string& done, std::chrono::seconds limit) {
    if (!started()) return false;
    if (call("Page.navigate", {{"url", "file://" + page.string()}}).contains("error")) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const nlohmann::json r =
          evaluate("(function () { try { return !!(" + done + "); } catch (e) { return false; } })()");
      if (r.is_boolean() && r.get<bool>()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // What the window shows now, as the bytes of a PNG image ("" when it cannot be had).
  std::string screenshot() {
    const nlohmann::json r = call("Page.captureScreenshot", {{"format", "png"}});
    if (r.contains("error") || !r.contains("data")) return {};
    return from_base64(r["data"].get<std::string>());
  }

  // The document as the browser serialises it now ("" when it cannot be had).
  std::string dom() {
    const nlohmann::json r = evaluate("document.documentElement.outerHTML");
    return r.is_string() ? r.get<std::string>() : std::string();
  }

 private:
  static std::string from_base64(const std::string& text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
      int v;
      if (c >= 'A' && c <= 'Z')
        v = c - 'A';
      else if (c >= 'a' && c <= 'z')
        v = c - 'a' + 26;
      else if (c >= '0' && c <= '9')
        v = c - '0' + 52;
      else if (c == '+')
        v = 62;
      else if (c == '/')
        v = 63;
      else
        continue;  // padding
      value = (value << 6) | static_cast<unsigned>(v);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out.push_back(static_cast<char>((value >> bits) & 0xff));
      }
    }
    return out;
  }

  // The value of a script expression in the page (null when it fails or gives none).
  nlohmann::json evaluate(const std::string& expression) {
    const nlohmann::json r = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
    if (r.contains("error") || r.contains("exceptionDetails")) return nullptr;
    return r.value("result", nlohmann::json::object()).value("value", nlohmann::json());
  }

  // Sends a command to the page's session (to the browser before there is one) and returns its
  // result; an error answer, or none within the limit, is returned as {"error": ...}.
  nlohmann::json call(const std::string& method, const nlohmann::json& params) {
    const int id = ++last_id_;
    nlohmann::json message = {{"id", id}, {"method", method}, {"params", params}};
    if (!session_.empty()) message["sessionId"] = session_;
    std::string text = message.dump();
    text.push_back('\0');
    for (std::size_t sent = 0; sent < text.size();) {
      const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return {{"error", "write to the browser failed"}};
      sent += static_cast<std::size_t>(n);
    }
    // A loaded machine can hold a page's script a long time: the answer is waited for generously.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      std::optional<nlohmann::json> m = next_message(deadline);
      if (!m) return {{"error", "no answer to " + method}};
      if (m->contains("id") && (*m)["id"] == id) {
        if (m->contains("error")) return {{"error", (*m)["error"]}};
        return m->value("result", nlohmann::json::object());
      }
    }
  }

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
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[65536];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  int last_id_ = 0;
  std::string session_;
  std::string buffer_;
};

}  // namespace orvan::reportfold::report::browser_test
