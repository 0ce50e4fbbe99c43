#include "runner/stage_runner.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <chrono>
#include <string_view>

#include "orvan/base/error.hpp"
#include "platform/folders.hpp"
#include "platform/whole_file.hpp"
#include "ready/child_environment.hpp"
#include "ready/database_checks.hpp"
#include "records/request.hpp"
#include "records/run.hpp"
#include "runner/clock.hpp"
#include "runner/display_path.hpp"
#include "runner/json_documents.hpp"
#include "runner/run_cancel.hpp"
#include "runner/run_lifecycle.hpp"
#include "runner/stage_supervisor.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

// The request's declarations of a program, as the stage commands name it.
std::vector<Tool> declared_tools_for(const Request& request, const std::string& program) {
  std::vector<Tool> found;
  auto consider = [&](const Tool& tool) {
    if (tool.path.native() == program || display_path(tool.path) == program) found.push_back(tool);
  };
  for (const auto* tool :
       {&request.tools.readscrub, &request.tools.graphasm, &request.tools.graphasm_bin, &request.tools.markerhunt}) {
    if (*tool) consider(**tool);
  }
  if (request.ready_pipeline) {
    for (const auto& [key, tool] : request.ready_pipeline->tools) consider(tool);
  }
  return found;
}

bool names_path_in(const std::string& argument, const std::string& folder) {
  return argument == folder ||
         (argument.size() > folder.size() && argument.starts_with(folder) && argument[folder.size()] == '/');
}

// The request's databases that the stage's command line names (the folder or a path in it), each
// with its key as refusals name it (the marker finder's own database is "markerhunt").
std::vector<std::pair<std::string, const Database*>> databases_used_by(const Request& request,
                                                                       const std::vector<std::string>& command) {
  std::vector<std::pair<std::string, const Database*>> databases;
  auto consider = [&](const std::string& key, const Database& database) {
    // Validation refused every database without an inventory before the run began.
    if (database.files.empty()) return;
    const std::string folder = display_path(database.directory);
    for (const std::string& argument : command) {
      if (names_path_in(argument, folder)) {
        databases.emplace_back(key, &database);
        return;
      }
    }
  };
  if (request.amr_database) consider("markerhunt", *request.amr_database);
  if (request.ready_pipeline) {
    for (const auto& [key, database] : request.ready_pipeline->databases) consider(key, database);
  }
  return databases;
}

StageProgress& progress_sink() {
  static StageProgress sink;
  return sink;
}

void report_progress(const std::string& sample_id, const std::string& stage_name, const std::string& status,
                     std::optional<double> seconds) {
  const StageProgress& sink = progress_sink();
  if (!sink) return;
  const std::string stamp = now_rfc3339();
  // The time of day of the RFC 3339 stamp (its "T" to the seconds).
  std::string line = "[" + stamp.substr(stamp.find('T') + 1, 8) + "] " + sample_id + " ";
  if (!stage_name.empty()) line += stage_name + " ";
  line += status;
  if (seconds) line += fmt::format(" ({:.1f} s)", *seconds);
  sink(line);
}

// The lines of `text`, each indented by four spaces, as shown below a stage's or a run's line.
std::string indented(std::string_view text) {
  std::string lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (!lines.empty()) lines += '\n';
    lines += "    ";
    lines += text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

}  // namespace

void set_stage_progress(StageProgress sink) { progress_sink() = std::move(sink); }

void report_progress_text(const std::string& text) {
  const StageProgress& sink = progress_sink();
  if (sink) sink(text);
}

void report_sample_progress(const std::string& sample_id, const std::string& text) {
  report_progress(sample_id, "", text, std::nullopt);
}

Stage starting_stage_record(const fs::path& run_folder, const std::string& sample_id, const std::string& stage_name,
                            const std::vector<std::string>& command, const std::vector<fs::path>& expected_outputs,
                            const std::optional<fs::path>& stdout_file) {
  const fs::path logs = run_folder / sample_id / "logs";
  Stage stage;
  stage.sample_id = sample_id;
  stage.name = stage_name;
  stage.status = "running";
  stage.command = command;
  stage.return_code = std::nullopt;
  stage.started_at = now_rfc3339();
  stage.finished_at = std::nullopt;
  stage.expected_outputs = expected_outputs;
  stage.stdout = stdout_file ? *stdout_file : logs / (stage_name + ".stdout.log");
  stage.stderr = logs / (stage_name + ".stderr.log");
  stage.error = std::nullopt;
  return stage;
}

void run_stage(Run& run, const std::string& sample_id, const std::string& stage_name,
               const std::vector<std::string>& command, const std::vector<fs::path>& expected_outputs,
               const Environment& extra_environment, const std::optional<fs::path>& stdout_file,
               const std::optional<fs::path>& working_folder, const StagePreparation& prepare) {
  const fs::path run_folder = run.directory;
  if (stop_requested(run_folder)) throw base::Error("CANCELLED : demande d'arrêt" + stop_signal_note());
  check_held_folders_of(run_folder / sample_id);
  // Held like its sample's folder: the stage's logs are made through it.
  hold_run_folder_entry(run_folder / sample_id, "logs");

  Stage stage = starting_stage_record(run_folder, sample_id, stage_name, command, expected_outputs, stdout_file);
  run.stages.push_back(stage);
  try {
    save_run_manifest(run);
  } catch (...) {
    // Not started: the run's record must not keep a stage "running" that never ran (the run's
    // error says why, a full disk for one).
    run.stages.pop_back();
    throw;
  }

  report_progress(sample_id, stage_name, "running", std::nullopt);
  const auto started = std::chrono::steady_clock::now();
  StageOutcome outcome;
  try {
    // The run's own request, read in its folder wherever that folder went; a failure names it.
    Request request;
    try {
      request = read_request_document(through_held_folder(run_folder / "request.json"));
    } catch (const base::Error& e) {
      throw base::Error(display_path(run_folder / "request.json") + ": " + e.what());
    }
    SupervisedStage supervised;
    supervised.run_folder = run_folder;
    supervised.sample_id = sample_id;
    supervised.stage_name = stage_name;
    supervised.started_at = stage.started_at;
    supervised.command = command;
    if (!command.empty()) supervised.program_identities = declared_tools_for(request, command.front());
    supervised.expected_outputs = expected_outputs;
    // The sample's temporary folder and a home of the stage's own, inside the run, for every
    // stage whoever builds its command: no program writes its scratch files where the caller's
    // TMPDIR points (a folder that may be missing, full or shared). What the caller sets comes
    // after them and wins.
    const fs::path temporary = run_folder / sample_id / "tmp";
    ChildEnvironment own = stage_home_environment(temporary / "home");
    supervised.extra_environment = {{"TMPDIR", display_path(temporary)}};
    supervised.extra_environment.insert(supervised.extra_environment.end(), own.begin(), own.end());
    supervised.extra_environment.insert(supervised.extra_environment.end(), extra_environment.begin(),
                                        extra_environment.end());
    // A variable that names a declared program hands that program over, verified.
    for (const auto& [name, value] : extra_environment) {
      std::vector<Tool> identities = declared_tools_for(request, value);
      if (!identities.empty()) supervised.environment_programs.push_back({name, std::move(identities)});
    }
    supervised.stdout_path = stage.stdout;
    supervised.stdout_is_log = !stdout_file;
    supervised.stderr_path = stage.stderr;
    // A folder of its own, inside the run: a stray configuration file in the user's folder is
    // not read, and what the stage leaves in its folder stays with the run.
    if (working_folder) {
      supervised.working_folder = working_folder;
    } else {
      supervised.working_folder = run_folder / sample_id / "tmp" / ("work-" + stage_name);
      platform::create_folders(*supervised.working_folder);
    }
    supervised.memory_gib = request.memory_gib;
    // A database changed since the run began is not used: the stage's databases are checked
    // against their inventories just before it starts.
    for (const auto& [key, database] : databases_used_by(request, command)) verify_database(*database, key, stage_name);
    if (prepare) prepare();
    if (command.empty()) {
      outcome.error = "No such file or directory (os error 2)";
    } else {
      outcome = supervise_stage(supervised);
    }
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  // A stage that failed because its folder moved says so (its program's own complaint, a
  // missing file, follows).
  if (outcome.error && outcome.error->find(platform::kReplacedFolder) == std::string::npos) {
    try {
      check_held_folders_of(run_folder / sample_id);
    } catch (const std::exception& moved) {
      *outcome.error = std::string(moved.what()) + " ; " + *outcome.error;
    }
  }

  stage.return_code = outcome.return_code;
  stage.finished_at = now_rfc3339();
  stage.error = outcome.error;
  stage.status = !outcome.error ? "completed" : is_cancellation(*outcome.error) ? "cancelled" : "failed";
  if (run.stages.empty()) throw base::Error("État étape absent");
  run.stages.back() = stage;
  // The stage's own failure is the cause the user needs: a record that cannot be written after
  // it (a disk the stage filled) is said below its line, and the run ends with the stage's error;
  // the run's final record, which has room held for it, still carries the stage.
  std::optional<std::string> unsaved;
  try {
    save_run_manifest(run);
  } catch (const std::exception& e) {
    if (!outcome.error) throw;
    unsaved = e.what();
  }
  const size_t first_break = stage.error ? stage.error->find('\n') : std::string::npos;
  report_progress(sample_id, stage_name,
                  stage.error ? stage.status + " : " + stage.error->substr(0, first_break) : stage.status,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  // The lines after the first are the end of the program's error log, where it says why it
  // stopped: they are shown too, indented below the stage's line.
  if (first_break != std::string::npos) {
    report_progress_text(indented(std::string_view(*stage.error).substr(first_break + 1)));
  }
  if (unsaved) report_progress_text("    enregistrement de l'étape impossible : " + *unsaved);
  if (outcome.error) throw base::Error(*outcome.error);
}

void report_run_outcome(const Run& run) {
  if (run.status == "completed" && stop_signal_received() != 0) {
    report_progress(run.id, "",
                    "completed : arrêt demandé" + stop_signal_note() +
                        " après la fin de toutes ses étapes ; l'analyse est complète",
                    std::nullopt);
    return;
  }
  if (run.status == "completed" || !run.error) return;
  const std::string& error = *run.error;
  const size_t first_break = error.find('\n');
  report_progress(run.id, "", run.status + " : " + error.substr(0, first_break), std::nullopt);
  // The lines after the first were shown below the line of the stage that failed with them.
  const bool shown = !run.stages.empty() && run.stages.back().error == error;
  if (first_break == std::string::npos || shown) return;
  report_progress_text(indented(std::string_view(error).substr(first_break + 1)));
}

void record_skipped_stage(Run& run, const std::string& sample_id, const std::string& stage_name,
                          const std::string& reason) {
  const fs::path logs = hold_run_folder_entry(fs::path(run.directory) / sample_id, "logs");
  fs::path out = logs / (stage_name + ".stdout.log");
  fs::path err = logs / (stage_name + ".stderr.log");
  platform::replace_file(out, "", {}, run_folder_descriptor(logs));
  platform::replace_file(err, reason, {}, run_folder_descriptor(logs));
  Stage stage;
  stage.sample_id = sample_id;
  stage.name = stage_name;
  stage.status = "skipped";
  stage.command = {};
  stage.return_code = std::nullopt;
  stage.started_at = now_rfc3339();
  stage.finished_at = now_rfc3339();
  stage.expected_outputs = {};
  stage.stdout = out;
  stage.stderr = err;
  stage.error = reason;
  run.stages.push_back(std::move(stage));
  save_run_manifest(run);
  report_progress(sample_id, stage_name, "skipped : " + reason, std::nullopt);
}

}  // namespace orvan::engine
