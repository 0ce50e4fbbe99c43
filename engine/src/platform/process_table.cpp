/*
 * Turns the text files under /proc into numbers: a refresh lists the numeric folders, parses one
 * stat line for each and swaps the results in as a new snapshot keyed by process id. The tree
 * queries work on that snapshot, except the footprint, which also opens the status and fd entries
 * of the members at the time of the call. A caller refreshes first, takes a tree from its root,
 * then hands that set to the sums; members missing from the snapshot count as nothing. Byte sums
 * stop at the largest 64-bit value instead of wrapping.
 */
#include "platform/process_table.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <utility>

#include "platform/system_error.hpp"

namespace orvan::engine::platform {
namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// The comparison uses kMax64 - b because a + b could itself wrap: with a = kMax64 - 5 and b = 10
// the plain sum would come out as 4, while this gives kMax64.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMax64 - b ? kMax64 : a + b; }

std::uint64_t page_size() {
  static const std::uint64_t size = [] {
    long v = ::sysconf(_SC_PAGESIZE);
    // sysconf answers -1 on failure, which the cast would turn into an enormous page size, so the
    // sign is tested first.
    return v > 0 ? static_cast<std::uint64_t>(v) : 4096u;
  }();
  return size;
}

double clock_ticks_per_second() {
  static const double ticks = [] {
    long v = ::sysconf(_SC_CLK_TCK);
    // The fallback also keeps the divisor in refresh() above zero.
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
    // Process ids do not begin with 0, so this drops names such as "self" and "meminfo" early; the
    // check of `end` below drops names that merely begin with a digit.
    if (*name < '1' || *name > '9') continue;
    char* end = nullptr;
    long pid = std::strtol(name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    // The process may end between readdir and this call, so the callback has to cope with an id
    // that is already gone.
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
  // One byte is held back for the terminator that strrchr and strtoll depend on.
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
  // Field n is stored at values[n - 1]. From "7 (a) b) S 1 7 ..." the part after the last ')' is "
  // S 1 7 ...": S is field 3, then 1 lands in values[3] as the parent and 7 in values[4] as the
  // group.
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
      // Some fields can be -1, such as the terminal's foreground group when there is no terminal;
      // 0 is stored rather than the huge unsigned value a cast would give.
      values[field - 1] = v < 0 ? 0 : static_cast<unsigned long long>(v);
      p = end;
    }
    ++field;
  }
  // `field` is one past the last field read, so 25 means that all 24 were there. On a shorter line
  // only out.zombie may have been written.
  if (field <= 24) return false;
  out.parent = static_cast<pid_t>(values[3]);
  out.group = static_cast<pid_t>(values[4]);
  out.start_ticks = values[21];
  out.cpu_ticks = values[13] + values[14];
  std::uint64_t pages = values[23];
  // Dividing first tells whether the product would overflow.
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
    // A tick count lower than before means the id now belongs to another process; the unsigned
    // subtraction would wrap, so the percentage stays at 0. The same happens on the first refresh,
    // when elapsed is 0.
    if (previous != processes_.end() && elapsed > 0.0 && info.cpu_ticks >= previous->second.cpu_ticks) {
      double seconds = static_cast<double>(info.cpu_ticks - previous->second.cpu_ticks) / clock_ticks_per_second();
      // At 100 ticks per second, 50 more ticks over 2 seconds are 0.5 / 2 * 100 = 25 percent. A
      // process busy on several cores can exceed 100.
      info.cpu_percent = seconds / elapsed * 100.0;
    }
    fresh.emplace(pid, info);
  });
  // Replaced only after the loop, since the callback reads the old snapshot for its earlier tick
  // counts.
  processes_ = std::move(fresh);
  last_refresh_ = now;
  refreshed_once_ = true;
}

std::set<pid_t> ProcessTable::tree_of(pid_t root) const {
  std::set<pid_t> tree{root};
  // The map is ordered by id, not by ancestry, so one pass can miss a descendant. With root 10,
  // child 50 and grandchild 20 under 50, the first pass meets 20 too early and adds only 50, the
  // second adds 20, the third adds nothing and ends the loop.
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

namespace {

// A "kB" line of /proc/<pid>/status in bytes; 0 when absent or unreadable.
std::uint64_t status_bytes(pid_t pid, const char* name) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  std::ifstream in(path);
  const std::size_t length = std::strlen(name);
  std::string line;
  while (std::getline(in, line)) {
    // The size test makes line[length] a valid read, and the colon keeps a longer name with the
    // same beginning from matching.
    if (line.size() > length && line.compare(0, length, name) == 0 && line[length] == ':') {
      const std::uint64_t kib = std::strtoull(line.c_str() + length + 1, nullptr, 10);
      return kib > kMax64 / 1024 ? kMax64 : kib * 1024;
    }
  }
  return 0;
}

// The allocated bytes of the process's open anonymous memory files not in `seen` yet.
std::uint64_t memory_file_bytes(pid_t pid, std::set<std::pair<dev_t, ino_t>>& seen) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/fd", static_cast<int>(pid));
  DIR* dir = ::opendir(path);
  if (!dir) return 0;
  std::uint64_t sum = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    char target[64];
    const ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target - 1);
    if (n <= 0) continue;
    // readlinkat writes no terminator. A longer target is cut at 63 characters, which is harmless
    // because only its prefix is compared.
    target[n] = '\0';
    if (std::strncmp(target, "/memfd:", 7) != 0) continue;
    struct stat info {};
    // Flags of 0 follow the link, so the figures are those of the memory file and not of the /proc
    // entry.
    if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0) continue;
    if (!seen.emplace(info.st_dev, info.st_ino).second) continue;
    // st_blocks counts units of 512 bytes: 8 blocks are 4096 bytes.
    sum = saturating_add(sum, static_cast<std::uint64_t>(info.st_blocks) * 512);
  }
  ::closedir(dir);
  return sum;
}

}  // namespace

std::uint64_t ProcessTable::tree_footprint(const std::set<pid_t>& tree) const {
  std::uint64_t resident = 0, shared = 0, files = 0;
  // Shared by the whole loop, so a memory file held by both parent and child is counted once.
  std::set<std::pair<dev_t, ino_t>> seen;
  for (pid_t pid : tree) {
    auto it = processes_.find(pid);
    if (it == processes_.end()) continue;
    resident = saturating_add(resident, it->second.rss_bytes);
    shared = saturating_add(shared, status_bytes(pid, "RssShmem"));
    files = saturating_add(files, memory_file_bytes(pid, seen));
  }
  // With 100 resident, 30 shared and 50 in memory files the result is 70 + 50 = 120; with only 10
  // in files it is 70 + 30 = 100. The figures are read at different moments, so shared may exceed
  // resident, and std::min keeps the subtraction from wrapping.
  return saturating_add(resident - std::min(shared, resident), std::max(shared, files));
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
  // tree_of puts the root in its set even when the table does not hold it.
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
    // Drops the rest of the line, usually " kB"; reading the unit with >> would swallow the next
    // key on lines that have none.
    std::getline(in, unit);
    if (key == "MemAvailable:") return value > kMax64 / 1024 ? kMax64 : value * 1024;
  }
  return 0;
}

std::uint64_t free_disk_bytes(const std::filesystem::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) throw_system(errno);
  std::uint64_t blocks = info.f_bavail;
  // f_bavail is counted in fragments, so the fragment size comes first and the block size serves
  // only when that is 0.
  std::uint64_t size = info.f_frsize ? info.f_frsize : info.f_bsize;
  if (size != 0 && blocks > kMax64 / size) return kMax64;
  return blocks * size;
}

}  // namespace orvan::engine::platform
