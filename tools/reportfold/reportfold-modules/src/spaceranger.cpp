// The spatial pipeline's HTML summary: its figures are one JSON document assigned on a script line
// ("const data = {...};"), read for the pipeline version and the numbers of four summary tables.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/modules/group_l.hpp"

namespace orvan::reportfold::modules {
namespace {

// Takes the JSON text out of an HTML report and keeps the numbers of its summary tables as one
// record per sample. In parse_report the text passes through spaceranger_json_text and
// parse_log_json; spaceranger_member then looks up the parts, and number_or_text_float decides
// which values are kept. An absent part is skipped instead of ending the whole run. When the files
// are read, run filters sample_records, saves them and builds both the General Statistics columns
// and the section table from them.
const ModuleLog kSpacerangerLog("spaceranger");

// The document's text on the first "const data" line, without the assignment and trailing ";".
std::string spaceranger_json_text(std::string_view text) {
  static const core::Regex assign = *core::Regex::compile(R"(const data\s*=\s*)");
  for (std::string_view line : text_lines(text)) {
    const std::string_view trimmed = trim_unicode(line);
    // The compared text is 10 characters long. Trimming beforehand lets an indented script line
    // match.
    if (trimmed.size() < 10 || trimmed.substr(0, 10) != "const data") continue;
    std::string out = std::string(trimmed);
    // The matched text is located again in out and cut from there: "const data = {"a":1};" becomes
    // {"a":1} once the semicolon is gone as well. A line without an equals sign keeps its words
    // and is left for the JSON parser to refuse.
    if (const auto m = assign.first_match(out)) out.erase(out.find(*m), m->size());
    while (!out.empty() && out.back() == ';') out.pop_back();
    return out;
  }
  // The empty string is the caller's sign that no data line was found.
  return {};
}

// Gives null both for a missing key and for a value that is no object, so callers test the pointer
// before each further step. The pointer leads into the given object and is valid only while that
// object lives unchanged.
const Json* spaceranger_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

// Accepts a JSON number, or a string that strict_float can read, so 1200 and "1200" give the same
// result. Booleans, nulls, arrays and other text give nothing, and the callers then leave the
// entry out.
std::optional<Json> number_or_text_float(const Json& value) {
  if (value.is_number()) return float_json(value.get<double>());
  if (value.is_string())
    if (const auto v = strict_float(value.get_ref<const std::string&>())) return float_json(*v);
  return std::nullopt;
}

SpacerangerModule::SpacerangerModule()
    : GroupLModule(BaseReportfoldModule("spaceranger", "Space Ranger", "spaceranger",
                                        "https://www.10xgenomics.com/support/software/space-ranger",
                                        "10x Genomics Spatial Gene Expression analysis pipeline")) {}

void SpacerangerModule::parse_report(const Json& f) {
  const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
  const std::string json_text = spaceranger_json_text(text_entry(f, "f"));
  if (json_text.empty()) {
    kSpacerangerLog(LogLevel::Debug, "No JSON data found in spaceranger HTML report");
    return;
  }
  Json doc;
  // Text that does not parse ends this report only; run goes on with the next file.
  try {
    doc = parse_log_json(json_text);
  } catch (const Json::exception& e) {
    kSpacerangerLog(LogLevel::Debug, std::string("Failed to parse spaceranger JSON: ") + e.what());
    return;
  }
  const Json* summary = spaceranger_member(doc, "summary");
  if (!summary) return;
  // May be null, which is why each later use tests it. Without this member no figures are read and
  // the record stays empty.
  const Json* tab = spaceranger_member(*summary, "summary_tab");
  // Takes a null table so that lookups can be passed straight in, and returns rows only if they
  // form an array.
  auto rows_of = [](const Json* table) -> const Json* {
    const Json* rows = table ? spaceranger_member(*table, "rows") : nullptr;
    return rows && rows->is_array() ? rows : nullptr;
  };

  // The version is filed under the id written in the report if that is a string, otherwise under
  // the file's sample name. The figures below always use the file's sample name.
  std::string version_sample = s_name;
  if (const Json* sample = spaceranger_member(*summary, "sample"))
    if (const Json* id = spaceranger_member(*sample, "id"); id && id->is_string())
      version_sample = id->get<std::string>();
  if (const Json* rows = rows_of(tab ? spaceranger_member(*tab, "pipeline_info_table") : nullptr)) {
    for (const Json& row : *rows) {
      if (!row.is_array() || row.empty() || row[0] != Json("Pipeline Version")) continue;
      if (row.size() > 1 && row[1].is_string()) {
        const std::string& v = row[1].get_ref<const std::string&>();
        // The version is what follows the first dash: "name-1.2" gives "1.2". A value without a
        // dash registers no version.
        if (const auto dash = v.find('-'); dash != std::string::npos)
          base.add_software_version(v.substr(dash + 1), version_sample);
      }
      // Ends at the first row with this label, even when its value could not be used.
      break;
    }
  }

  Json record = Json::object();
  // The order decides between equal labels: a later section overwrites an earlier one, and within
  // a section the table rows overwrite the headline metric.
  for (const char* name : {"filtered_bcs_transcriptome_union", "cells", "sequencing", "mapping"}) {
    const Json* section = tab ? spaceranger_member(*tab, name) : nullptr;
    if (!section) continue;
    const Json* metric = spaceranger_member(*section, "metric");
    const Json* value = spaceranger_member(*section, "value");
    if (metric && metric->is_string() && !metric->get_ref<const std::string&>().empty() && value)
      if (auto v = number_or_text_float(*value)) record[metric->get<std::string>()] = std::move(*v);
    if (const Json* rows = rows_of(spaceranger_member(*section, "table")))
      for (const Json& row : *rows) {
        // The type test must precede get_ref, which throws on a value that is not a string;
        // nothing here would catch that, as the try block above covers the parsing alone.
        if (!row.is_array() || row.size() < 2 || !row[0].is_string() || row[0].get_ref<const std::string&>().empty())
          continue;
        if (auto v = number_or_text_float(row[1])) record[row[0].get<std::string>()] = std::move(*v);
      }
  }
  // A report without usable numbers is not listed as a data source and leaves an earlier record of
  // the same name in place.
  if (record.empty()) return;
  base.add_data_source(f);
  sample_records[s_name] = std::move(record);
}

std::optional<std::string> SpacerangerModule::run() {
  for (const Json& f : base.find_log_files("spaceranger/count_html")) parse_report(f);
  sample_records = base.ignore_samples(std::move(sample_records));
  if (sample_records.empty()) return "ModuleNoSamplesFound";
  kSpacerangerLog(LogLevel::Info, "Found " + std::to_string(sample_records.size()) + " Space Ranger reports");
  save_sample_table(base, sample_records, "spaceranger_count");
  std::map<std::string, Json> headers;
  // Records keep the labels as the report writes them, so each key here must equal such a label to
  // the letter.
  headers["Number of Reads"] = {{"title", "Reads"},
                                {"description", "Number of reads"},
                                {"shared_key", "read_count"},
                                {"format", "{:,.0f}"},
                                {"namespace", "Space Ranger Count"}};
  headers["Number of Spots Under Tissue"] = {{"title", "Spots Under Tissue"},
                                             {"description", "Number of spots under tissue"},
                                             {"scale", "RdPu"},
                                             {"format", "{:,.0f}"}};
  headers["Mean Reads per Spot"] = {
      {"title", "Avg Reads/Spot"}, {"description", "Mean reads per spot"}, {"scale", "Blues"}, {"format", "{:,.0f}"}};
  // The percent format multiplies by 100, so the value must be a fraction: 0.915 is shown as
  // 91.50%.
  headers["Fraction Reads in Spots Under Tissue"] = {{"title", "Reads in Spots"},
                                                     {"description", "Fraction of reads in spots under tissue"},
                                                     {"scale", "PiYG"},
                                                     {"format", "{:.2%}"}};
  headers["Valid Barcodes"] = {
      {"title", "Valid BC"}, {"description", "Valid barcodes"}, {"scale", "RdYlGn"}, {"format", "{:.2%}"}};
  base.general_stats_addcols(sample_values(sample_records), std::move(headers));
  Section section("Count - Summary stats", "spaceranger", "spaceranger-count-summary", "spaceranger");
  section.description = "Summary statistics from Space Ranger count pipeline.";
  Json data = Json::object();
  // The section table receives every figure of each record, not just those given a General
  // Statistics header above.
  for (const auto& [s_name, r] : sample_records) data[s_name] = r;
  section.plot = plot_spec(
      "table", "data", std::move(data),
      Json{
          {"id", "spaceranger-count-summary"}, {"title", "Space Ranger: Count Summary"}, {"namespace", "spaceranger"}});
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_spaceranger() { return std::make_unique<SpacerangerModule>(); }

}  // namespace orvan::reportfold::modules
