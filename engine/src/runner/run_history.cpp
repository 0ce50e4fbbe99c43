#include "runner/run_history.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "orvan/base/error.hpp"
#include "orvan/base/folder_lock.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/file_lock.hpp"
#include "platform/system_error.hpp"
#include "runner/activity.hpp"
#include "runner/clock.hpp"
#include "runner/display_path.hpp"
#include "runner/json_documents.hpp"
#include "runner/run_lifecycle.hpp"
#include "runner/stage_processes.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

bool is_run_folder(const fs::directory_entry& entry) {
  std::error_code ec;
  if (!entry.is_directory(ec)) return false;  // links followed: a linked one is listed, and refused
  return has_run_name(entry.path());
}

std::string located(const fs::path& path, const std::string& text) { return display_path(path) + ": " + text; }

// Where the run folder really is. A record's "directory" is only what some engine wrote: the
// folder may have been moved or copied since, or the record forged; only the folder found is
// written to, and it is the one the listing names.
fs::path found_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path place = fs::canonical(folder, ec);
  if (ec) throw base::Error(located(folder, platform::system_text(ec.value())));
  return place;
}

std::vector<fs::directory_entry> list_folder(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) throw base::Error(located(folder, platform::system_text(ec.value())));
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) throw base::Error(located(folder, platform::system_text(ec.value())));
    entries.push_back(*it);
  }
  if (ec) throw base::Error(located(folder, platform::system_text(ec.value())));
  return entries;
}

// The greatest manifest name of the folder, read; none when the folder holds no manifest.
std::optional<Run> read_latest_manifest(const fs::path& folder) {
  std::vector<fs::path> manifests;
  for (const fs::directory_entry& inner : list_folder(folder)) {
    if (is_manifest_file(inner.path())) manifests.push_back(inner.path());
  }
  if (manifests.empty()) return std::nullopt;
  const fs::path& latest = *std::max_element(
      manifests.begin(), manifests.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  Run run;
  try {
    run = read_run_manifest(latest);
  } catch (const std::exception& e) {
    throw base::Error(located(latest, e.what()));
  }
  run.directory = found_folder(folder);
  return run;
}

// The temporary of a record whose writer died while writing it (a full disk, a crash).
bool is_manifest_temporary(const fs::path& entry) {
  const std::string name = entry.filename().string();
  const std::string_view suffix = ".json.tmp";
  return name.rfind("manifest.", 0) == 0 && name.size() > suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void mark_interrupted(Run& run) {
  run.status = "interrupted";
  run.finished_at = now_rfc3339();
  run.error = std::string(kInterruptedMessage);
  for (auto& stage : run.stages) {
    if (stage.status == "running") stage.status = "interrupted";
  }
}

}  // namespace

namespace {

// "run-x/" names run-x.
fs::path named_folder(const fs::path& folder) { return folder.has_filename() ? folder : folder.parent_path(); }

}  // namespace

bool has_run_name(const fs::path& folder) {
  const std::string name = base::utf8::decode_lossy(named_folder(folder).filename().string());
  return name.rfind("run-", 0) == 0;
}

std::optional<std::string> run_folder_refusal(const fs::path& folder) {
  const fs::path named = named_folder(folder);
  struct stat info {};
  if (::lstat(named.c_str(), &info) != 0) return std::nullopt;  // the callers report a missing folder
  if (S_ISLNK(info.st_mode)) return std::string(kRefusedRunFolder);
  std::error_code place_error, parent_error;
  const fs::path place = fs::canonical(named, place_error);
  const fs::path parent = fs::canonical(named.has_parent_path() ? named.parent_path() : fs::path("."), parent_error);
  if (!place_error && !parent_error && place.parent_path() != parent) return std::string(kRefusedRunFolder);
  return std::nullopt;
}

RunFolderState settle_if_abandoned(const fs::path& folder) {
  RunFolderState state;
  try {
    if (auto refusal = run_folder_refusal(folder)) throw base::Error(located(folder, *refusal));
    // Those who settle a run take turns on the run folder itself, for the few moments each
    // holds "run.lock": a refused try then means the engine, never another reader in the middle
    // of saving the same verdict (which the others would take for a live engine). The turn is
    // given up after "run.lock" is closed (declared first, dropped last).
    // The folder locked is the one holding "run.lock": the run folder.
    std::optional<base::FolderLock> turn(std::in_place, folder / "run.lock", base::FolderLock::Kind::exclusive);
    platform::FileLock lock;
    try {
      lock = platform::FileLock::open_existing(folder / "run.lock");
    } catch (const std::exception& e) {
      throw base::Error(located(folder / "run.lock", e.what()));
    }
    if (!lock.try_lock()) {
      lock.close();
      turn.reset();
      state.run = read_latest_manifest(folder);
      return state;
    }
    // The engine is gone, or has just saved its last record: only what the folder says now,
    // under the lock, counts.
    state.run = read_latest_manifest(folder);
    if (state.run && state.run->status == "running") {
      // Under the lock nothing writes here: a leftover temporary would refuse the record
      // that settles the run, at every listing.
      for (const fs::directory_entry& inner : list_folder(folder)) {
        if (is_manifest_temporary(inner.path())) ::unlink(inner.path().c_str());
      }
      // An engine that could save no final record kept it in its reserve: the run failed for
      // that reason, it was not interrupted.
      if (std::optional<Run> kept = record_kept_in_reserve(folder, *state.run)) {
        kept->snapshot = state.run->snapshot;
        kept->directory = state.run->directory;
        *state.run = std::move(*kept);
        save_run_manifest(*state.run);
        ::unlink((folder / kRecordReserveName).c_str());
      } else {
        mark_interrupted(*state.run);
        save_run_manifest(*state.run);
      }
    }
    state.engine_gone = true;
  } catch (const std::exception& e) {
    state.run.reset();
    state.damage = e.what();
  }
  return state;
}

RunFolderState settle_run_folder(const fs::path& folder) {
  RunFolderState state;
  try {
    if (auto refusal = run_folder_refusal(folder)) throw base::Error(located(folder, *refusal));
    state.run = read_latest_manifest(folder);
  } catch (const std::exception& e) {
    state.damage = e.what();
    return state;
  }
  if (!state.run) return state;
  if (state.run->status == "running") return settle_if_abandoned(folder);
  state.engine_gone = state.run->status == "interrupted";
  return state;
}

Run damaged_run_entry(const fs::path& folder, const std::string& reason) {
  Run run;
  run.id = base::utf8::decode_lossy(folder.filename().string());
  run.directory = folder;
  run.status = kDamagedStatus;
  run.error = reason;
  return run;
}

std::string stopped_processes_note(const fs::path& folder, const std::vector<pid_t>& pids) {
  std::string note = display_path(folder) + " : processus restants arrêtés (";
  for (size_t i = 0; i < pids.size(); ++i) {
    if (i) note += ", ";
    note += std::to_string(pids[i]);
  }
  return note + ")";
}

std::vector<Run> list_history(const fs::path& output_folder, std::vector<std::string>* notes) {
  std::vector<Run> runs;
  for (const fs::directory_entry& entry : list_folder(output_folder)) {
    if (!is_run_folder(entry)) continue;
    RunFolderState state = settle_run_folder(entry.path());
    if (state.damage) {
      runs.push_back(damaged_run_entry(entry.path(), *state.damage));
      continue;
    }
    if (!state.run) continue;
    if (state.engine_gone) {
      std::vector<pid_t> stopped = stop_leftover_processes(entry.path());
      if (!stopped.empty() && notes) notes->push_back(stopped_processes_note(entry.path(), stopped));
    }
    runs.push_back(std::move(*state.run));
  }
  std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.created_at > b.created_at; });
  return runs;
}

}  // namespace orvan::engine
