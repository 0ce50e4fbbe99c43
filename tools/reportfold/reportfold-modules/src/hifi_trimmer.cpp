// The HiFi adapter trimmer's JSON summaries, one per sample: its read and base counts, the
// unchanged counts derived from them and the shares kept, measured against the sample's totals in
// a samtools statistics file of the same name when there is one.

#include <algorithm>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_h.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Builds one record per trimmer summary from its counts, the unchanged counts worked out from them
// and the percentages kept. HifiTrimmerModule::run reads the samtools statistics first, because
// each trimmer record looks up its totals by cleaned sample name while it is being built.
// add_kept_pct prefers those totals and falls back on the trimmer's own processed counts. The
// finished records are filtered, saved and shown as general columns and two sections.
const ModuleLog kHifiTrimmerLog("hifi_trimmer");

// All five keys are written to each record, with zero for what the summary lacks, so the fallback
// in add_kept_pct finds a number for its processed count.
constexpr const char* kSummaryKeys[] = {"total_reads_discarded", "total_reads_trimmed", "total_bases_removed",
                                        "total_reads_processed", "total_bases_processed"};

// The two totals of one samtools statistics text, from its "SN" lines; later lines win.
Json samtools_totals_of(std::string_view text) {
  Json totals = Json::object();
  for (std::string_view line : text_lines(text)) {
    if (!line.starts_with("SN")) continue;
    const auto fields = split_at(line, '\t');
    // The fields needed are the label in the second column and the value in the third.
    if (fields.size() < 3) continue;
    // The label becomes a key by dropping trailing colons and changing spaces to underscores: "raw
    // total sequences:" turns into "raw_total_sequences".
    std::string_view label = fields[1];
    while (label.ends_with(':')) label.remove_suffix(1);
    std::string key(label);
    std::replace(key.begin(), key.end(), ' ', '_');
    if (key != "raw_total_sequences" && key != "total_length") continue;
    // A value that does not parse leaves the key unset, or keeps the number from an earlier line.
    if (const auto value = strict_float(trim_unicode(fields[2]))) totals[key] = float_json(*value);
  }
  return totals;
}

}  // namespace

HifiTrimmerModule::HifiTrimmerModule()
    : GroupHModule(BaseReportfoldModule("hifi_trimmer", "HiFi-Trimmer", "hifi_trimmer",
                                        "https://github.com/sanger-tol/hifi-trimmer",
                                        "Filters and trims adapter sequences from HiFi reads using LSEARCH.")) {}

void HifiTrimmerModule::add_kept_pct(const std::string& s_name, Json& record, const char* total_key,
                                     const char* processed_key, const char* removed_key, const char* pct_key) const {
  auto chosen = record.find(total_key);
  // The fallback applies when the preferred key is absent. A preferred total that is present but
  // zero ends the method without a percentage.
  if (chosen == record.end()) chosen = record.find(processed_key);
  if (chosen == record.end() || !chosen->is_number()) return;
  const double total = chosen->get<double>();
  if (total == 0) return;
  const double removed = number_or_zero(record, removed_key);
  // More removed than the total would give a negative share. This can happen when the samtools
  // file covers fewer reads than the trimmer saw.
  if (removed > total) {
    if (kHifiTrimmerLog.on(LogLevel::Info))
      kHifiTrimmerLog(LogLevel::Info, "HiFi-Trimmer reports " + std::string(removed_key) + "=" +
                                          shortest_decimal(removed) + " > total (" + shortest_decimal(total) +
                                          ") for '" + s_name + "'; skipping kept percentage");
    return;
  }
  record[pct_key] = float_json((total - removed) / total * 100);
}

std::optional<std::string> HifiTrimmerModule::run() {
  // The samtools totals live for this run only, by cleaned sample name.
  SampleData samtools_totals;
  // This pass has to be complete before the trimmer files are read, since the lookup happens once
  // per record and is not repeated.
  for (const Json& f : base.find_log_files("samtools/stats")) {
    Json totals = samtools_totals_of(text_entry(f, "f"));
    if (totals.empty()) continue;
    // Both passes clean their names, and a match needs the results to be equal, although this one
    // starts from the "s_name" entry and the other from the file name.
    const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
    if (kHifiTrimmerLog.on(LogLevel::Debug)) kHifiTrimmerLog(LogLevel::Debug, "Found samtools stats for " + s_name);
    samtools_totals[s_name] = std::move(totals);
  }
  for (const Json& f : base.find_log_files("hifi_trimmer")) {
    Json doc;
    // Called without the second argument, the parser reports bad JSON by exception; the file is
    // then logged and skipped and the run goes on.
    try {
      doc = parse_log_json(text_entry(f, "f"));
    } catch (const Json::exception&) {
      kHifiTrimmerLog(LogLevel::Debug, "Could not parse HiFi-Trimmer JSON: '" + text_entry(f, "fn") + "'");
      continue;
    }
    // The pointer refers into doc, so doc must outlive its use below.
    const Json* summary = object_member(doc, "summary");
    if (summary == nullptr) continue;
    Json record = Json::object();
    for (const char* key : kSummaryKeys) record[key] = number_or_zero(*summary, key);
    const std::string s_name = base.clean_s_name(text_entry(f, "fn"), f);
    // Unchanged reads are neither discarded nor trimmed: 1000 processed, 50 discarded and 100
    // trimmed leave 850. Bases need one subtraction, as there is a single removed count.
    record["total_reads_unchanged"] = number_or_zero(record, "total_reads_processed") -
                                      number_or_zero(record, "total_reads_discarded") -
                                      number_or_zero(record, "total_reads_trimmed");
    record["total_bases_unchanged"] =
        number_or_zero(record, "total_bases_processed") - number_or_zero(record, "total_bases_removed");
    if (sample_values.count(s_name) && kHifiTrimmerLog.on(LogLevel::Debug))
      kHifiTrimmerLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    if (auto match = samtools_totals.find(s_name); match != samtools_totals.end()) {
      // Each total is tested by itself, as a statistics text may give just one. Subscripting a
      // missing key would store null, and add_kept_pct would then find a non-number under the
      // preferred key and not use its fallback.
      if (match->second.contains("raw_total_sequences"))
        record["sample_total_reads"] = match->second["raw_total_sequences"];
      if (match->second.contains("total_length")) record["sample_total_bases"] = match->second["total_length"];
      if (kHifiTrimmerLog.on(LogLevel::Debug))
        kHifiTrimmerLog(LogLevel::Debug, "Merged samtools stats data for " + s_name);
    }
    // Comes after the samtools totals are merged in; called earlier, it would measure against the
    // processed counts alone.
    add_kept_pct(s_name, record, "sample_total_reads", "total_reads_processed", "total_reads_discarded",
                 "pct_reads_kept");
    add_kept_pct(s_name, record, "sample_total_bases", "total_bases_processed", "total_bases_removed",
                 "pct_bases_kept");
    base.add_data_source(f);
    base.note_record(sample_values, s_name, f);
    // A second summary for a sample replaces the first one whole, and the move leaves record
    // unusable, so it stands last.
    sample_values[s_name] = std::move(record);
  }

  sample_values = base.ignore_samples(std::move(sample_values));
  if (sample_values.empty()) return "ModuleNoSamplesFound";
  kHifiTrimmerLog(LogLevel::Info, "Found " + std::to_string(sample_values.size()) + " hifi_trimmer reports");
  base.add_software_version("", std::nullopt);
  save_sample_table(base, sample_values, "reportfold_hifi_trimmer");
  // The conversion function is called with its namespace because the member sample_values hides it
  // inside this class. A sample whose percentage was skipped has no such key in its record.
  base.general_stats_addcols(
      modules::sample_values(sample_values),
      {{"total_reads_processed", Json({{"title", "Reads processed"},
                                       {"description", "Total number of reads processed by HiFi-Trimmer"},
                                       {"min", 0},
                                       {"scale", "Blues"},
                                       {"shared_key", "read_count"}})},
       {"pct_reads_kept", Json({{"title", "% Reads kept"},
                                {"description", "Percentage of reads kept unchanged or trimmed"},
                                {"min", 0},
                                {"max", 100},
                                {"suffix", "%"},
                                {"scale", "RdYlGn"},
                                {"format", "{:,.1f}"}})},
       {"total_bases_processed", Json({{"title", "Bases processed"},
                                       {"description", "Total number of bases processed by HiFi-Trimmer"},
                                       {"min", 0},
                                       {"scale", "Purples"},
                                       {"shared_key", "base_count"},
                                       {"hidden", true}})},
       {"pct_bases_kept", Json({{"title", "% Bases kept"},
                                {"description", "Percentage of bases kept (not removed) by HiFi-Trimmer"},
                                {"min", 0},
                                {"max", 100},
                                {"suffix", "%"},
                                {"scale", "RdYlGn"},
                                {"format", "{:,.1f}"},
                                {"hidden", true}})}});
  // Holds pointers to string literals, which last for the whole program, so nothing is copied
  // until a Section is built.
  struct Shown {
    const char *name, *anchor, *id, *description, *helptext;
  };
  // The spaces after each line break in the help texts are part of the string.
  const Shown shown[] = {
      {"Read Statistics", "hifi_trimmer_reads", "hifi_trimmer_reads_plot",
       "Summary of read processing statistics from HiFi-Trimmer.",
       "This plot shows discarded, trimmed, and unchanged reads derived from\n"
       "            `total_reads_processed`. If matching samtools stats are found, reads\n"
       "            outside the HiFi-Trimmer input are shown as unprocessed."},
      {"Base Statistics", "hifi_trimmer_bases", "hifi_trimmer_bases_plot",
       "Summary of base processing statistics from HiFi-Trimmer.",
       "This plot shows removed and unchanged bases derived from\n"
       "            `total_bases_processed`. If matching samtools stats are found, bases\n"
       "            outside the HiFi-Trimmer input are shown as unprocessed."},
  };
  for (const Shown& s : shown) {
    Section section(s.name, s.anchor, s.id, "hifi_trimmer");
    section.description = s.description;
    section.helptext = s.helptext;
    base.add_section(std::move(section));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_hifi_trimmer() { return std::make_unique<HifiTrimmerModule>(); }

}  // namespace orvan::reportfold::modules
