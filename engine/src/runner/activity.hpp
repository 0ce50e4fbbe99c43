// The run's "activity.json" (latest resource sample of the running stage) and the answer
// of the `activity` command.
#pragma once

#include <filesystem>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

// Replaces "activity.json" in the run folder through "activity.tmp" (compact JSON, no
// flush to disk). Throws base::Error with the system's text.
void write_activity(const std::filesystem::path& run_folder, const nlohmann::json& activity);

// The answer of the `activity` command for a run folder given as on the command line.
nlohmann::json read_activity(const std::filesystem::path& run_folder);

// Whether a folder entry's name marks a run manifest: longer than eight bytes, begins with
// "manifest." and has the extension "json".
bool is_manifest_file(const std::filesystem::path& entry);

// Paths of the manifest files of a folder, in listing order (unreadable entries skipped).
// Throws base::Error with the system's text when the folder cannot be listed.
std::vector<std::filesystem::path> list_run_manifests(const std::filesystem::path& folder);

// One log entry of the activity answer: the success form or {"error": text}.
nlohmann::json log_tail_entry(const std::filesystem::path& resolved_run_folder, const std::filesystem::path& log);

// Whether `path` lies inside `folder`, comparing whole components.
bool path_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace orvan::engine
