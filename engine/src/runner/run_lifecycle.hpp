// One run from validation to its final record: identifier, run folder, "run.lock" held for
// the whole run, "request.json", numbered write-once manifests and the final status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace orvan::engine {

struct Request;
struct Run;

// The file that holds space for the final record in the run folder while the run lasts, and
// its size (a final record of a thousand stages fits).
inline constexpr const char* kRecordReserveName = ".record-reserve";
inline constexpr unsigned long kRecordReserveBytes = 1048576;

// What a run's error adds when its final record could not be saved, before the writer's text.
inline constexpr const char* kFinalRecordUnsaved = "Enregistrement final de l'analyse impossible : ";

// Returns the final record of every run that reached its first manifest, whatever the
// pipeline's outcome. A final record that cannot be saved makes the run "failed" with that
// reason (kFinalRecordUnsaved): the record is then written into the space held for it, renamed
// as the next manifest, or kept there under kRecordReserveName when nothing can be renamed in
// the folder (record_kept_in_reserve). Throws base::Error when the run cannot be set up.
Run run_analysis(Request request);

// The failed record that a run's engine kept in its reserve when it could save no manifest, for
// the run whose latest manifest is `latest` (same id); none otherwise.
std::optional<Run> record_kept_in_reserve(const std::filesystem::path& folder, const Run& latest);

// The run folder this engine made is held by its descriptor while its run lasts: its lock,
// request, records and their reserve are made through it. Each sample's files go by the folder's
// path, checked first (before each sample, each stage and each sample's results): throws
// base::Error "<folder>: dossier déplacé ou remplacé pendant l'analyse" when `folder` is that run
// folder and its path leads elsewhere now (it, or a folder above it, renamed or replaced by a
// link). Any other folder (an earlier run's, settled by the history) is not checked.
void check_run_folder(const std::filesystem::path& folder);
// The descriptor of that run folder, or of a folder held in it (hold_run_folder_entry), when
// `folder` is it, else kByPath (the writers then go by path).
int run_folder_descriptor(const std::filesystem::path& folder);
// Makes the folder `name` in `parent` (an existing one is taken) and, when `parent` is the run
// folder or a folder held in it, holds it by its descriptor for the rest of the run: the
// engine's own documents and logs there are made through it, so that a folder swapped for a
// link or replaced meanwhile never receives them. Returns its path. Throws base::Error
// "<folder>: dossier déplacé ou remplacé pendant l'analyse" when `parent` no longer is at its
// path, or the system's text with the path.
std::filesystem::path hold_run_folder_entry(const std::filesystem::path& parent, const std::string& name);
// Checks the run folder and every folder held in it that holds `path` (or is it): throws
// base::Error "<folder>: dossier déplacé ou remplacé pendant l'analyse" for the first that is no
// longer at its path. Nothing for a path outside the run folder this engine made.
void check_held_folders_of(const std::filesystem::path& path);
// The descriptor of the innermost folder the run holds that holds `path` (the run folder or a
// folder held in it), with `path` below it; kByPath and `path` itself when there is none.
struct HeldBase {
  int folder;
  std::filesystem::path below;
};
HeldBase held_base_of(const std::filesystem::path& path);
// The folder of `path` opened beneath the innermost folder the run holds, no link followed (or
// that folder's own descriptor when it is held), for making `path` by its last name there;
// folder() is kByPath for a path outside the run folder this engine made. Throws base::Error
// "<folder>: dossier déplacé ou remplacé pendant l'analyse" when a held folder moved, else
// "<folder>: <the system's text>".
class HeldParent {
 public:
  explicit HeldParent(const std::filesystem::path& path);
  HeldParent(const HeldParent&) = delete;
  HeldParent& operator=(const HeldParent&) = delete;
  ~HeldParent();
  int folder() const { return folder_; }
  // A path that reaches `path`'s entry through that folder, for reading back what was made.
  std::filesystem::path reach(const std::filesystem::path& path) const;

 private:
  int folder_ = -100;
  bool owned_ = false;
};
// A path that reaches `path`'s file through the descriptor of its folder when the run holds that
// folder (its logs read back after a stage, wherever the folder went), else `path` itself.
std::filesystem::path through_held_folder(const std::filesystem::path& path);

// snapshot += 1, then writes manifest.<snapshot, 7 digits>.json in the run folder once (through
// its descriptor when it is the run folder this engine made).
// The counter stays incremented when the write fails. Throws base::Error.
void save_run_manifest(Run& run);

// "run-" + UTC "%Y%m%dT%H%M%S" + nine-digit nanoseconds + "-" + pid.
std::string run_identifier(std::chrono::system_clock::time_point start, pid_t pid);

// "completed" without an error, "cancelled" for a cancellation text, "failed" otherwise.
std::string final_status(const std::string* error);

}  // namespace orvan::engine
