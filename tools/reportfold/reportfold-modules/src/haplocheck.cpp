// The mitochondrial contamination checker's tables: one header line, then one row per sample whose
// cells are kept under the header's column names (quotes removed, numbers read as floats).

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads tab-separated contamination tables into one record per sample and reports them. run()
// passes each file to parse_logs, which fills the shared samples map, and then filters the map,
// saves it and adds the General Statistics columns and a section. Column names come from each
// file's own header, so the keys used for the columns in run() must match the header texts. An
// empty map after filtering ends the run with an error name.
const ModuleLog kHaplocheckLog("haplocheck");

// Turns a first cell into a sample name by cutting the tag first and the quotes afterwards:
// "S1_haplocheck" in double quotes becomes S1 without them.
std::string haplocheck_sample(std::string_view cell) {
  std::string name(cell);
  constexpr std::string_view kTag = "_haplocheck";
  // The search resumes at the place of the cut, not after it, because the text that followed the
  // tag has moved there. This removes repeated tags too.
  for (std::size_t at = name.find(kTag); at != std::string::npos; at = name.find(kTag, at)) name.erase(at, kTag.size());
  return std::string(strip_ends(name, '"'));
}

}  // namespace

HaplocheckModule::HaplocheckModule()
    : GroupCModule(BaseReportfoldModule("haplocheck", "Haplocheck", "haplocheck",
                                        "https://github.com/genepi/haplocheck/",
                                        "Detects in-sample contamination in mtDNA or WGS sequencing studies by "
                                        "analyzing the mitchondrial content.")) {}

// Adds the rows of one file to samples, which run() shares between files, so a name seen in a
// later file replaces the earlier record.
void HaplocheckModule::parse_logs(const Json& f) {
  const std::string text = text_entry(f, "f");
  const auto lines = text_lines(text);
  // Without a header and at least one row there is nothing to name or store.
  if (lines.size() < 2) return;
  auto columns = split_at(trim_unicode(lines[0]), '\t');
  // The first heading belongs to the sample name. Once it is removed, columns[c] describes cells[c
  // + 1], which is the offset used in the row loop.
  columns.erase(columns.begin());
  for (std::string_view& column : columns) column = strip_ends(column, '"');
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto cells = split_at(trim_unicode(lines[i]), '\t');
    const std::string s_name = haplocheck_sample(cells[0]);
    Json record = Json::object();
    // Stops at the shorter of the two lists, so a short row keeps the cells it has. With two value
    // columns and a row of a name and one value, only the first column is filled; cells beyond the
    // header are dropped.
    for (std::size_t c = 0; c < columns.size() && c + 1 < cells.size(); ++c) {
      const std::string_view cell = strip_ends(cells[c + 1], '"');
      const auto value = strict_float(cell);
      // Quotes are already gone here, so a quoted number is read as a number too. A cell that is
      // not a number is kept as text.
      record[std::string(columns[c])] = value ? float_json(*value) : Json(std::string(cell));
    }
    if (samples.count(s_name) && kHaplocheckLog.on(LogLevel::Debug))
      kHaplocheckLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    // A repeated sample is told by the debug line alone; the later row stands.
    samples[s_name] = std::move(record);
  }
}

std::optional<std::string> HaplocheckModule::run() {
  base.names_take_folder_prefix = false;  // its samples are named as its files write them
  for (const Json& f : base.find_log_files("haplocheck")) parse_logs(f);
  // Runs before the empty test, so a run in which each sample is ignored ends like one without
  // files.
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kHaplocheckLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " haplocheck reports");
  save_sample_table(base, samples, "reportfold_haplocheck");
  // Each key repeats a header text letter for letter, since the records are keyed by the header.
  // The columns marked hidden are still passed on with their values.
  base.general_stats_addcols(
      sample_values(samples),
      {{"Contamination Status", Json{{"title", "Contamination Status"},
                                     {"description", "Indicates whether contamination was detected in the sample."},
                                     {"scale", false}}},
       {"Contamination Level", Json{{"title", "Contamination Level"},
                                    {"description", "Estimated level of contamination (if applicable)."},
                                    {"min", 0},
                                    {"scale", "Oranges"},
                                    {"format", "{:,.2f}"},
                                    {"hidden", true}}},
       {"Distance", Json{{"title", "Distance"},
                         {"description", "Genomic distance value associated with contamination."},
                         {"min", 0},
                         {"scale", "Greens"},
                         {"format", "{:,.0f}"},
                         {"hidden", true}}},
       {"Sample Coverage", Json{{"title", "Sample Coverage"},
                                {"description", "The total coverage of the sample sequence."},
                                {"min", 0},
                                {"scale", "Blues"},
                                {"format", "{:,.0f}"},
                                {"hidden", true}}}});
  types::Section section("Haplocheck", "haplocheck-section", "haplocheck_table", "haplocheck");
  section.description = "Haplocheck detects in-sample contamination in mtDNA or WGS sequencing studies.";
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_haplocheck() { return std::make_unique<HaplocheckModule>(); }

}  // namespace orvan::reportfold::modules
