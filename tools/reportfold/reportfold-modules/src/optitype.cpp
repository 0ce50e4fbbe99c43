// The HLA typer's result tables: a header line and one value line (the six class I alleles, the
// reads and the objective), one sample per file.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads the header line and the first value line of each OptiType result into a record, keyed by
// sample name. run() collects the records in sample_data, filters them through ignore_samples,
// saves them and adds them to the general statistics, where allele_header builds the column
// settings for the six alleles. Files with fewer than two lines or an empty sample name are passed
// over silently.
const ModuleLog kOptitypeLog("optitype");

Json allele_header(const char* title, const char* description, bool hidden) {
  Json h{{"title", title}, {"description", description}, {"scale", false}};
  // The key is added only when true, so the headers of the first alleles carry no "hidden" entry
  // at all.
  if (hidden) h["hidden"] = true;
  return h;
}

}  // namespace

OptitypeModule::OptitypeModule()
    : GroupFModule(BaseReportfoldModule("optitype", "OptiType", "optitype", "https://github.com/FRED-2/OptiType",
                                        "Precision HLA typing from next-generation sequencing data.", std::nullopt,
                                        "10.1093/bioinformatics/btu548")) {
  // The module's comment (shown with its introduction), not the text added to the introduction.
  base.comment =
      "Novel HLA genotyping algorithm based on integer linear programming, capable of producing accurate 4-digit "
      "\n            HLA genotyping predictions from NGS data by simultaneously selecting all major and minor HLA "
      "Class I alleles.";
}

std::optional<std::string> OptitypeModule::run() {
  for (const Json& f : base.find_log_files("optitype")) {
    const std::string text = text_entry(f, "f");
    // The lines are views into text, which therefore has to stay alive and unchanged until the
    // record has been built.
    const std::vector<std::string_view> lines = text_lines(text);
    // Guards the reads of lines[0] and lines[1] below. A file with only its header has no result
    // and adds no sample, and lines after the second are ignored.
    if (lines.size() < 2) continue;
    const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
    if (s_name.empty()) continue;
    if (sample_data.count(s_name)) kOptitypeLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    Json record = cells_by_name(split_at(lines[0], '\t'), split_at(lines[1], '\t'), true);
    base.add_data_source(f);
    base.note_record(sample_data, s_name, f);
    // A second file with the same cleaned name replaces the whole earlier record; fields are not
    // merged.
    sample_data[s_name] = std::move(record);
  }
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kOptitypeLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " optitype reports");
  save_sample_table(base, sample_data, "reportfold_optitype");
  // The keys here have to match the field names taken from the file's header line. A1, B1 and C1
  // are shown at first, while the second alleles, the read count and the objective start hidden.
  base.general_stats_addcols(sample_values(sample_data),
                             {{"A1", allele_header("HLA-A1", "First HLA-A allele", false)},
                              {"B1", allele_header("HLA-B1", "First HLA-B allele", false)},
                              {"C1", allele_header("HLA-C1", "First HLA-C allele", false)},
                              {"A2", allele_header("HLA-A2", "Second HLA-A allele", true)},
                              {"B2", allele_header("HLA-B2", "Second HLA-B allele", true)},
                              {"C2", allele_header("HLA-C2", "Second HLA-C allele", true)},
                              {"Reads", Json{{"title", "Reads"},
                                             {"description", "Number of reads covering the HLA"},
                                             {"scale", "YlGnBu"},
                                             {"hidden", true},
                                             {"format", "{:,.0f}"}}},
                              {"Objective", Json{{"title", "Objective Score"},
                                                 {"description", "Score of the objective function for the prediction."},
                                                 {"scale", "BuGn"},
                                                 {"hidden", true}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_optitype() { return std::make_unique<OptitypeModule>(); }

}  // namespace orvan::reportfold::modules
