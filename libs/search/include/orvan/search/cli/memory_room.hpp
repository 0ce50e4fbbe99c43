// The memory a search may still take, which a word size's tables are held against.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvan::search::cli {

// What the memory control groups of a process leave it, in bytes: for each group on its path
// (`proc_self`/cgroup names it: the unified hierarchy's, or the memory controller's of the older
// one), from its own up to its hierarchy's root, the group's limit (memory.max, or
// memory.limit_in_bytes) less what the group holds, its page cache not counted (the kernel takes
// it back when a process asks); the least of them. None when no group on the path sets a limit.
// The hierarchies are found in `proc_self`/mountinfo, their mount points read under `root`
// ("/" for the process's own: the roots are a test's tree otherwise).
std::optional<std::uint64_t> cgroup_memory_left(const std::filesystem::path& proc_self,
                                                const std::filesystem::path& root);

// The bytes this process may still take: the least of the machine's memory, what its
// address-space and data limits leave above what it holds, and what its control groups leave
// (read as cgroup_memory_left reads them: the process's own unless a test's tree is named).
std::uint64_t memory_left(const std::filesystem::path& proc_self = "/proc/self",
                          const std::filesystem::path& root = "/");

}  // namespace orvan::search::cli
