// The SLAM-seq tool's summary tables: one row of read counts per sample, with the banner's version,
// two General Statistics columns and the raw data.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k.hpp"

namespace orvan::reportfold::modules {

// Turns tab-separated summary files into one record of counts per sample. For each file found, run
// calls parse_summary, which fills the shared samples map. Once all files are read, run drops the
// ignored samples, saves the table and adds the General Statistics columns. A later row whose
// cleaned name is already in the map replaces the earlier record whole.
SlamdunkModule::SlamdunkModule()
    : GroupKModule(BaseReportfoldModule("slamdunk", "Slamdunk", "slamdunk", "https://t-neumann.github.io/slamdunk/",
                                        "Tool to analyze SLAM-Seq data.", std::nullopt, "10.1186/s12859-019-2849-7")) {}

void SlamdunkModule::parse_summary(const Json& f) {
  // Column (from 0) of each count; "counted" only in rows that reach it.
  static constexpr std::pair<const char*, std::size_t> kColumns[] = {
      {"sequenced", 4},  {"mapped", 5},       {"mqfiltered", 7}, {"idfiltered", 8},
      {"nmfiltered", 9}, {"multimapper", 10}, {"retained", 11},  {"counted", 12}};
  const std::string text = text_entry(f, "f");
  const auto lines = text_lines(text);
  if (lines.empty()) return;
  std::string version;
  // The version is looked for on the first line alone. Without a match it stays empty, and that
  // empty string is still passed on with each sample.
  if (const auto m = constant_regex(R"(# slamdunk summary v([\d\.]+))").captures(lines[0])) version = (*m)[1];
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const auto fields = split_at(lines[i], '\t');
    // A row needs at least 12 fields, so that column 11 ("retained") exists. With exactly 12,
    // "counted" is left out of the record rather than set to 0.
    if (fields.size() <= 11) continue;
    const std::string s_name = base.clean_s_name(std::string(fields[0]), f);
    Json record = Json::object();
    for (const auto& [key, column] : kColumns)
      if (column < fields.size()) record[key] = strict_int(fields[column]).value_or(0);
    base.add_software_version(version, s_name);
    samples[s_name] = std::move(record);
  }
}

std::optional<std::string> SlamdunkModule::run() {
  for (const Json& f : base.find_log_files("slamdunk/summary")) parse_summary(f);
  // Filtering comes before the emptiness test, so a run whose samples are all ignored also ends as
  // "ModuleNoSamplesFound".
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(samples.size()) + " Slamdunk reports");
  save_sample_table(base, samples, "reportfold_slamdunk");
  std::map<std::string, Json> headers;
  headers["counted"] = {{"title", "Counted"},
                        {"description", "# reads counted within 3'UTRs"},
                        {"shared_key", "read_count"},
                        {"min", 0},
                        {"scale", "YlGn"}};
  headers["retained"] = {{"title", "Retained"},
                         {"description", "# retained reads after filtering"},
                         {"shared_key", "read_count"},
                         {"min", 0},
                         {"scale", "YlGn"}};
  base.general_stats_addcols(sample_values(samples), std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_slamdunk() { return std::make_unique<SlamdunkModule>(); }

}  // namespace orvan::reportfold::modules
