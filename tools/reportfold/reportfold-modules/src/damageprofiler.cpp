// The ancient-DNA damage profiler's JSON summaries, one per sample: the first two positions of the
// 3' G>A and 5' C>T substitution profiles as percentages, with the read-length statistics.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_h.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Turns each JSON log found for damageprofiler into one flat record per sample and reports the
// records as a saved table and General Statistics columns. run parses a file, settles the sample
// name, lets damage_field add up to four percentages, copies the summary statistics and stores the
// record in damageprofiler_data. Ignored samples are dropped before the table is saved and before
// general_stats reads it, so that order has to stay. The two column helpers build headers, whose
// keys must match the keys run puts in the records.
const ModuleLog kDamageprofilerLog("damageprofiler");

// Element `at` of the profile, as a percentage, when the document holds it as a number.
void damage_field(const Json& doc, const char* profile, std::size_t at, const char* field, Json& record) {
  const Json* values = array_member(doc, profile);
  // A profile of one element still gives its first position; asking for at = 1 then adds nothing,
  // so the field stays absent instead of reading as 0.
  if (values == nullptr || values->size() <= at) return;
  // The profile holds fractions, so 0.031 is stored as 3.1, in step with the 0 to 100 range that
  // damage_column sets.
  if (const auto x = number_strict((*values)[at])) record[field] = float_json(*x * 100);
}

Json read_length_column(const char* title, const char* scale, bool hidden) {
  Json h({{"title", title},
          {"description", title},
          {"suffix", "bp"},
          {"scale", scale},
          {"format", "{:,.2f}"},
          {"shared_key", "read_length"}});
  // The key is written only when true; a visible column has no "hidden" entry at all.
  if (hidden) h["hidden"] = true;
  return h;
}

Json damage_column(const char* title, const char* description, const char* scale, bool hidden) {
  Json h({{"title", title}, {"description", description}, {"max", 100}, {"min", 0}, {"suffix", "%"}, {"scale", scale}});
  if (hidden) h["hidden"] = true;
  return h;
}

}  // namespace

DamageprofilerModule::DamageprofilerModule()
    : GroupHModule(BaseReportfoldModule("damageprofiler", "DamageProfiler", "damageprofiler",
                                        "https://github.com/Integrative-Transcriptomics/DamageProfiler",
                                        "DNA damage pattern retrieval for ancient DNA analysis", std::nullopt,
                                        "10.1093/bioinformatics/btab190")) {}

std::optional<std::string> DamageprofilerModule::run() {
  for (const Json& f : base.find_log_files("damageprofiler")) {
    Json doc;
    try {
      doc = parse_log_json(text_entry(f, "f"));
    } catch (const Json::exception& e) {
      kDamageprofilerLog(LogLevel::Warn, std::string("Could not parse DamageProfiler JSON: ") + e.what());
      continue;
    }
    if (!doc.is_object()) continue;
    const Json* metadata = object_member(doc, "metadata");
    // named points into doc, which lives until the end of this pass of the loop. Without metadata
    // or a text sample_name, the name falls back to the log file's own s_name.
    const Json* named = metadata != nullptr ? string_member(*metadata, "sample_name") : nullptr;
    const std::string s_name =
        base.clean_s_name(named != nullptr ? named->get<std::string>() : text_entry(f, "s_name"), f);
    base.add_data_source(f);
    if (const Json* version = metadata != nullptr ? string_member(*metadata, "version") : nullptr)
      base.add_software_version(version->get<std::string>(), s_name);
    // The level is tested as well so that the message is not put together when debug output is
    // off.
    if (damageprofiler_data.count(s_name) && kDamageprofilerLog.on(LogLevel::Debug))
      kDamageprofilerLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    Json record = Json::object();
    damage_field(doc, "dmg_3p", 0, "threep_GtoA_1st", record);
    damage_field(doc, "dmg_3p", 1, "threep_GtoA_2nd", record);
    damage_field(doc, "dmg_5p", 0, "fivep_CtoT_1st", record);
    damage_field(doc, "dmg_5p", 1, "fivep_CtoT_2nd", record);
    // The statistics keep the file's own keys and values, unconverted. They are copied after the
    // damage fields, so a statistic with the same key would replace one. general_stats relies on
    // finding std, median and mean_readlength among them.
    if (const Json* stats = object_member(doc, "summary_stats"))
      for (auto it = stats->begin(); it != stats->end(); ++it) record[it.key()] = *it;
    // Runs while the table still holds any earlier record of this name; the next line replaces
    // that record.
    base.note_record(damageprofiler_data, s_name, f);
    damageprofiler_data[s_name] = std::move(record);
  }
  damageprofiler_data = base.ignore_samples(std::move(damageprofiler_data));
  // A returned string names the reason for having no report; std::nullopt at the end means
  // success.
  if (damageprofiler_data.empty()) return "ModuleNoSamplesFound";
  kDamageprofilerLog(LogLevel::Info, "Found " + std::to_string(damageprofiler_data.size()) + " damageprofiler reports");
  save_sample_table(base, damageprofiler_data, "damageprofiler");
  general_stats();
  return std::nullopt;
}

void DamageprofilerModule::general_stats() const {
  const SampleValues values = sample_values(damageprofiler_data);
  base.general_stats_addcols(
      values, {{"threep_GtoA_1st",
                damage_column("3' G>A 1st base", "3' 1st base substitution frequency for G>A", "YlGnBu", false)},
               {"threep_GtoA_2nd",
                damage_column("3' G>A 2nd base", "3' 2nd base substitution frequency for G>A", "BuGn", true)}});
  base.general_stats_addcols(
      values, {{"fivep_CtoT_1st",
                damage_column("5' C>T 1st base", "5' 1st base substitution frequency for C>T", "YlGnBu", false)},
               {"fivep_CtoT_2nd",
                damage_column("5' C>T 2nd base", "5' 2nd base substitution frequency for C>T", "BuGn", true)}});
  base.general_stats_addcols(values, {{"std", read_length_column("Read length std. dev.", "PuBu", true)},
                                      {"median", read_length_column("Median read length", "YlGnBu", false)},
                                      {"mean_readlength", read_length_column("Mean read length", "PuBuGn", true)}});
}

std::unique_ptr<ReportfoldModule> create_damageprofiler() { return std::make_unique<DamageprofilerModule>(); }

}  // namespace orvan::reportfold::modules
