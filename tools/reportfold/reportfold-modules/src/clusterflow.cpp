// The pipeline manager's logs and run files: the commands each pipeline ran, by pipeline id, and
// per sample the pipeline that made it (name, id, start).

#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// The text as a literal inside an expression: every ASCII character but letters and digits escaped.
std::string clusterflow_literal(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && !std::isalnum(u)) out += '\\';
    out += c;
  }
  return out;
}

// The statistics line under `prefix` sets `key` of the sample's entry to the rest of the line.
// Whether the line gave the entry its value under `key`.
bool clusterflow_stat(std::string_view line, std::string_view prefix, const char* key, Json& entry) {
  if (!line.starts_with(prefix)) return false;
  if (!entry.is_object()) entry = Json::object();
  entry[key] = std::string(line.substr(prefix.size()));
  return true;
}

}  // namespace

ClusterflowModule::ClusterflowModule()
    : GroupIModule(BaseReportfoldModule(
          "clusterflow", "Cluster Flow", "clusterflow", "https://ewels.github.io/clusterflow/",
          "Simple and flexible bioinformatics pipeline tool.", std::nullopt, "10.12688/f1000research.10335.2")) {}

void ClusterflowModule::parse_file(const Json& f) {
  const std::string text = text_entry(f, "f");
  const std::string s_name = text_entry(f, "s_name");
  if (text.find("###CFCMD") == text.npos && text.find("Pipeline:") == text.npos &&
      text.find("Cluster Flow") == text.npos)
    return;
  const core::Regex& module_re = fixed_regex(R"(Module:\s+(.+)$)");
  const core::Regex& job_re = fixed_regex(R"(Job ID:\s+(.+)$)");
  std::optional<std::string> tool_module, pipeline_id;
  // Files of one name fill in one entry, a value given again taking the earlier one's place: the
  // files merge by design, so nothing is told.
  for (std::string_view line : text_lines(text)) {
    if (const auto g = module_re.captures(line)) tool_module = (*g)[1];
    if (const auto job = job_re.captures(line); job && tool_module) {
      const auto id_re = core::Regex::compile("(cf_.+?)_" + clusterflow_literal(*tool_module) + R"(_\d+$)");
      if (id_re)
        if (const auto g = id_re->captures((*job)[1])) pipeline_id = (*g)[1];
    }
    if (line.starts_with("###CFCMD")) commands[pipeline_id.value_or("unknown")].emplace_back(line.substr(8));
    if (line.starts_with("Pipeline: ") || line.starts_with("Pipeline ID: ") || line.starts_with("Created at ")) {
      Json& entry = runfiles[s_name];
      for (const auto& [prefix, key] :
           {std::pair{"Pipeline: ", "pipeline_name"}, std::pair{"Pipeline ID: ", "pipeline_id"},
            std::pair{"Created at ", "pipeline_start"}})
        clusterflow_stat(line, prefix, key, entry);
    }
  }
  if (!runfiles.count(s_name))
    if (const auto g = fixed_regex("(cf_.+?)_").captures(s_name)) runfiles[s_name] = {{"pipeline_id", (*g)[1]}};
  base.add_data_source(f);
}

std::optional<std::string> ClusterflowModule::run() {
  // The user's key first, then the two kinds the embedded table finds; a file found under more
  // than one key is read once.
  std::set<std::string> seen;
  for (const char* key : {"clusterflow", "clusterflow/logs", "clusterflow/runfiles"})
    for (const Json& f : base.find_log_files(key))
      if (seen.insert(text_entry(f, "fn")).second) parse_file(f);
  if (runfiles.empty() && commands.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found clusterflow reports");
  if (!runfiles.empty()) {
    save_sample_table(base, runfiles, "clusterflow_runfiles");
    // The run-file details are the only values per sample: they fill the statistics table.
    general_stats = runfiles;
    const SampleValues values = sample_values(general_stats);
    base.general_stats_addcols(values, {});
    base.add_table_section("Clusterflow Statistics", "clusterflow-stats", "Parsed statistics from Clusterflow.",
                           values);
  }
  if (!commands.empty()) {
    Json by_pipeline = Json::object();
    for (const auto& [id, list] : commands) by_pipeline[id] = list;
    save_sample_table(base, SampleData{{"commands", std::move(by_pipeline)}}, "clusterflow_commands");
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_clusterflow() { return std::make_unique<ClusterflowModule>(); }

}  // namespace orvan::reportfold::modules
