#include "reportfold/report/state.hpp"

#include <algorithm>
#include <mutex>

#include "reportfold/config/log.hpp"

namespace orvan::reportfold::report {

config::Guarded<Report>& REPORT() {
  static config::Guarded<Report> report;
  return report;
}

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

void save_citation(const std::string& doi) {
  std::unique_lock lock(REPORT().lock);
  auto& c = REPORT().value.citations;
  if (std::find(c.begin(), c.end(), doi) == c.end()) c.push_back(doi);
}

void save_software_version(const std::string& module, const std::string& version,
                           const std::optional<std::string>& sample) {
  std::unique_lock lock(REPORT().lock);
  REPORT().value.software_versions[module].emplace_back(sample, version);
}

void save_data_source(const std::string& module, const std::string& section, const std::string& sample,
                      const std::string& path) {
  std::unique_lock lock(REPORT().lock);
  REPORT().value.data_sources[module][section][sample] = path;
}

}  // namespace orvan::reportfold::report
