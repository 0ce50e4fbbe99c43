// The bisulfite saturation tool's YAML summaries: per sample the read series, the CpG series per
// minimum coverage and the model fits per coverage, reduced to the totals at full depth and the fit
// at the smallest coverage.

#include <cmath>
#include <unordered_map>

#include "reportfold/config/json.hpp"
#include "reportfold/config/yaml.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kMethuratorLog("methurator");

const Json kEmptyList = Json::array();

const Json& list_or_empty(const Json* summary, const char* key) {
  const Json* list = summary ? array_member(*summary, key) : nullptr;
  return list ? *list : kEmptyList;
}

// The count of the last point at full depth (a depth within 0.001 of 1), or nothing.
const Json* full_depth_count(const Json& series) {
  const Json* out = nullptr;
  if (!series.is_array()) return out;
  for (const Json& pair : series) {
    if (pair.is_array() && pair.size() >= 2 && pair[0].is_number() && std::fabs(pair[0].get<double>() - 1.0) < 0.001)
      out = &pair[1];
  }
  return out;
}

// sample -> (coverage text -> the entry's "data", or the whole entry when `whole`).
void by_coverage(const Json& list, bool whole, Json& into) {
  for (const Json& item : list) {
    if (!item.is_object()) continue;
    for (auto it = item.begin(); it != item.end(); ++it) {
      if (!it.value().is_array()) continue;
      Json per = Json::object();
      for (const Json& entry : it.value()) {
        if (!entry.is_object()) continue;
        const std::string coverage = std::to_string(json_int(entry, "minimum_coverage").value_or(0));
        per[coverage] = whole ? entry : entry.value("data", Json());
      }
      into[it.key()] = std::move(per);
    }
  }
}

Json header(const char* title, const char* description, Json further) {
  Json h = Json::object();
  h["title"] = title;
  h["description"] = description;
  for (auto it = further.begin(); it != further.end(); ++it) h[it.key()] = it.value();
  return h;
}

}  // namespace

MethuratorModule::MethuratorModule()
    : GroupFModule(BaseReportfoldModule(
          "methurator", "Methurator", "methurator", "https://pypi.org/project/methurator/",
          "Estimates sequencing saturation for reduced-representation bisulfite sequencing (RRBS) data.")) {}

Json MethuratorModule::extract_sample_data(const std::string& s_name, const Json& reads, const Json& cpgs,
                                           const Json& fits) {
  Json record = Json::object();
  const Json* series = reads.contains(s_name) ? &reads.at(s_name) : nullptr;
  const Json* coverages = cpgs.contains(s_name) ? &cpgs.at(s_name) : nullptr;
  const Json* fit = fits.contains(s_name) ? &fits.at(s_name) : nullptr;
  record["reads"] = series ? *series : Json::array();
  record["cpgs"] = coverages ? *coverages : Json::object();
  record["saturation_analysis"] = fit ? *fit : Json::object();
  if (series && !series->empty())
    if (const Json* total = full_depth_count(*series)) record["total_reads"] = *total;
  if (!coverages || !coverages->is_object()) return record;
  std::optional<std::int64_t> smallest;
  for (auto it = coverages->begin(); it != coverages->end(); ++it)
    if (const auto c = strict_int(it.key()); c && (!smallest || *c < *smallest)) smallest = c;
  if (!smallest) return record;
  record["min_coverage_used"] = *smallest;
  const std::string key = std::to_string(*smallest);
  if (const auto at = coverages->find(key); at != coverages->end() && at->is_array() && !at->empty())
    if (const Json* total = full_depth_count(*at)) record["total_cpgs"] = *total;
  if (!fit || !fit->is_object() || !fit->contains(key)) return record;
  const Json& entry = fit->at(key);
  const bool success = entry.is_object() && entry.contains("fit_success") && entry["fit_success"].is_boolean() &&
                       entry["fit_success"].get<bool>();
  record["fit_success"] = success;
  if (!entry.is_object()) return record;
  if (success) {
    if (entry.contains("asymptote")) record["asymptote"] = entry["asymptote"];
    if (entry.contains("saturation")) record["saturation_pct"] = entry["saturation"];
  } else if (entry.contains("fit_error")) {
    record["fit_error"] = entry["fit_error"];
  }
  return record;
}

std::optional<std::string> MethuratorModule::run() {
  for (const Json& f : base.find_log_files("methurator")) {
    const std::string fn = text_entry(f, "fn");
    Json doc;
    try {
      doc = config::parse_yaml(text_entry(f, "f"));
    } catch (const config::YamlError& e) {
      kMethuratorLog(LogLevel::Warn, "Could not parse methurator YAML file '" + fn + "': " + e.what());
      continue;
    }
    const Json* summary = object_member(doc, "methurator_summary");
    Json reads = Json::object();
    for (const Json& item : list_or_empty(summary, "reads_summary"))
      if (item.is_object())
        for (auto it = item.begin(); it != item.end(); ++it) reads[it.key()] = it.value();
    Json cpgs = Json::object();
    by_coverage(list_or_empty(summary, "cpgs_summary"), false, cpgs);
    Json fits = Json::object();
    by_coverage(list_or_empty(summary, "saturation_analysis"), true, fits);
    SampleData file_samples;
    for (const Json* names : {&reads, &cpgs, &fits})
      for (auto it = names->begin(); it != names->end(); ++it)
        if (!file_samples.count(it.key()))
          file_samples.emplace(it.key(), extract_sample_data(it.key(), reads, cpgs, fits));
    if (file_samples.empty()) {
      kMethuratorLog(LogLevel::Warn, "No sample data found in " + fn);
      continue;
    }
    std::string version;
    if (const Json* metadata = summary ? object_member(*summary, "metadata") : nullptr)
      version = text_member(*metadata, "methurator_version");
    for (auto& [raw_name, record] : file_samples) {
      const std::string s_name = base.clean_s_name(raw_name, f);
      if (sample_data.count(s_name))
        kMethuratorLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      base.note_record(sample_data, s_name, f);
      sample_data[s_name] = std::move(record);
      base.add_data_source(f);
      base.add_software_version(version, s_name);
    }
  }
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kMethuratorLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " methurator samples");

  SampleValues rows;
  for (const auto& [s_name, record] : sample_data) {
    auto& row = rows[s_name];
    for (const char* key : {"saturation_pct", "asymptote", "total_cpgs", "total_reads"})
      if (record.contains(key)) row[key] = record[key];
  }
  base.general_stats_addcols(
      rows, {{"saturation_pct",
              header("Saturation", "CpG sequencing saturation (percentage of theoretical maximum CpGs detected)",
                     Json{{"suffix", "%"}, {"max", 100}, {"min", 0}, {"scale", "RdYlGn"}})},
             {"asymptote", header("Asymptote", "Theoretical maximum number of CpG sites (model estimate)",
                                  Json{{"format", "{:,.0f}"}, {"scale", "BuPu"}})},
             {"total_cpgs", header("CpGs", "Total number of CpG sites detected at full sequencing depth",
                                   Json{{"format", "{:,.0f}"}, {"scale", "Greens"}})},
             {"total_reads", header("Reads", "Total number of reads in the BAM file",
                                    Json{{"format", "{:,.0f}"}, {"scale", "Blues"}, {"hidden", true}})}});

  Section curve("CpG Saturation Curve", "methurator_saturation", "methurator_saturation_plot", "methurator");
  curve.description = "Saturation curves showing the number of CpG sites detected at each sequencing depth.";
  curve.helptext = "A flattening curve indicates saturation, where additional sequencing yields diminishing returns.";
  base.add_section(std::move(curve));
  Section pct("Saturation Percentage", "methurator_saturation_pct", "methurator_saturation_pct_plot", "methurator");
  pct.description =
      "Saturation percentage curves showing the fraction of theoretical maximum CpG sites detected at each "
      "sequencing depth. Only coverage levels with successful model fits are shown.";
  pct.helptext =
      "100% on the x-axis represents the actual sequencing depth, with extrapolation beyond. 100% saturation on "
      "the y-axis would mean all detectable CpG sites have been found.";
  base.add_section(std::move(pct));

  save_sample_table(base, sample_data, "methurator");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_methurator() { return std::make_unique<MethuratorModule>(); }

}  // namespace orvan::reportfold::modules
