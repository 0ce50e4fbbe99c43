// The process groups that a run's stages started, noted in the run folder, so that a later
// engine (history, cancel) can stop whatever of them outlived the engine that ran the run.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace orvan::engine {

// One line per started stage program: "<boot id> <group id> <start time in ticks>".
inline constexpr const char* kProcessGroupsFile = "process-groups";

// Appends the group led by `leader` (just started) to the run folder's list. A failure is
// ignored: the child already dies with the engine, this note only serves a later clean-up.
void note_stage_process_group(const std::filesystem::path& run_folder, pid_t leader);

// Stops every process still alive from a group noted in the run folder (and anything that
// left such a group while descending from it), and returns their ids in ascending order.
// Only for a run whose engine is gone. A group whose leader id now names a younger or older
// process of another start, or a note of another boot, is left alone, and so is every process
// that does not work in the run folder (its working folder or a path of its command line there).
std::vector<pid_t> stop_leftover_processes(const std::filesystem::path& run_folder);

}  // namespace orvan::engine
