/*
 * Holds the one report that modules fill and the writer later reads. The free save functions each
 * take the report's lock exclusively before changing it, while the Report methods take no lock and
 * rely on the caller holding it. Saved tables are registered under a unique name first, and the
 * writer uses that name for the file and the JSON key.
 */
#include "reportfold/report/state.hpp"

#include <algorithm>
#include <mutex>

#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/report/table.hpp"

namespace orvan::reportfold::report {

config::Guarded<Report>& REPORT() {
  static config::Guarded<Report> report;
  return report;
}

Json general_stats_json(const GeneralStatsData& block) {
  Json data = Json::array();
  for (const auto& row : block.data) data.push_back(row);
  Json out = Json::object();
  out["headers"] = block.headers;
  out["data"] = std::move(data);
  out["rows"] = block.rows;
  return out;
}

ModuleRawData ModuleRawData::from(const std::map<std::string, Json>& rows) {
  ModuleRawData out;
  for (const auto& [sample, value] : rows) out.rows[sample] = value;
  return out;
}

// Goes through a sorted map so that the hash order of the input never decides the row order.
ModuleRawData ModuleRawData::from(const std::unordered_map<std::string, Json>& rows) {
  return from(std::map<std::string, Json>(rows.begin(), rows.end()));
}

// Anything but an object is dropped, leaving the rows as default-constructed.
ModuleRawData ModuleRawData::from_ordered(const Json& rows) {
  ModuleRawData out;
  if (rows.is_object()) out.rows = rows;
  return out;
}

// Saved raw data, its names, module metadata, HTML ids, citations and software versions all
// survive this call.
void Report::clear_data() {
  general_stats.clear();
  data_sources = Json::object();
  plot_data.clear();
  sections.clear();
}

std::vector<std::string> Report::get_modules_for_file(const std::string& fn) const {
  std::vector<std::string> keys;
  for (const auto& [key, list] : files)
    for (const auto& f : list)
      if (f.fn == fn) keys.push_back(key);
  return keys;
}

// A repeated id replaces the earlier section at its old position, so the section order stays that
// of first insertion.
void Report::add_section(types::Section section) {
  auto it = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.id == section.id; });
  if (it == sections.end()) {
    sections.push_back(std::move(section));
    return;
  }
  log(LogLevel::Warn, "reportfold_report", "Section '" + section.id + "' already exists, overwriting");
  *it = std::move(section);
}

void Report::set_module_meta(const std::string& key, ModuleMeta meta) {
  for (auto& [k, v] : module_meta) {
    if (k == key) {
      v = std::move(meta);
      return;
    }
  }
  module_meta.emplace_back(key, std::move(meta));
}

// The pointer leads into module_meta, so it must not be kept across set_module_meta, which can
// overwrite or move the entry.
const ModuleMeta* Report::find_module_meta(const std::string& key) const {
  for (const auto& [k, v] : module_meta)
    if (k == key) return &v;
  return nullptr;
}

// Repeating the same module, section and fn changes nothing. If three different modules save
// "stats", the names become "stats", "stats_1" and "stats_2"; a suffix already taken is skipped.
void Report::record_raw_data_name(const std::string& module, const std::string& section, const std::string& fn) {
  for (const auto& r : raw_data_names)
    if (r.module == module && r.section == section && r.fn == fn) return;
  auto taken = [&](const std::string& name) {
    return std::any_of(raw_data_names.begin(), raw_data_names.end(), [&](const auto& r) { return r.unique == name; });
  };
  std::string candidate = fn;
  for (std::uint64_t n = 1; taken(candidate); ++n) candidate = fn + "_" + std::to_string(n);
  raw_data_names.push_back({candidate, module, section, fn});
}

// Code already holding the report's lock must call the table function directly, as
// prepare_general_stats does, since this would lock it again.
std::string save_htmlid(const std::string& id) {
  std::unique_lock lock(REPORT().lock);
  return table_1_19::save_htmlid(id, REPORT().value.html_ids);
}

void save_citation(const std::string& doi) {
  std::unique_lock lock(REPORT().lock);
  auto& c = REPORT().value.citations;
  if (std::find(c.begin(), c.end(), doi) == c.end()) c.push_back(doi);
}

// Repeated saves append tables under one name; when merged for output, a later table's row
// replaces an earlier one for the same sample.
void save_raw_data(const std::string& module, const std::string& section, const std::string& fn, ModuleRawData data) {
  std::unique_lock lock(REPORT().lock);
  Report& r = REPORT().value;
  r.record_raw_data_name(module, section, fn);
  r.saved_raw_data[module][section][fn].push_back(std::move(data.rows));
}

void add_lint_error(std::string message) {
  std::unique_lock lock(REPORT().lock);
  REPORT().value.lint_errors.push_back(std::move(message));
}

// Duplicates are kept here and dropped when versions are grouped for output.
void save_software_version(const std::string& module, const std::string& version,
                           const std::optional<std::string>& sample) {
  std::unique_lock lock(REPORT().lock);
  REPORT().value.software_versions[module].emplace_back(sample, version);
}

void save_data_source(const std::string& module, const std::string& section, const std::string& sample,
                      const std::string& path) {
  std::unique_lock lock(REPORT().lock);
  Report& r = REPORT().value;
  r.data_sources[module][section][sample] = path;
}

void save_general_stats(GeneralStatsData data) {
  std::unique_lock lock(REPORT().lock);
  REPORT().value.general_stats.push_back(std::move(data));
}

}  // namespace orvan::reportfold::report
