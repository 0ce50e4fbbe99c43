#include "main/dispatch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <orvan/base/json.hpp>
#include <ostream>

#include "databases/pack_import.hpp"
#include "inputs/fingerprint.hpp"
#include "orvan/base/error.hpp"
#include "platform/regular_file.hpp"
#include "platform/system_error.hpp"
#include "ready/bundle_check.hpp"
#include "ready/tool_location.hpp"
#include "records/configuration.hpp"
#include "records/json.hpp"
#include "records/request.hpp"
#include "records/resources.hpp"
#include "records/run.hpp"
#include "reports/annotation_page.hpp"
#include "reports/html_report.hpp"
#include "reports/report_index.hpp"
#include "resources/resource_plan.hpp"
#include "runner/activity.hpp"
#include "runner/display_path.hpp"
#include "runner/json_documents.hpp"
#include "runner/run_cancel.hpp"
#include "runner/run_history.hpp"
#include "runner/run_lifecycle.hpp"
#include "runner/stage_runner.hpp"
#include "runner/validate_command.hpp"
#include "taxonomy/taxonomy_call.hpp"

namespace orvan::engine {
namespace {

using Answer = std::optional<nlohmann::json>;
using Args = std::vector<std::string>;

// The `run` command prints its record itself and reports its own exit code.
struct RunAnswer {
  std::string text;
  int exit_code;
};

// A request file that cannot be opened is named in the error: "run --help" or a mistyped path
// would otherwise give the system's text alone.
Request read_request(const std::string& path) {
  int fd = -1;
  try {
    fd = platform::open_for_reading(path);
  } catch (const base::Error& e) {
    throw base::Error("Fichier de requête illisible " + path + " : " + e.what());
  }
  ::close(fd);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw base::Error("Fichier de requête illisible " + path + " : " + platform::system_text(EISDIR));
  // A person writes the request: a value of the wrong kind is named by its field.
  return json::read_json_file_naming_fields<Request>(path);
}

// Lines said on standard error beside a successful answer (what history did to runs whose
// engine was gone, the samples that validate checked).
std::vector<std::string>& side_notes() {
  static std::vector<std::string> notes;
  return notes;
}

Answer validate(const Args& a) {
  const Request request = read_request(a[1]);
  auto inputs = validate_command(request);
  nlohmann::json answer = nlohmann::json::array();
  for (size_t i = 0; i < inputs.size(); ++i) {
    nlohmann::json files = nlohmann::json::array();
    for (const auto& file : inputs[i]) {
      files.push_back(file.to_value());
      // The answer holds files only: each is said with its sample's identifier.
      if (i < request.samples.size()) {
        side_notes().push_back(request.samples[i].sample_id + " : " + display_path(file.path) + " (enregistrements : " +
                               std::to_string(file.records) + ", bases : " + std::to_string(file.bases) + ")");
      }
    }
    answer.push_back(std::move(files));
  }
  return answer;
}

Answer history(const Args& a) {
  nlohmann::json answer = nlohmann::json::array();
  for (const Run& run : list_history(a[1], &side_notes())) answer.push_back(run.to_value());
  return answer;
}

Answer hash(const Args& a) { return nlohmann::json{{"sha256", sha256_file(a[1])}}; }

Answer cancel(const Args& a) {
  CancelOutcome outcome = request_cancel(a[1]);
  nlohmann::json answer = {{"stop_requested", true}};
  if (outcome.stopped_processes) {
    nlohmann::json pids = nlohmann::json::array();
    for (pid_t pid : *outcome.stopped_processes) pids.push_back(static_cast<std::int64_t>(pid));
    answer["stopped_processes"] = std::move(pids);
    // Only a run whose engine is gone has its leftover processes stopped.
    answer["run_status"] = "interrupted";
  }
  return answer;
}

Answer resources(const Args&) { return probe_system_resources().to_value(); }

Answer resource_plan(const Args& a) {
  Request request = read_request(a[1]);
  return plan_resources(request, probe_system_resources()).to_value();
}

Answer activity(const Args& a) { return read_activity(a[1]); }

bool is_run_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_regular_file(folder / "request.json", ec);
}

// Why a run folder has no page yet, from its latest record.
std::string why_no_pages(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> manifests = list_run_manifests(folder);
  if (manifests.empty()) return "l'analyse n'a encore rien enregistré";
  std::sort(manifests.begin(), manifests.end());
  const Run run = read_run_record(manifests.back());
  if (run.status == "running") return "l'analyse est en cours ; chaque étape ajoute ses pages quand elle finit";
  std::string reason = "l'analyse est terminée (" + run.status + ") sans qu'aucune étape n'ait écrit de page";
  if (run.error) reason += " : " + run.error->substr(0, run.error->find('\n'));
  return reason;
}

// Why a folder that is not a run folder lists no page: most often it is the request's output
// folder, which holds the runs.
std::string no_pages_outside_a_run(const std::filesystem::path& folder) {
  std::vector<std::string> runs;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (is_run_folder(it->path())) runs.push_back(it->path().filename().string());
  }
  std::sort(runs.begin(), runs.end());
  std::string note = "Aucune page dans " + display_path(folder) +
                     " : ce n'est ni un dossier d'analyse (request.json) ni un dossier d'échantillon qui ait des pages";
  if (runs.empty()) return note + " ; il ne contient aucune analyse";
  note += " ; analyses qu'il contient (donnez l'une d'elles) :";
  for (const std::string& run : runs) note += " " + run;
  return note;
}

// A folder given on the command line that cannot be read is named: the system's text alone does
// not say which path it was.
void check_given_folder(const std::filesystem::path& folder) {
  struct stat info {};
  const int error = ::stat(folder.c_str(), &info) != 0 ? errno : S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  if (error != 0) throw base::Error("Dossier illisible " + display_path(folder) + " : " + platform::system_text(error));
}

// A sample folder lists its own pages; a run folder lists those of each of its samples, their
// identifiers and paths led by the sample's folder name.
Answer reports(const Args& a) {
  const std::filesystem::path folder = a[1];
  check_given_folder(folder);
  if (!is_run_folder(folder)) {
    std::vector<ReportEntry> entries = report_index(folder);
    // The answer stays the empty list; the person is told why it is empty on standard error.
    if (entries.empty()) side_notes().push_back(no_pages_outside_a_run(folder));
    return report_index_to_json(entries);
  }
  const Request request = read_request_document(folder / "request.json");
  std::vector<ReportEntry> entries;
  for (const Sample& sample : request.samples) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder / sample.sample_id, ec)) continue;
    for (ReportEntry& entry : report_index(folder / sample.sample_id)) {
      entry.id = sample.sample_id + "/" + entry.id;
      entry.path = sample.sample_id + "/" + entry.path;
      entries.push_back(std::move(entry));
    }
  }
  if (entries.empty()) throw base::Error("Aucune page dans " + display_path(folder) + " : " + why_no_pages(folder));
  return report_index_to_json(entries);
}

Answer report(const Args& a) {
  const std::filesystem::path folder = a[1];
  check_given_folder(folder);
  if (is_run_folder(folder)) {
    const std::string& id = a[2];
    const std::size_t slash = id.find('/');
    const Request request = read_request_document(folder / "request.json");
    for (const Sample& sample : request.samples) {
      if (slash != std::string::npos && id.compare(0, slash, sample.sample_id) == 0) {
        return render_html_report(folder / sample.sample_id, std::string_view(id).substr(slash + 1));
      }
    }
    throw base::Error(kReportAbsent);
  }
  return render_html_report(folder, a[2]);
}

Answer annotations(const Args& a) { return render_annotation_page(a[1]); }

Answer species_call(const Args& a) { return species_call_command(a[1], a[2], a[3]); }

Answer import_databases(const Args& a) { return import_database_pack(a[1], a[2]); }

Answer auto_config(const Args& a) { return locate_tools(a[1]).to_value(); }

Answer bundle_config(const Args& a) { return check_native_bundle(a[1]).to_value(); }

const std::map<std::string, Answer (*)(const Args&)>& table_for(size_t count) {
  static const std::map<std::string, Answer (*)(const Args&)> one = {{"resources", resources}};
  static const std::map<std::string, Answer (*)(const Args&)> two = {
      {"validate", validate},
      {"history", history},
      {"hash", hash},
      {"cancel", cancel},
      {"resource-plan", resource_plan},
      {"activity", activity},
      {"reports", reports},
      {"annotations", annotations},
      {"auto-config", auto_config},
      {"bundle-config", bundle_config},
  };
  static const std::map<std::string, Answer (*)(const Args&)> three = {{"import-databases", import_databases},
                                                                       {"report", report}};
  static const std::map<std::string, Answer (*)(const Args&)> four = {{"species-call", species_call}};
  static const std::map<std::string, Answer (*)(const Args&)> none;
  switch (count) {
    case 1:
      return one;
    case 2:
      return two;
    case 3:
      return three;
    case 4:
      return four;
    default:
      return none;
  }
}

// The usage of one command from its line of the command list: "Usage : orvan-engine <word>
// <arguments>", then what it does on the next line. Nothing for a word that is not a command.
std::optional<std::string> command_usage(const std::string& word) {
  std::string_view list = kCommandList;
  while (!list.empty()) {
    const size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (!line.starts_with("  ") || line.substr(2, word.size()) != word) continue;
    std::string_view rest = line.substr(2 + word.size());
    if (rest.empty() || rest.front() != ' ') continue;
    std::string usage = "Usage : orvan-engine " + word;
    // The arguments are the words in angle brackets after the command word; what follows says
    // what the command does.
    while (true) {
      rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
      if (!rest.starts_with('<')) break;
      const size_t close = rest.find("> ");
      const std::string_view argument = rest.substr(0, close == std::string_view::npos ? rest.size() : close + 1);
      usage += " ";
      usage += argument;
      rest.remove_prefix(argument.size());
    }
    return usage + "\n  " + std::string(rest) + "\n";
  }
  return std::nullopt;
}

// "<word> --help" and "help <word>" print that command's usage; "help" alone, every command's.
std::optional<std::string> help_asked(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "help")) return std::string(kUsage) + '\n' + kCommandList;
  if (args.size() == 2 && args[1] == "--help") return command_usage(args[0]);
  if (args.size() == 2 && args[0] == "help") {
    if (auto usage = command_usage(args[1])) return usage;
    throw base::Error("Commande inconnue");
  }
  return std::nullopt;
}

// Writes the answer and makes sure it reached standard output: a full device, a reader gone or a
// descriptor closed at start would otherwise swallow it while the command says it succeeded.
void deliver(std::ostream& out, bool open_at_start, const std::string& text) {
  if (!open_at_start) throw base::Error(kAnswerOutputClosed);
  errno = 0;
  out << text;
  out.flush();
  if (out) return;
  const int error = errno;
  out.clear();
  std::string message = kAnswerNotDelivered;
  if (error != 0) message += " : " + platform::system_text(error);
  throw base::Error(message);
}

}  // namespace

int dispatch_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     bool out_open_at_start) {
  try {
    if (std::optional<std::string> help = help_asked(args)) {
      deliver(out, out_open_at_start, *help);
      return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
      deliver(out, out_open_at_start, std::string("orvan-engine ") + kEngineVersion + '\n');
      return 0;
    }
    if (args.size() == 2 && args[0] == "run") {
      // The run's record could not be delivered: refused before anything is made.
      if (!out_open_at_start) throw base::Error(kAnswerOutputClosed);
      set_stage_progress([&err](const std::string& line) { err << line << std::endl; });
      // An interrupt, a hang-up or a termination request stops the run and lets it be saved.
      take_stop_signals();
      Run run = run_analysis(read_request(args[1]));
      set_stage_progress({});
      try {
        deliver(out, out_open_at_start, run.to_json(json::Layout::pretty) + '\n');
      } catch (const base::Error& e) {
        // The run itself is on record in its folder: the user is told where to find it.
        throw base::Error(std::string(e.what()) + " ; état de l'analyse (" + run.status + ") enregistré dans " +
                          display_path(run.directory));
      }
      return run.status == "completed" ? 0 : 1;
    }
    const auto& table = table_for(args.size());
    auto it = args.empty() ? table.end() : table.find(args[0]);
    if (it == table.end()) {
      if (args.size() == 2) throw base::Error("Commande inconnue");
      err << kUsage << '\n' << kCommandList;
      err.flush();
      return 1;
    }
    // The answer could not be delivered: refused before the command acts (a stop requested or a
    // pack imported under a failure would mislead).
    if (!out_open_at_start) throw base::Error(kAnswerOutputClosed);
    side_notes().clear();
    // A stop while a request is checked is said, as for a run stopped before it began.
    if (args[0] == "validate") say_stop_signals_of_validation();
    Answer answer = it->second(args);
    // A null answer is printed too: species-call says "no call" with it.
    if (answer)
      deliver(out, out_open_at_start, json::print_json(*answer, json::Layout::pretty) + '\n');
    for (const std::string& note : side_notes()) err << note << '\n';
    err.flush();
    return 0;
  } catch (const base::Error& e) {
    err << e.what() << '\n';
  } catch (const std::exception& e) {
    err << e.what() << '\n';
  }
  err.flush();
  return 1;
}

}  // namespace orvan::engine
