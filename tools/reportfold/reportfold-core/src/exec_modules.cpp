/*
 * Runs the modules whose files the search registered and stores what each produced in the shared
 * report. It needs the report's file matches filled in beforehand. Required modules are checked
 * before any module runs, and only that check makes the whole call fail. A module that fails is
 * logged and passed over, so the others still add their results.
 */
#include <algorithm>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/core/pipeline.hpp"
#include "reportfold/modules/registry.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::core {
namespace {

constexpr std::string_view kExecTarget = "reportfold_core::exec_modules";

std::string lower_id(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Failure exec_modules(const std::vector<Json>& modules) {
  std::set<std::string> prefixes;
  {
    std::shared_lock lock(report::REPORT().lock);
    // Letter case aside, as the file search matched the keys to the modules ("adapterRemoval").
    for (const auto& [key, files] : report::REPORT().value.files)
      prefixes.insert(lower_id(key.substr(0, key.find('/'))));
  }
  std::vector<std::string> run;
  for (const Json& e : modules) {
    if (!e.is_object() || e.empty()) continue;
    std::string id = e.begin().key();
    // The given order is kept, and it becomes the order of the report's module output.
    // custom_content runs even when no file matched it.
    if (prefixes.count(lower_id(id)) || id == "custom_content") run.push_back(id);
  }
  bool versions = false;
  for (auto it = run.begin(); it != run.end(); ++it) {
    if (*it == "software_versions") {
      // Erasing invalidates the iterator, so the loop must stop here.
      run.erase(it);
      versions = true;
      break;
    }
  }
  {
    std::shared_lock lock(config::CONFIG().lock);
    const config::Config& c = config::CONFIG().value;
    if (c.require_logs) {
      std::set<std::string> names;
      for (const auto& n : run) names.insert(lower_id(n));
      std::string missing;
      for (const auto& m : c.run_modules) {
        bool excluded = std::find(c.exclude_modules.begin(), c.exclude_modules.end(), m) != c.exclude_modules.end();
        // Names are compared without letter case against the run list, but the exclusion test is
        // exact. A required module that is also excluded is not reported as missing.
        if (!names.count(lower_id(m)) && !excluded) missing += (missing.empty() ? "" : ", ") + m;
      }
      if (!missing.empty()) {
        log(LogLevel::Error, kExecTarget, "Required modules with no logs: " + missing);
        return std::string("Required modules not found");
      }
    }
  }
  {
    // Held until the last module has run, because `entries` refers into the registry and its
    // factories are called from there.
    std::lock_guard registry(modules::MODULE_REGISTRY().lock);
    const auto& entries = modules::MODULE_REGISTRY().entries;
    for (const std::string& id : run) {
      log(LogLevel::Debug, kExecTarget, "Running module: " + id);
      // Exact letter case here, unlike the prefix test above: an id that differs only in case is
      // skipped as not registered.
      auto reg = std::find_if(entries.begin(), entries.end(), [&](const auto& r) { return r.first == id; });
      if (reg == entries.end()) {
        log(LogLevel::Debug, kExecTarget, "Module '" + id + "' not registered, skipping");
        continue;
      }
      std::unique_ptr<modules::ReportfoldModule> module = reg->second();
      if (auto failure = module->run()) {
        // Finding no samples is an ordinary outcome, so it gets only a debug record; other failure
        // texts are logged as errors.
        if (*failure == "ModuleNoSamplesFound") {
          log(LogLevel::Debug, kExecTarget, "No samples found: " + id);
        } else {
          log(LogLevel::Error, kExecTarget, "Module '" + id + "' failed: " + *failure);
        }
        continue;
      }
      log(LogLevel::Info, kExecTarget, "Module '" + id + "' completed");
      modules::BaseReportfoldModule base = std::move(*module).into_base();
      // The base has been moved out, so the rest of the module is freed before its results are
      // stored.
      module.reset();
      for (const auto& doi : base.doi) report::save_citation(doi);
      for (const auto& [program, list] : base.versions)
        for (const auto& [sample, version] : list) report::save_software_version(base.key, version, sample);
      // Taken only after the module has run and its citations and versions are saved, and released
      // at the end of each pass, so it is not held while the next module runs.
      std::unique_lock lock(report::REPORT().lock);
      report::Report& r = report::REPORT().value;
      r.modules_output.push_back(base.key);
      r.module_anchors[base.key] = base.anchor;
      r.anchor_modules[base.anchor] = base.key;
      std::vector<std::string> dois;
      // Empty entries are dropped from the module's own list only; the citation loop above passes
      // on each one.
      for (const auto& d : base.doi)
        if (!d.empty()) dois.push_back(d);
      r.set_module_meta(base.key, {base.name, base.anchor, base.intro(), base.comment, std::move(dois)});
    }
  }
  if (versions) {
    log(LogLevel::Debug, kExecTarget, "Running module: software_versions");
    log(LogLevel::Info, kExecTarget, "Module 'software_versions' completed");
  }
  return std::nullopt;
}

}  // namespace orvan::reportfold::core
