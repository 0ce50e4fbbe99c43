#include <algorithm>
#include <orvan/base/json.hpp>
#include <system_error>

#include "orvan/base/error.hpp"
#include "platform/system_error.hpp"
#include "records/json.hpp"
#include "records/run.hpp"
#include "runner/activity.hpp"
#include "runner/json_documents.hpp"
#include "runner/run_history.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

nlohmann::json read_activity(const fs::path& run_folder) {
  std::error_code ec;
  fs::path folder = fs::canonical(run_folder, ec);
  if (ec) throw base::Error(platform::system_text(ec.value()));
  std::vector<fs::path> manifests = list_run_manifests(folder);
  if (manifests.empty()) throw base::Error("Manifeste absent");
  std::sort(manifests.begin(), manifests.end());
  fs::path latest = fs::canonical(manifests.back(), ec);
  if (ec) throw base::Error(platform::system_text(ec.value()));
  if (!path_inside(latest, folder)) throw base::Error("Manifeste hors dossier");
  Run run = read_run_record(latest);
  if (run.status == "running") {
    // A run whose engine is gone is told as the history tells it: settled as interrupted (by
    // this call or by another one at the same moment). Where the lock cannot be looked at, the
    // record is told as it reads.
    RunFolderState state = settle_if_abandoned(folder);
    if (state.run && state.run->status != "running") run = std::move(*state.run);
  }

  nlohmann::json answer;
  answer["run_id"] = run.id;
  answer["status"] = run.status;
  answer["error"] = run.error ? nlohmann::json(*run.error) : nlohmann::json(nullptr);
  answer["stage"] = nullptr;
  answer["activity"] = nullptr;
  answer["logs"] = nlohmann::json::array();
  if (run.stages.empty()) return answer;
  const Stage& stage = run.stages.back();
  answer["stage"] = stage.to_value();

  fs::path activity_path = fs::canonical(folder / "activity.json", ec);
  if (!ec && path_inside(activity_path, folder)) {
    try {
      nlohmann::json activity = json::parse_json_file(activity_path);
      auto text_is = [&](const char* key, const std::string& expected) {
        return activity.is_object() && activity.contains(key) && activity[key].is_string() &&
               activity[key].get<std::string>() == expected;
      };
      if (text_is("sample_id", stage.sample_id) && text_is("stage", stage.name) &&
          text_is("stage_started_at", stage.started_at)) {
        answer["activity"] = std::move(activity);
      }
    } catch (const std::exception&) {
      // An unreadable or half-replaced activity file simply shows no activity.
    }
  }
  answer["logs"].push_back(log_tail_entry(folder, stage.stdout));
  answer["logs"].push_back(log_tail_entry(folder, stage.stderr));
  return answer;
}

}  // namespace orvan::engine
