// A run folder with its "request.json" and a Run record, for tests of the stage runner,
// the history and the activity answer.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include "../support/test_support.hpp"
#include "records/request.hpp"
#include "records/run.hpp"
#include "runner/clock.hpp"
#include "runner/json_documents.hpp"

namespace orvan::engine::testing {

inline Run make_run(const std::filesystem::path& parent, const std::string& id, std::uint64_t memory_gib = 4) {
  std::filesystem::path folder = parent / id;
  std::filesystem::create_directories(folder);
  // The stage tool is declared, as every program a stage may start.
  Request request = small_request(parent, memory_gib);
  request.tools.readscrub = tool_for(kStageTool);
  write_request_document(folder / "request.json", request);
  Run run;
  run.id = id;
  run.batch_name = "lot";
  run.directory = folder;
  run.status = "running";
  run.engine_pid = static_cast<std::uint32_t>(::getpid());
  run.created_at = now_rfc3339();
  return run;
}

// A small file system of its own (a tmpfs), unmounted at the end; not there when this
// process may not mount.
struct SmallDisk {
  std::filesystem::path path;
  bool mounted = false;
  SmallDisk(const std::filesystem::path& at, const char* size) : path(at) {
    std::filesystem::create_directories(path);
    mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
};

}  // namespace orvan::engine::testing
