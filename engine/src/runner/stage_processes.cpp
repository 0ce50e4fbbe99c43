#include "runner/stage_processes.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "platform/process_table.hpp"
#include "runner/file_text.hpp"
#include "runner/json_documents.hpp"
#include "runner/run_history.hpp"
#include "runner/run_lifecycle.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

struct NotedGroup {
  pid_t group = 0;
  std::uint64_t start_ticks = 0;
};

std::vector<NotedGroup> noted_groups(const fs::path& run_folder) {
  std::vector<NotedGroup> groups;
  // Only a regular file is read: a pipe put in its place would hold history and cancel for ever.
  std::string text;
  try {
    text = read_bytes_file(run_folder / kProcessGroupsFile);
  } catch (const std::exception&) {
    return groups;
  }
  std::istringstream in(text);
  const std::string boot = platform::boot_id();
  if (boot.empty()) return groups;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string noted_boot;
    long long group = 0;
    unsigned long long start = 0;
    if (!(fields >> noted_boot >> group >> start) || noted_boot != boot || group <= 1) continue;
    groups.push_back({static_cast<pid_t>(group), start});
  }
  return groups;
}

bool inside(std::string_view path, std::string_view folder) {
  return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// Whether the process works for the run: its working folder is in the run folder (each stage
// starts in one there, and its helpers inherit it) or its command line names a path there. The
// list of groups lies in a folder its user can write: a line naming any other process's group
// must not get that process killed.
bool works_in_run(pid_t pid, const std::string& run_folder) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  fs::path cwd = fs::read_symlink(proc + "/cwd", ec);
  if (!ec && inside(cwd.native(), run_folder)) return true;
  std::ifstream in(proc + "/cmdline", std::ios::binary);
  std::string argument;
  while (std::getline(in, argument, '\0')) {
    if (inside(argument, run_folder)) return true;
  }
  return false;
}

// The processes that belong to the noted groups now: members of a group started no earlier
// than its leader, and their descendants (which may have left the group).
std::set<pid_t> leftovers(const platform::ProcessTable& table, const std::vector<NotedGroup>& groups,
                          const std::string& run_folder) {
  std::set<pid_t> found;
  const pid_t self = ::getpid();
  for (const NotedGroup& noted : groups) {
    auto leader = table.processes().find(noted.group);
    // The leader's id now names another process: the group is no longer ours.
    if (leader != table.processes().end() && leader->second.start_ticks != noted.start_ticks) continue;
    std::set<pid_t> members;
    for (const auto& [pid, info] : table.processes()) {
      if (!info.zombie && info.group == noted.group && info.start_ticks >= noted.start_ticks) members.insert(pid);
    }
    bool added = true;
    while (added) {
      added = false;
      for (const auto& [pid, info] : table.processes()) {
        if (!info.zombie && members.count(info.parent) && info.start_ticks >= noted.start_ticks &&
            members.insert(pid).second) {
          added = true;
        }
      }
    }
    for (pid_t pid : members) {
      if (works_in_run(pid, run_folder)) found.insert(pid);
    }
  }
  found.erase(self);
  return found;
}

}  // namespace

void note_stage_process_group(const fs::path& run_folder, pid_t leader) {
  platform::ProcessInfo info;
  if (!platform::read_process_info(leader, info)) return;
  const std::string boot = platform::boot_id();
  if (boot.empty()) return;
  std::string line = fmt::format("{} {} {}\n", boot, leader, info.start_ticks);
  // Through the run folder's descriptor when this engine holds it: a run folder swapped for a link
  // does not get the note elsewhere.
  const int folder = run_folder_descriptor(run_folder);
  const std::string name = folder == kByPath ? (run_folder / kProcessGroupsFile).string() : kProcessGroupsFile;
  int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

std::vector<pid_t> stop_leftover_processes(const fs::path& run_folder) {
  // A linked folder would have its target's processes taken for the run's.
  if (run_folder_refusal(run_folder)) return {};
  const std::vector<NotedGroup> groups = noted_groups(run_folder);
  if (groups.empty()) return {};
  std::error_code ec;
  const fs::path folder = fs::canonical(run_folder, ec);
  if (ec) return {};
  // Cheap test first: most of the time nothing of the run is left.
  bool any = false;
  for (const NotedGroup& noted : groups) {
    if (::kill(-noted.group, 0) == 0 || errno == EPERM) any = true;
  }
  std::set<pid_t> stopped;
  if (any) {
    // Freeze what we find so that nothing forks away while we look again, then kill it all.
    platform::ProcessTable table;
    for (int round = 0; round < 20; ++round) {
      table.refresh();
      bool grew = false;
      for (pid_t pid : leftovers(table, groups, folder.native())) {
        if (stopped.insert(pid).second) {
          ::kill(pid, SIGSTOP);
          grew = true;
        }
      }
      if (!grew) break;
    }
    // Only what was really killed is reported (another user's process refuses the signal).
    for (auto it = stopped.begin(); it != stopped.end();) {
      it = ::kill(*it, SIGKILL) == 0 ? std::next(it) : stopped.erase(it);
    }
  }
  return {stopped.begin(), stopped.end()};
}

}  // namespace orvan::engine
