#include "main/dispatch.hpp"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "databases/pack_import.hpp"
#include "inputs/fingerprint.hpp"
#include "orvan/base/error.hpp"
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
#include "runner/run_cancel.hpp"
#include "runner/run_history.hpp"
#include "runner/run_lifecycle.hpp"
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

Request read_request(const std::string& path) { return json::read_json_file<Request>(path); }

Answer validate(const Args& a) {
  auto inputs = validate_command(read_request(a[1]));
  nlohmann::json answer = nlohmann::json::array();
  for (const auto& sample : inputs) {
    nlohmann::json files = nlohmann::json::array();
    for (const auto& file : sample) files.push_back(file.to_value());
    answer.push_back(std::move(files));
  }
  return answer;
}

// Lines said on standard error beside a successful answer (what history did to runs whose
// engine was gone).
std::vector<std::string>& side_notes() {
  static std::vector<std::string> notes;
  return notes;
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
  }
  return answer;
}

Answer resources(const Args&) { return probe_system_resources().to_value(); }

Answer resource_plan(const Args& a) {
  Request request = read_request(a[1]);
  return plan_resources(request, probe_system_resources()).to_value();
}

Answer activity(const Args& a) { return read_activity(a[1]); }

Answer reports(const Args& a) { return report_index_to_json(report_index(a[1])); }

Answer report(const Args& a) { return render_html_report(a[1], a[2]); }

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

}  // namespace

int dispatch_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    if (args.size() == 2 && args[0] == "run") {
      Run run = run_analysis(read_request(args[1]));
      std::string text = run.to_json(json::Layout::pretty);
      out << text << '\n';
      out.flush();
      return run.status == "completed" ? 0 : 1;
    }
    const auto& table = table_for(args.size());
    auto it = args.empty() ? table.end() : table.find(args[0]);
    if (it == table.end()) throw base::Error(args.size() == 2 ? "Commande inconnue" : kUsage);
    side_notes().clear();
    Answer answer = it->second(args);
    if (answer && !answer->is_null()) {
      std::string text = json::print_json(*answer, json::Layout::pretty);
      out << text << '\n';
      out.flush();
    }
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
