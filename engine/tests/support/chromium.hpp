// Report pages in a real headless browser, for the tests that open them: the browser, a local
// proxy that keeps every request a page would send off the machine, the document after load and
// the script errors the page raised.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvan::engine::testing {

inline std::string find_browser() {
  for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

// The browser's own service traffic (clock, account and update checks), which it sends
// whatever page it shows; everything else would come from the page.
inline bool is_browser_service(const std::string& host) {
  auto ends_with = [&](const std::string& suffix) {
    return host.size() >= suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return host == "accounts.google.com" || host == "clients1.google.com" || host == "clients2.google.com" ||
         host == "update.googleapis.com" || host == "safebrowsing.googleapis.com" ||
         host == "optimizationguide-pa.googleapis.com" || ends_with(".gvt1.com");
}

// A local listener given to the browser as its proxy: every request that would leave the
// machine arrives here instead, and the host it was meant for is kept.
class LeakTrap {
 public:
  LeakTrap() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) return;
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        pollfd q{c, POLLIN, 0};
        char buffer[512];
        ssize_t n = ::poll(&q, 1, 1000) > 0 ? ::recv(c, buffer, sizeof buffer, 0) : 0;
        ::close(c);
        if (n <= 0) continue;  // an idle connection that carried no request
        std::string head(buffer, static_cast<std::size_t>(n));
        std::lock_guard lock(mutex_);
        hosts_.push_back(host_of(head));
      }
    });
  }
  ~LeakTrap() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  // Hosts asked for by the page (the browser's own service traffic left out).
  std::vector<std::string> page_hosts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& h : hosts_)
      if (!is_browser_service(h)) out.push_back(h);
    return out;
  }

 private:
  // "CONNECT host:443 ..." or "GET http://host/path ...".
  static std::string host_of(const std::string& head) {
    std::size_t space = head.find(' ');
    if (space == std::string::npos) return "(no request line)";
    std::string target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    if (std::size_t scheme = target.find("://"); scheme != std::string::npos) target = target.substr(scheme + 3);
    return target.substr(0, target.find_first_of(":/"));
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> hosts_;
  std::thread thread_;
};

// How a page is run: the virtual time it is given, and whether its frames share its process.
// Messages between frames of different processes travel in real time, which virtual time does
// not wait for; frames of one process exchange them as the page's own tasks.
struct PageRun {
  int virtual_ms = 3000;
  bool frames_in_one_process = false;
};

// The document after load, as the browser serialises it.
inline std::string dump_dom(const std::string& browser, const std::filesystem::path& page,
                            const std::filesystem::path& profile, int proxy_port, PageRun run = {}) {
  std::string command = "timeout 90 '" + browser +
                        "' --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                        " --disable-background-networking --disable-component-update --disable-sync"
                        " --user-data-dir='" +
                        profile.string() + "' --proxy-server=http://127.0.0.1:" + std::to_string(proxy_port) +
                        " --proxy-bypass-list='<-loopback>' --virtual-time-budget=" + std::to_string(run.virtual_ms) +
                        (run.frames_in_one_process ? " --disable-site-isolation-trials" : "") + " --dump-dom 'file://" +
                        page.string() + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// A page after load: its document, and the uncaught script errors and console errors it gave.
struct LoadedPage {
  std::string dom;
  std::vector<std::string> script_errors;
};

inline LoadedPage load_page(const std::string& browser, const std::filesystem::path& page,
                            const std::filesystem::path& profile) {
  LeakTrap trap;
  const std::filesystem::path log = profile.string() + ".console";
  std::string command = "timeout 90 '" + browser +
                        "' --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                        " --disable-background-networking --disable-component-update --disable-sync"
                        " --enable-logging=stderr --v=0 --user-data-dir='" +
                        profile.string() + "' --proxy-server=http://127.0.0.1:" + std::to_string(trap.port()) +
                        " --proxy-bypass-list='<-loopback>' --virtual-time-budget=3000"
                        " --dump-dom 'file://" +
                        page.string() + "' 2>'" + log.string() + "'";
  LoadedPage loaded;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) loaded.dom.append(buffer, n);
    ::pclose(pipe);
  }
  if (FILE* in = std::fopen(log.c_str(), "r")) {
    char line[8192];
    while (std::fgets(line, sizeof line, in)) {
      const std::string text = line;
      // The browser writes what the page logs as ":CONSOLE" lines; an uncaught exception or a
      // console error of the page is a script error.
      if (text.find(":CONSOLE") != std::string::npos &&
          (text.find("Uncaught") != std::string::npos || text.find("Error") != std::string::npos))
        loaded.script_errors.push_back(text.substr(0, text.find_last_not_of("\n") + 1));
    }
    std::fclose(in);
  }
  for (const auto& host : trap.page_hosts()) loaded.script_errors.push_back("request off the machine: " + host);
  return loaded;
}

}  // namespace orvan::engine::testing
