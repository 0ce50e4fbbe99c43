// The system's process table as /proc shows it, and the figures the stage runner samples:
// resident memory and CPU use of a process tree, available memory, free disk space.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace orvan::engine::platform {

struct ProcessInfo {
  pid_t parent = 0;
  pid_t group = 0;
  std::uint64_t start_ticks = 0;  // start time after boot, in clock ticks
  bool zombie = false;            // ended, waiting for its parent to collect it
  std::uint64_t rss_bytes = 0;
  std::uint64_t cpu_ticks = 0;  // user + system time in clock ticks
  double cpu_percent = 0.0;     // since the previous refresh; 0 for a process new to it
};

// One snapshot of every process, refreshed on demand. The CPU figure of a process needs
// two refreshes: the first one that sees it gives 0.
class ProcessTable {
 public:
  // Re-reads /proc; processes that ended are forgotten.
  void refresh();
  const std::map<pid_t, ProcessInfo>& processes() const { return processes_; }

  // The root and every process whose parent is already in the set, by whole passes over
  // the table until a pass adds nothing.
  std::set<pid_t> tree_of(pid_t root) const;
  // Sum of the tree's resident memory, saturating at the largest 64-bit value.
  std::uint64_t tree_rss(const std::set<pid_t>& tree) const;
  // The tree's resident memory plus the pages of its anonymous memory files (each file once),
  // which are in memory whether mapped or not; the mapped ones, already resident as shared
  // memory, are not counted twice. Saturating as tree_rss.
  std::uint64_t tree_footprint(const std::set<pid_t>& tree) const;
  double tree_cpu_percent(const std::set<pid_t>& tree) const;

 private:
  std::map<pid_t, ProcessInfo> processes_;
  std::chrono::steady_clock::time_point last_refresh_{};
  bool refreshed_once_ = false;
};

// Reads one process's figures from /proc; false when the process is gone.
bool read_process_info(pid_t pid, ProcessInfo& out);

// Every process below `root` right now (not the root itself), found from /proc.
std::set<pid_t> current_descendants(pid_t root);

// This boot's identifier, so that a process id saved before a restart is never taken for a
// process of today. Empty when it cannot be read.
std::string boot_id();

// MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read.
std::uint64_t available_memory_bytes();

// Free space available to unprivileged users on the volume that holds `path`.
// Throws base::Error with the system's text.
std::uint64_t free_disk_bytes(const std::filesystem::path& path);

}  // namespace orvan::engine::platform
