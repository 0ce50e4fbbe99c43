// One run from validation to its final record: identifier, run folder, "run.lock" held for
// the whole run, "request.json", numbered write-once manifests and the final status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace orvan::engine {

struct Request;
struct Run;

// The file that holds space for the final record in the run folder while the run lasts, and
// its size (a final record of a thousand stages fits).
inline constexpr const char* kRecordReserveName = ".record-reserve";
inline constexpr unsigned long kRecordReserveBytes = 1048576;

// Returns the final record of every run that reached its first manifest, whatever the
// pipeline's outcome. Throws base::Error when the run cannot be set up or its final
// record cannot be saved.
Run run_analysis(Request request);

// The run folder this engine made is held by its descriptor while its run lasts: its lock,
// request, records and their reserve are made through it. Each sample's files go by the folder's
// path, checked first (before each sample, each stage and each sample's results): throws
// base::Error "<folder>: dossier déplacé ou remplacé pendant l'analyse" when `folder` is that run
// folder and its path leads elsewhere now (it, or a folder above it, renamed or replaced by a
// link). Any other folder (an earlier run's, settled by the history) is not checked.
void check_run_folder(const std::filesystem::path& folder);
// The descriptor of that run folder when `folder` is it, else kByPath (the writers then go by path).
int run_folder_descriptor(const std::filesystem::path& folder);

// snapshot += 1, then writes manifest.<snapshot, 7 digits>.json in the run folder once (through
// its descriptor when it is the run folder this engine made).
// The counter stays incremented when the write fails. Throws base::Error.
void save_run_manifest(Run& run);

// "run-" + UTC "%Y%m%dT%H%M%S" + nine-digit nanoseconds + "-" + pid.
std::string run_identifier(std::chrono::system_clock::time_point start, pid_t pid);

// "completed" without an error, "cancelled" for a cancellation text, "failed" otherwise.
std::string final_status(const std::string* error);

}  // namespace orvan::engine
