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

struct Report {
  Json data_sources = Json::object();  // module -> section -> sample -> path
  std::vector<types::Section> sections;
  std::vector<std::string> citations;
  std::unordered_map<std::string, std::vector<std::pair<std::optional<std::string>, std::string>>> software_versions;
  std::unordered_map<std::string, std::vector<FileDict>> files;
  std::unordered_map<std::string, std::string> module_anchors;
  std::unordered_map<std::string, std::string> anchor_modules;
  std::vector<std::string> modules_output;
  std::vector<std::pair<std::string, ModuleMeta>> module_meta;  // insertion order, keys unique
  std::string general_stats_html;

  void reset() { *this = Report{}; }
  void register_file_match(const std::string& key, FileDict file) { files[key].push_back(std::move(file)); }
  void add_section(types::Section section);
  void set_module_meta(const std::string& key, ModuleMeta meta);
};

config::Guarded<Report>& REPORT();

// Each takes the REPORT write lock itself.
void save_citation(const std::string& doi);
void save_software_version(const std::string& module, const std::string& version,
                           const std::optional<std::string>& sample);
void save_data_source(const std::string& module, const std::string& section, const std::string& sample,
                      const std::string& path);

}  // namespace orvan::reportfold::report
