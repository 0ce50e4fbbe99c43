// The runs of an output folder, newest first; a run left "running" by an engine that is gone
// is saved once as "interrupted", and whatever its stages left running is stopped. A run
// folder whose state cannot be read is listed as "damaged" without hiding the others.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/run.hpp"

namespace orvan::engine {

inline constexpr const char* kInterruptedMessage =
    "Moteur interrompu sans clôture ; reprise automatique non implémentée";
inline constexpr const char* kDamagedStatus = "damaged";
inline constexpr const char* kRefusedRunFolder =
    "Dossier d'analyse refusé : lien symbolique ou dossier situé hors du dossier qui le contient";

// Why a folder must not be taken for the run folder it is named as: a symbolic link, or a
// folder that resolves outside the folder that holds it (its records, its "process-groups" and
// the processes working there would be another folder's). None for a sound or missing folder.
std::optional<std::string> run_folder_refusal(const std::filesystem::path& folder);

// Whether the folder is named as a run ("run-…"); "run-x/" names run-x.
bool has_run_name(const std::filesystem::path& folder);

// What a run folder says of its run once an abandoned run has been settled.
struct RunFolderState {
  std::optional<Run> run;             // the latest state; none without any manifest
  std::optional<std::string> damage;  // why the state cannot be read (with the path concerned)
  bool engine_gone = false;           // no engine holds the run (its lock was free, or it is interrupted)
};

// Reads the latest manifest of a run folder; its `directory` is made the folder found (the record
// may come from a folder moved or copied since, or be forged), which is the only folder written
// to. A "running" run whose lock can be taken is saved as "interrupted" while the lock is held, after reading the
// latest manifest again under it, so that a finishing engine's last manifest is never raced. Never throws for the
// folder's own faults: they come back as `damage`.
RunFolderState settle_run_folder(const std::filesystem::path& folder);

// The second half of settling, for a run last seen "running": takes the lock without
// waiting; when it is granted, reads the latest manifest again and saves "interrupted" only
// if that one still says "running". Held by a live engine, the latest state is returned as
// read.
RunFolderState settle_if_abandoned(const std::filesystem::path& folder);

// The listing entry of a damaged run folder: status "damaged", the folder as `directory`
// and its name as `id`, the reason as `error`.
Run damaged_run_entry(const std::filesystem::path& folder, const std::string& reason);

// Throws base::Error "<folder>: <system text>" only when the output folder itself cannot be
// listed. `notes`, when given, receives one line per run whose leftover processes were
// stopped.
std::vector<Run> list_history(const std::filesystem::path& output_folder, std::vector<std::string>* notes = nullptr);

// The note for processes of a run stopped after its engine was gone.
std::string stopped_processes_note(const std::filesystem::path& folder, const std::vector<pid_t>& pids);

}  // namespace orvan::engine
