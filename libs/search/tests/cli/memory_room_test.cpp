// The memory a search may take, as its control groups leave it: read from the process's own
// groups in a tree made to look like /proc and /sys.
#include "orvan/search/cli/memory_room.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/search/core/options.hpp"
#include "src/cli/run_common.hpp"
#include "temp_dir.hpp"

namespace orvan::search::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kGroupMiB = std::uint64_t{1} << 20;

// mountinfo lines of a machine with both hierarchies: the older one's memory controller, and the
// unified one (its mount point with a space, as the kernel escapes it).
constexpr const char* kGroupMounts =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "44 36 0:40 / /sys/fs/cgroup/pids rw,relatime - cgroup cgroup rw,pids\n"
    "46 36 0:42 / /sys/fs/cgroup/uni\\040fied rw,relatime shared:9 - cgroup2 cgroup2 rw\n";

struct GroupCase {
  const char* what;
  std::string cgroup;                        // /proc/self/cgroup
  std::map<std::string, std::string> files;  // below the tree's root
  std::optional<std::uint64_t> left;
  std::string mounts = kGroupMounts;
};

std::string group_mib(std::uint64_t n) { return std::to_string(n * kGroupMiB); }

// A process's view of its groups below a made root: its /proc/self files and the groups' files.
void make_group_tree(const fs::path& root, const GroupCase& c) {
  fs::create_directories(root / "proc/self");
  std::ofstream(root / "proc/self/cgroup") << c.cgroup;
  std::ofstream(root / "proc/self/mountinfo") << c.mounts;
  for (const auto& [name, text] : c.files) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name) << text;
  }
}

TEST(CgroupMemoryLeft, ReadsTheLimitsOnTheProcesssOwnPath) {
  const std::string uni = "sys/fs/cgroup/uni fied/";
  const std::string v1 = "sys/fs/cgroup/memory/";
  const GroupCase cases[] = {
      // A limit on another group's path is not the process's.
      {"no limit on the path",
       "0::/user.slice\n",
       {{uni + "user.slice/memory.max", "max\n"},
        {uni + "user.slice/memory.current", group_mib(5) + "\n"},
        {uni + "other.slice/memory.max", group_mib(1) + "\n"},
        {v1 + "other/memory.limit_in_bytes", group_mib(1) + "\n"}},
       std::nullopt},
      // A unit's MemoryMax two levels up the process's group; the page cache it holds is not used.
      {"a nested unified limit",
       "0::/batch.slice/job-7.scope/step\n",
       {{uni + "batch.slice/memory.max", "max\n"},
        {uni + "batch.slice/job-7.scope/memory.max", group_mib(1024) + "\n"},
        {uni + "batch.slice/job-7.scope/memory.current", group_mib(600) + "\n"},
        {uni + "batch.slice/job-7.scope/memory.stat",
         "anon 100\nfile " + group_mib(300) + "\nshmem " + group_mib(50) + "\n"},
        {uni + "batch.slice/job-7.scope/step/memory.max", "max\n"},
        {uni + "batch.slice/job-7.scope/step/memory.current", group_mib(10) + "\n"}},
       // 1024 - (600 - (300 - 50)).
       674 * kGroupMiB},
      // Two limits on the path: the least room wins, the lower one's or the upper one's.
      {"two unified limits",
       "0::/a/b\n",
       {{uni + "a/memory.max", group_mib(2000) + "\n"},
        {uni + "a/memory.current", group_mib(1900) + "\n"},
        {uni + "a/b/memory.max", group_mib(500) + "\n"},
        {uni + "a/b/memory.current", group_mib(100) + "\n"}},
       100 * kGroupMiB},
      // The older hierarchy's memory controller, among others on the same line.
      {"an older hierarchy's limit",
       "9:pids:/x\n4:cpuset,memory:/jobs/42\n0::/\n",
       {{v1 + "memory.limit_in_bytes", "9223372036854771712\n"},
        {v1 + "jobs/memory.limit_in_bytes", "9223372036854771712\n"},
        {v1 + "jobs/42/memory.limit_in_bytes", group_mib(2048) + "\n"},
        {v1 + "jobs/42/memory.usage_in_bytes", group_mib(1500) + "\n"},
        {v1 + "jobs/42/memory.stat",
         "cache 1\nshmem 1\ntotal_cache " + group_mib(700) + "\ntotal_shmem " + group_mib(200) + "\n"}},
       // 2048 - (1500 - (700 - 200)).
       1048 * kGroupMiB},
      // More held than the limit allows (a group over its limit, cache counted out): no room.
      {"a group at its limit",
       "0::/full\n",
       {{uni + "full/memory.max", group_mib(100) + "\n"}, {uni + "full/memory.current", group_mib(150) + "\n"}},
       0},
      // A container's view: the hierarchy mounted from the group's own root.
      {"a group below its mount's root",
       "0::/docker/abc/worker\n",
       {{"sys/fs/cgroup/memory.max", group_mib(64) + "\n"}, {"sys/fs/cgroup/worker/memory.max", group_mib(32) + "\n"}},
       32 * kGroupMiB,
       "50 40 0:50 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir tree;
    make_group_tree(tree.path(), c);
    EXPECT_EQ(cgroup_memory_left(tree.path() / "proc/self", tree.path()), c.left);
  }
}

// The bound holds a word size against what the process's own groups leave, wherever on its path
// the limit is set: a limit of 256 MiB on a group of the older hierarchy, or two levels up the
// process's group in the unified one (a unit's MemoryMax), refuses word size 5 (its cells alone
// take some 450 MiB) naming the option, and takes the default word size.
TEST(WordSizeBound, RefusesWhatTheProcesssGroupsLeaveNoRoomFor) {
  const std::string limit = group_mib(256) + "\n";
  const GroupCase cases[] = {
      {"an older hierarchy's limit",
       "4:memory:/jobs/42\n0::/\n",
       {{"sys/fs/cgroup/memory/jobs/42/memory.limit_in_bytes", limit},
        {"sys/fs/cgroup/memory/jobs/42/memory.usage_in_bytes", group_mib(8) + "\n"}},
       std::nullopt},
      {"a nested unified limit",
       "0::/batch.slice/job-7.scope/step\n",
       {{"sys/fs/cgroup/uni fied/batch.slice/job-7.scope/memory.max", limit},
        {"sys/fs/cgroup/uni fied/batch.slice/job-7.scope/memory.current", group_mib(8) + "\n"},
        {"sys/fs/cgroup/uni fied/batch.slice/job-7.scope/step/memory.max", "max\n"}},
       std::nullopt},
  };
  std::mt19937 rng(5);
  std::vector<std::uint8_t> protein;
  for (int i = 0; i < 3000; ++i) protein.push_back(static_cast<std::uint8_t>(1 + rng() % 22));
  const detail::TableQueries queries{1, [&](std::size_t) { return protein; }};
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir tree;
    make_group_tree(tree.path(), c);
    const std::uint64_t left = memory_left(tree.path() / "proc/self", tree.path());
    EXPECT_LE(left, 248 * kGroupMiB);
    LsearchOptions options = default_lsearchp();
    options.word_size = 5;
    try {
      detail::refuse_word_size_over_memory("lsearchp", options, 1, queries, left);
      ADD_FAILURE() << "word size 5 taken within " << left << " bytes";
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("lsearchp: valeur illégale pour -word_size : 5 (", 0), 0u) << e.what();
    }
    options.word_size = 3;
    EXPECT_NO_THROW(detail::refuse_word_size_over_memory("lsearchp", options, 1, queries, left));
  }
}

// An allocation that fails in a search ends it with an error naming the option that asks the most
// of memory, never with the allocator's abort; a search that finds its memory runs as it is.
TEST(SearchWithinMemory, AFailedAllocationNamesTheWordSize) {
  try {
    detail::search_within_memory("lsearchx", 6, [] { throw std::bad_alloc(); });
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("lsearchx: mémoire insuffisante pour -word_size 6 : ", 0), 0u) << e.what();
  }
  int ran = 0;
  detail::search_within_memory("lsearchp", 3, [&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace orvan::search::cli
