#pragma once

// The report state of one run: what the file search matched, what the modules produced and what
// the writers read. One instance per process, behind REPORT's read-write lock.

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reportfold/config/json.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/types/section.hpp"

namespace orvan::reportfold::report {

using config::Json;

struct FileDict {
  std::string fn;
  std::string root;
  std::string sp_key;
};

struct ModuleMeta {
  std::string name;
  std::string anchor;
  std::string intro;
  std::string comment;
  std::vector<std::string> doi;
};

// One module's General Statistics contribution.
struct GeneralStatsData {
  Json headers = Json::object();  // column key -> header options, in column order
  std::vector<Json> data;         // per row: column key -> value
  Json rows = Json::object();     // sample -> column key -> value
};
// {"headers", "data", "rows"}.
Json general_stats_json(const GeneralStatsData& block);

// A raw-data table: sample name -> value (as a rule an object of column -> value), in order.
struct ModuleRawData {
  Json rows = Json::object();
  // Samples in byte order of their names.
  static ModuleRawData from(const std::map<std::string, Json>& rows);
  static ModuleRawData from(const std::unordered_map<std::string, Json>& rows);
  // The given order.
  static ModuleRawData from_ordered(const Json& rows);
};

struct RawDataName {
  std::string unique;
  std::string module;
  std::string section;
  std::string fn;
};

struct Report {
  // module -> section -> file name -> tables saved under it, in save order
  std::unordered_map<std::string, std::unordered_map<std::string, std::unordered_map<std::string, std::vector<Json>>>>
      saved_raw_data;
  std::vector<GeneralStatsData> general_stats;
  Json data_sources = Json::object();  // module -> section -> sample -> path
  std::vector<Json> plot_data;
  std::vector<types::Section> sections;
  std::vector<RawDataName> raw_data_names;
  std::vector<std::string> citations;
  std::unordered_map<std::string, std::vector<std::pair<std::optional<std::string>, std::string>>> software_versions;
  std::unordered_map<std::string, std::vector<FileDict>> files;
  std::unordered_map<std::string, std::string> module_anchors;
  std::unordered_map<std::string, std::string> anchor_modules;
  std::vector<std::string> modules_output;
  std::vector<std::pair<std::string, ModuleMeta>> module_meta;  // insertion order, keys unique
  std::vector<std::string> lint_errors;
  std::string general_stats_html;
  std::vector<std::string> html_ids;

  // The caller holds the REPORT write lock (read lock for get_modules_for_file).
  void reset() { *this = Report{}; }
  void clear_data();
  void register_file_match(const std::string& key, FileDict file) { files[key].push_back(std::move(file)); }
  std::vector<std::string> get_modules_for_file(const std::string& fn) const;
  // Appended, or in the place of an earlier section with the same id (with a warning).
  void add_section(types::Section section);
  void set_module_meta(const std::string& key, ModuleMeta meta);
  const ModuleMeta* find_module_meta(const std::string& key) const;
  // Gives (module, section, file name) a unique name once: the file name, else with "_1", "_2", ...
  void record_raw_data_name(const std::string& module, const std::string& section, const std::string& fn);
};

config::Guarded<Report>& REPORT();

// Each takes the REPORT write lock itself: never call one while holding it.
std::string save_htmlid(const std::string& id);
void save_citation(const std::string& doi);
void save_raw_data(const std::string& module, const std::string& section, const std::string& fn, ModuleRawData data);
void add_lint_error(std::string message);
void save_software_version(const std::string& module, const std::string& version,
                           const std::optional<std::string>& sample);
void save_data_source(const std::string& module, const std::string& section, const std::string& sample,
                      const std::string& path);
void save_general_stats(GeneralStatsData data);

}  // namespace orvan::reportfold::report
