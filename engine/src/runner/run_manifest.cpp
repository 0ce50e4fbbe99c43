/*
 * Advances the run's counter before naming the file, so a run whose snapshot is 0 first writes
 * manifest.0000001.json, then manifest.0000002.json.
 */
#include <fmt/format.h>

#include "records/run.hpp"
#include "runner/json_documents.hpp"
#include "runner/run_lifecycle.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

void save_run_manifest(Run& run) {
  run.snapshot += 1;
  fs::path target = fs::path(run.directory) / fmt::format("manifest.{:07}.json", run.snapshot);
  write_run_record(target, run, run_folder_descriptor(run.directory));
}

}  // namespace orvan::engine
