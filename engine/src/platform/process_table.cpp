#include "platform/process_table.hpp"

#include <dirent.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "platform/system_error.hpp"

namespace orvan::engine::platform {
namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMax64 - b ? kMax64 : a + b; }

std::uint64_t page_size() {
  static const std::uint64_t size = [] {
    long v = ::sysconf(_SC_PAGESIZE);
    return v > 0 ? static_cast<std::uint64_t>(v) : 4096u;
  }();
  return size;
}

double clock_ticks_per_second() {
  static const double ticks = [] {
    long v = ::sysconf(_SC_CLK_TCK);
    return v > 0 ? static_cast<double>(v) : 100.0;
  }();
  return ticks;
}

// Lists the numeric entries of /proc.
template <class F>
void for_each_pid(F&& f) {
  DIR* dir = ::opendir("/proc");
  if (!dir) return;
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (*name < '1' || *name > '9') continue;
    char* end = nullptr;
    long pid = std::strtol(name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    f(static_cast<pid_t>(pid));
  }
  ::closedir(dir);
}

}  // namespace

bool read_process_info(pid_t pid, ProcessInfo& out) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* file = std::fopen(path, "re");
  if (!file) return false;
  char buffer[1024];
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  buffer[n] = '\0';
  // The command name sits in parentheses and may hold spaces: fields resume after the last ')'.
  const char* close = std::strrchr(buffer, ')');
  if (!close) return false;
  const char* p = close + 1;
  // Field 3 (state) is the first after the name; we need 4 (ppid), 5 (group), 14-15 (times),
  // 22 (start time) and 24 (rss).
  unsigned long long values[24] = {};
  int field = 3;
  while (*p && field <= 24) {
    while (*p == ' ') ++p;
    if (!*p) break;
    if (field == 3) {
      out.zombie = *p == 'Z';
      while (*p && *p != ' ') ++p;
    } else {
      char* end = nullptr;
      long long v = std::strtoll(p, &end, 10);
      if (end == p) return false;
      values[field - 1] = v < 0 ? 0 : static_cast<unsigned long long>(v);
      p = end;
    }
    ++field;
  }
  if (field <= 24) return false;
  out.parent = static_cast<pid_t>(values[3]);
  out.group = static_cast<pid_t>(values[4]);
  out.start_ticks = values[21];
  out.cpu_ticks = values[13] + values[14];
  std::uint64_t pages = values[23];
  out.rss_bytes = pages > kMax64 / page_size() ? kMax64 : pages * page_size();
  return true;
}

void ProcessTable::refresh() {
  auto now = std::chrono::steady_clock::now();
  double elapsed = refreshed_once_ ? std::chrono::duration<double>(now - last_refresh_).count() : 0.0;
  std::map<pid_t, ProcessInfo> fresh;
  for_each_pid([&](pid_t pid) {
    ProcessInfo info;
    if (!read_process_info(pid, info)) return;
    auto previous = processes_.find(pid);
    if (previous != processes_.end() && elapsed > 0.0 && info.cpu_ticks >= previous->second.cpu_ticks) {
      double seconds = static_cast<double>(info.cpu_ticks - previous->second.cpu_ticks) / clock_ticks_per_second();
      info.cpu_percent = seconds / elapsed * 100.0;
    }
    fresh.emplace(pid, info);
  });
  processes_ = std::move(fresh);
  last_refresh_ = now;
  refreshed_once_ = true;
}

std::set<pid_t> ProcessTable::tree_of(pid_t root) const {
  std::set<pid_t> tree{root};
  bool added = true;
  while (added) {
    added = false;
    for (const auto& [pid, info] : processes_) {
      if (pid != root && tree.count(info.parent) && tree.insert(pid).second) added = true;
    }
  }
  return tree;
}

std::uint64_t ProcessTable::tree_rss(const std::set<pid_t>& tree) const {
  std::uint64_t sum = 0;
  for (pid_t pid : tree) {
    auto it = processes_.find(pid);
    if (it != processes_.end()) sum = saturating_add(sum, it->second.rss_bytes);
  }
  return sum;
}

double ProcessTable::tree_cpu_percent(const std::set<pid_t>& tree) const {
  double sum = 0.0;
  for (pid_t pid : tree) {
    auto it = processes_.find(pid);
    if (it != processes_.end()) sum += it->second.cpu_percent;
  }
  return sum;
}

std::set<pid_t> current_descendants(pid_t root) {
  ProcessTable table;
  table.refresh();
  std::set<pid_t> tree = table.tree_of(root);
  tree.erase(root);
  return tree;
}

std::string boot_id() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}

std::uint64_t available_memory_bytes() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t value = 0;
  std::string unit;
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return value > kMax64 / 1024 ? kMax64 : value * 1024;
  }
  return 0;
}

std::uint64_t free_disk_bytes(const std::filesystem::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) throw_system(errno);
  std::uint64_t blocks = info.f_bavail;
  std::uint64_t size = info.f_frsize ? info.f_frsize : info.f_bsize;
  if (size != 0 && blocks > kMax64 / size) return kMax64;
  return blocks * size;
}

}  // namespace orvan::engine::platform
