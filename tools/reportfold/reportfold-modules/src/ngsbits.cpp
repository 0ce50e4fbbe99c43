// The NGS tool collection's read and mapping QC reports (qcML, read by one expression over the
// XML text) and its sex determination tables: a record per sample and kind, a few derived values,
// a raw-data table per kind, and the read-QC and sex columns in General Statistics.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Collects three kinds of report into three separate sample maps, then publishes them. The two
// qcML kinds go through parse_qcml_content, which gives a flat record with the sample name tucked
// inside; run adjusts that record and ngsbits_store files it under the name. The sex tables are
// plain tab-separated text and are read in run itself. Publishing starts once the maps are full:
// they are moved out of the module, filtered for ignored samples, and written kind by kind, with
// empty kinds passed over.
const ModuleLog kNgsbitsLog("ngsbits");

// Compiled on the first call and shared afterwards. The pattern stops before the value's closing
// quote, so a value cut off by the end of the file still matches and parse_qcml_content can notice
// the cut. Group 1 is the name and group 2 the value; value must follow name with nothing but
// whitespace between them.
const core::Regex& ngsbits_qcml_pattern() {
  static const core::Regex compiled =
      *core::Regex::compile(R"re(qualityParameter\s+name="([^"]*)"\s+value="([^"]*))re");
  return compiled;
}

// Gives a float when strict_float accepts the text and a string otherwise, so code that calculates
// with an entry has to test its type first.
Json ngsbits_value(std::string_view text) {
  const auto number = strict_float(text);
  return number ? float_json(*number) : Json(std::string(text));
}

// The megabase entry taken out, its value in bases stored when it was a number.
void ngsbits_from_megabases(Json& record, const char* from, const char* to) {
  const auto it = record.find(from);
  if (it == record.end()) return;
  const Json value = std::move(*it);
  // The old key goes even when its value is text, and the record then holds neither entry. A
  // number moves over scaled: 1500.5 megabases become 1500500000 bases.
  record.erase(from);
  if (value.is_number()) record[to] = float_json(value.get<double>() * 1000000.0);
}

// The sample name taken out of the file's record and the record stored under it; false when it has none.
bool ngsbits_store(const BaseReportfoldModule& base, SampleData& target, Json record, const Json& f) {
  // The name travels inside the record under this key and is erased before storing, so it does not
  // end up among the sample's metrics.
  const auto it = record.find("__s_name__");
  if (it == record.end() || !it->is_string() || it->get<std::string>().empty()) return false;
  const std::string s_name = it->get<std::string>();
  record.erase("__s_name__");
  if (target.count(s_name)) kNgsbitsLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.note_record(target, s_name, f);
  target[s_name] = std::move(record);
  return true;
}

Json ngsbits_head(std::initializer_list<std::pair<const char*, Json>> attributes) {
  Json h = Json::object();
  for (const auto& [k, v] : attributes) h[k] = v;
  return h;
}

// The keys must equal the record keys as they stand after parsing: bases sequenced comes from the
// megabase conversion in run, cluster count from the division there, and Q30 base % from the
// rewrite of percentage in parse_qcml_content. A change to one of those steps needs the same
// change here.
std::map<std::string, Json> ngsbits_readqc_headers() {
  auto count = [](const char* title, const char* shared_key, const char* scale, int placement) {
    return ngsbits_head({{"title", title},
                         {"format", "{:,.2f}"},
                         {"shared_key", shared_key},
                         {"scale", scale},
                         {"placement", placement}});
  };
  return {
      {"read count", count("Reads", "read_count", "Purples", 10)},
      {"bases sequenced", count("Bases", "base_count", "Blues", 30)},
      {"cluster count", count("Clusters", "read_count", "Purples", 20)},
      {"Q30 base %", ngsbits_head({{"title", "Q30"},
                                   {"suffix", "%"},
                                   {"format", "{:,.2f}"},
                                   {"max", 100},
                                   {"scale", "Oranges"},
                                   {"placement", 60}})},
      {"read length", ngsbits_head({{"title", "Read length"},
                                    {"suffix", "bp"},
                                    {"format", "{:,.0f}"},
                                    {"scale", "Greens"},
                                    {"placement", 70}})},
  };
}

// These keys are looked up as the table's own column names, which run copies from the first line
// with only the surrounding whitespace removed.
std::map<std::string, Json> ngsbits_samplegender_headers() {
  auto reads = [](const char* title, const char* description, const char* scale) {
    return ngsbits_head({{"title", title},
                         {"description", description},
                         {"namespace", "ngsbits"},
                         {"min", 0},
                         {"scale", scale},
                         {"format", "{:,.0f}"},
                         {"hidden", true}});
  };
  return {
      {"gender", ngsbits_head({{"title", "Predicted Gender"},
                               {"description", "The predicted gender based on chromosome read ratios."},
                               {"namespace", "ngsbits"},
                               {"scale", false}})},
      {"reads_chry", reads("Reads on ChrY", "The number of reads mapped to the Y chromosome.", "Blues")},
      {"reads_chrx", reads("Reads on ChrX", "The number of reads mapped to the X chromosome.", "Reds")},
      {"ratio_chry_chrx", ngsbits_head({{"title", "ChrY/ChrX Ratio"},
                                        {"description", "The ratio of reads mapped to ChrY vs ChrX."},
                                        {"namespace", "ngsbits"},
                                        {"min", 0},
                                        {"format", "{:.4f}"},
                                        {"scale", "Purples"},
                                        {"hidden", true}})},
  };
}

}  // namespace

NgsbitsModule::NgsbitsModule()
    : GroupBModule(BaseReportfoldModule("ngsbits", "ngs-bits", "ngsbits", "https://github.com/imgag/ngs-bits",
                                        "Calculating statistics from FASTQ, BAM, and VCF", std::nullopt,
                                        "10.1093/bioinformatics/btx032")) {}

// Has three outcomes that the callers tell apart: no value for a cut file, which they warn about;
// an empty object when the sample name cleans to nothing, which they skip silently; otherwise the
// metrics together with the name.
std::optional<Json> NgsbitsModule::parse_qcml_content(const Json& f) const {
  const std::string text = text_entry(f, "f");
  const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
  Json record = Json::object();
  if (s_name.empty()) return record;
  const auto matches = ngsbits_qcml_pattern().captures_all(text);
  // A value that runs to the end of the text was cut with its file: nothing of it is trusted.
  if (!matches.empty() && std::string_view(text).ends_with(matches.back()[0])) return std::nullopt;
  for (const auto& groups : matches) {
    const std::string& value = groups[2];
    // A metric given as n/a is left out instead of being stored as text, so the sample has no
    // entry for it.
    if (value.starts_with("n/a")) continue;
    std::string key = groups[1];
    // Q30 base percentage becomes Q30 base %. The 11 is the length of the replaced text including
    // its leading space, and the step of 2 moves past the replacement just written.
    for (std::size_t at = 0; (at = key.find(" percentage", at)) != std::string::npos; at += 2)
      key.replace(at, 11, " %");
    record[key] = ngsbits_value(value);
  }
  record["__s_name__"] = s_name;
  return record;
}

std::optional<std::string> NgsbitsModule::run() {
  for (const Json& f : base.find_log_files("ngsbits/readqc")) {
    auto record = parse_qcml_content(f);
    if (!record) {
      kNgsbitsLog(LogLevel::Warn, "Cut qcML report " + text_entry(f, "fn") + ", skipping");
      continue;
    }
    if (record->empty()) continue;
    const std::string text = text_entry(f, "f");
    // Both marks are searched for in the whole report text, not in one particular parameter, and
    // both must occur for the sample to count as paired.
    const bool paired = text.find("R1") != std::string::npos && text.find("R2") != std::string::npos;
    ngsbits_from_megabases(*record, "bases sequenced (MB)", "bases sequenced");
    // With paired data two reads make one cluster: 2000000 reads give 1000000 clusters when paired
    // and 2000000 otherwise. Without a numeric read count no cluster count is added.
    if (const auto reads = record->find("read count"); reads != record->end() && reads->is_number())
      (*record)["cluster count"] = float_json(reads->get<double>() / (paired ? 2.0 : 1.0));
    (*record)["paired-end"] = paired ? "yes" : "no";
    ngsbits_store(base, readqc_data, std::move(*record), f);
  }
  for (const Json& f : base.find_log_files("ngsbits/mappingqc")) {
    auto record = parse_qcml_content(f);
    if (!record) {
      kNgsbitsLog(LogLevel::Warn, "Cut qcML report " + text_entry(f, "fn") + ", skipping");
      continue;
    }
    if (record->empty()) continue;
    // This value reaches the raw-data table alone, as the mapping reports add no columns to
    // General Statistics.
    ngsbits_from_megabases(*record, "bases usable (MB)", "bases usable");
    ngsbits_store(base, mappingqc_data, std::move(*record), f);
  }
  for (const Json& f : base.find_log_files("ngsbits/samplegender")) {
    const std::string text = text_entry(f, "f");
    const auto lines = text_lines(text);
    if (lines.size() < 2) continue;
    const auto names = split_at(lines[0], '\t');
    const auto values = split_at(lines[1], '\t');
    // The names come from the first line and the values from the second; later lines are not read.
    // Cells 1 to 4 are used below, so both lines need five cells, and further cells are ignored.
    if (names.size() < 5 || values.size() < 5) {
      kNgsbitsLog(LogLevel::Warn, "SampleGender file has unexpected format");
      continue;
    }
    std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
    // The 12 is the length of the removed suffix text. The search resumes where the text was cut
    // out, so repeats go too: sampleA_ngsbits_sex becomes sampleA.
    for (std::size_t at = 0; (at = s_name.find("_ngsbits_sex", at)) != std::string::npos;) s_name.erase(at, 12);
    Json record = Json::object();
    for (std::size_t i = 1; i < 5; ++i)
      record[std::string(trim_unicode(names[i]))] = ngsbits_value(trim_unicode(values[i]));
    if (samplegender_data.count(s_name))
      kNgsbitsLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    base.note_record(samplegender_data, s_name, f);
    samplegender_data[s_name] = std::move(record);
  }
  SampleData readqc = std::move(readqc_data), mappingqc = std::move(mappingqc_data),
             samplegender = std::move(samplegender_data);
  // A moved-from map is valid but its contents are unspecified; clearing makes the members surely
  // empty for a further run.
  readqc_data.clear(), mappingqc_data.clear(), samplegender_data.clear();
  // This test and the counts logged below come before the ignore filter. When the filter then
  // removes everything, the run still returns normally but writes no table or column.
  if (readqc.empty() && mappingqc.empty() && samplegender.empty()) return "ModuleNoSamplesFound";
  if (!readqc.empty()) kNgsbitsLog(LogLevel::Info, "Found " + std::to_string(readqc.size()) + " ReadQC reports");
  if (!mappingqc.empty())
    kNgsbitsLog(LogLevel::Info, "Found " + std::to_string(mappingqc.size()) + " MappingQC reports");
  if (!samplegender.empty())
    kNgsbitsLog(LogLevel::Info, "Found " + std::to_string(samplegender.size()) + " SampleGender reports");
  readqc = base.ignore_samples(std::move(readqc));
  mappingqc = base.ignore_samples(std::move(mappingqc));
  samplegender = base.ignore_samples(std::move(samplegender));
  if (!readqc.empty()) {
    report::save_raw_data(base.key, "main", "reportfold_ngsbits_readqc", report::ModuleRawData::from(readqc));
    base.general_stats_addcols(sample_values(readqc), ngsbits_readqc_headers());
  }
  if (!mappingqc.empty())
    report::save_raw_data(base.key, "main", "reportfold_ngsbits_mappingqc", report::ModuleRawData::from(mappingqc));
  if (!samplegender.empty()) {
    report::save_raw_data(base.key, "main", "reportfold_ngsbits_samplegender",
                          report::ModuleRawData::from(samplegender));
    base.general_stats_addcols(sample_values(samplegender), ngsbits_samplegender_headers());
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_ngsbits() { return std::make_unique<NgsbitsModule>(); }

}  // namespace orvan::reportfold::modules
