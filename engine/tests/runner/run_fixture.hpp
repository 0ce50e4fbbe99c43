// A run folder with its "request.json" and a Run record, for tests of the stage runner,
// the history and the activity answer.
#pragma once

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

}  // namespace orvan::engine::testing
