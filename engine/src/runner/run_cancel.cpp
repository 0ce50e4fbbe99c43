#include "runner/run_cancel.hpp"

#include <sys/stat.h>

#include "orvan/base/error.hpp"
#include "platform/whole_file.hpp"
#include "runner/display_path.hpp"
#include "runner/run_history.hpp"
#include "runner/stage_processes.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

// The marker is a new file renamed into place: a pipe or a link there is refused (the user is
// told), and a file with other names (a hard link to a file outside the run folder) is replaced,
// never written through.
void write_cancel_file(const fs::path& path) {
  try {
    platform::refuse_link_or_special(path);
  } catch (const base::Error& e) {
    throw base::Error(display_path(path) + ": " + e.what());
  }
  platform::replace_file(path, "requested\n");
}

bool finished(const std::string& status) {
  return status == "completed" || status == "failed" || status == "cancelled";
}

}  // namespace

CancelOutcome request_cancel(const fs::path& run_folder) {
  // Only a run folder the engine made: named as a run, not a link to some other folder (whose
  // processes a stop would reach).
  if (!has_run_name(run_folder)) throw base::Error(std::string(kUnknownRunFolder) + kNotARunName);
  if (auto refusal = run_folder_refusal(run_folder)) throw base::Error(*refusal);
  struct stat info {};
  if (::stat((run_folder / "request.json").c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw base::Error(kUnknownRunFolder);
  }
  CancelOutcome outcome;
  RunFolderState state = settle_run_folder(run_folder);
  if (!state.damage && state.run && finished(state.run->status)) {
    throw base::Error("Analyse déjà terminée (" + state.run->status + ") : rien à arrêter");
  }
  if (!state.damage && state.run && state.engine_gone) {
    // Its engine is gone: only what its stages left running can still be stopped, and the
    // user is told that the run was interrupted, not that a stop was passed on.
    outcome.stopped_processes = stop_leftover_processes(run_folder);
    if (outcome.stopped_processes->empty()) throw base::Error(kInterruptedNothingToStop);
    return outcome;
  }
  // An engine may be running it (or about to write its first record): it stops at its
  // next look at this file.
  write_cancel_file(run_folder / "CANCEL");
  return outcome;
}

}  // namespace orvan::engine
