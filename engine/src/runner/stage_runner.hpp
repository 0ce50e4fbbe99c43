// Running one analysis program as a stage of a sample, and recording a stage left out.
// Both keep the run record truthful: the stage is saved before the program starts and
// again when it ends.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan::engine {

struct Run;
struct Stage;

using Environment = std::vector<std::pair<std::string, std::string>>;

// Receives one line as each stage starts and as it ends ("<sample> <stage> <status>", the
// time of day first, the stage's seconds after an end); none by default. The `run` command
// writes them on standard error, so that a person sees the chain advance.
using StageProgress = std::function<void(const std::string& line)>;
void set_stage_progress(StageProgress sink);
// Hands the sink a text as it is (the lines that follow a stage's line), and a sample's line
// ("<time> <sample> <text>").
void report_progress_text(const std::string& text);
void report_sample_progress(const std::string& sample_id, const std::string& text);

// What a stage needs done once it is on record and before its program starts (the copy of a
// database it reads): a failure is the stage's, recorded as any other.
using StagePreparation = std::function<void()>;

// Runs the stage and throws base::Error with the stage's error text when it did not
// complete (also "CANCELLED : demande d'arrêt" before the start, and save failures; a save
// that fails after the stage failed leaves the stage's error).
void run_stage(Run& run, const std::string& sample_id, const std::string& stage_name,
               const std::vector<std::string>& command, const std::vector<std::filesystem::path>& expected_outputs,
               const Environment& extra_environment, const std::optional<std::filesystem::path>& stdout_file,
               const std::optional<std::filesystem::path>& working_folder, const StagePreparation& prepare = {});

// Hands the sink the line of a run that did not complete, its error as its record holds it
// ("<time> <run id> <status> : <error>"), the error's later lines indented below it unless the
// last stage's line showed them. Nothing for a completed run, unless a stop signal came once its
// stages were over: "<time> <run id> completed : arrêt demandé (signal SIGTERM reçu par le
// moteur) après la fin de toutes ses étapes ; l'analyse est complète".
void report_run_outcome(const Run& run);

// The record of stage `stage_name` of a sample as it starts in the run folder `run_folder`:
// its logs in the sample's "logs" folder, its standard output in `stdout_file` when given.
Stage starting_stage_record(const std::filesystem::path& run_folder, const std::string& sample_id,
                            const std::string& stage_name, const std::vector<std::string>& command,
                            const std::vector<std::filesystem::path>& expected_outputs,
                            const std::optional<std::filesystem::path>& stdout_file);

// Records a stage with status "skipped": an empty stdout log, the reason in the stderr
// log, and a new manifest. Throws base::Error with the system's or the save's text.
void record_skipped_stage(Run& run, const std::string& sample_id, const std::string& stage_name,
                          const std::string& reason);

}  // namespace orvan::engine
