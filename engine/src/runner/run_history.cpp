#include "runner/run_history.hpp"

#include <algorithm>
#include <system_error>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/file_lock.hpp"
#include "platform/system_error.hpp"
#include "records/run.hpp"
#include "runner/activity.hpp"
#include "runner/clock.hpp"
#include "runner/json_documents.hpp"
#include "runner/run_lifecycle.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

bool is_run_folder(const fs::directory_entry& entry) {
  std::error_code ec;
  if (!entry.is_directory(ec)) return false;  // links followed
  std::string name = base::utf8::decode_lossy(entry.path().filename().string());
  return name.size() >= 4 && name.compare(0, 4, "run-") == 0;
}

std::vector<fs::directory_entry> list_folder(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) platform::throw_system(ec.value());
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) platform::throw_system(ec.value());
    entries.push_back(*it);
  }
  if (ec) platform::throw_system(ec.value());
  return entries;
}

}  // namespace

std::vector<Run> list_history(const fs::path& output_folder) {
  std::vector<Run> runs;
  for (const fs::directory_entry& entry : list_folder(output_folder)) {
    if (!is_run_folder(entry)) continue;
    std::vector<fs::path> manifests;
    for (const fs::directory_entry& inner : list_folder(entry.path())) {
      if (is_manifest_file(inner.path())) manifests.push_back(inner.path());
    }
    if (manifests.empty()) continue;
    std::sort(manifests.begin(), manifests.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    Run run = read_run_manifest(manifests.back());
    if (run.status == "running") {
      platform::FileLock lock = platform::FileLock::open_existing(entry.path() / "run.lock");
      if (lock.try_lock()) {
        run.status = "interrupted";
        run.finished_at = now_rfc3339();
        run.error = std::string(kInterruptedMessage);
        for (auto& stage : run.stages) {
          if (stage.status == "running") stage.status = "interrupted";
        }
        save_run_manifest(run);
      }
      lock.close();
    }
    runs.push_back(std::move(run));
  }
  std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.created_at > b.created_at; });
  return runs;
}

}  // namespace orvan::engine
