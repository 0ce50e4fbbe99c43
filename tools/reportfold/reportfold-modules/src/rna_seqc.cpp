// The RNA-Seq metrics tool's outputs in both layouts (a table with a row per sample; key-value
// lines, one sample per folder), and its version from its HTML reports; four metrics in the
// General Statistics.

#include <cmath>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kRnaSeqcLog("rna_seqc");

// A finite number as a float, one that is not finite as 0, anything else as its text.
Json rna_seqc_value(std::string_view field) {
  // JSON has no way to write NaN or infinity, so such a number must be replaced before it is
  // stored.
  if (auto number = strict_float(field)) return std::isfinite(*number) ? Json(*number) : Json(0);
  return Json(std::string(field));
}

}  // namespace

RnaSeqcModule::RnaSeqcModule()
    : GroupBModule(BaseReportfoldModule("rna_seqc", "RNA-SeQC", "rna_seqc", "https://github.com/getzlab/rnaseqc",
                                        "RNA-Seq metrics for quality control and process optimization")
                       .with_doi({"10.1093/bioinformatics/btab135", "10.1093/bioinformatics/bts196"})) {}

// Both layouts store through here. A repeated name replaces the whole record and does not merge
// the metrics; as run() reads the table layout first, the key-value layout wins when a sample is
// in both.
void RnaSeqcModule::store(const std::string& s_name, Json metrics, const Json& f) {
  if (data.count(s_name)) kRnaSeqcLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.note_record(data, s_name, f);
  data[s_name] = std::move(metrics);
}

// Reads the table files, then the key-value files, and only afterwards filters the samples, looks
// up the version and writes the results. With no sample left it returns before the HTML reports
// are searched, so those alone do not make a result.
std::optional<std::string> RnaSeqcModule::run() {
  for (const Json& f : base.find_log_files("rna_seqc/metrics_v1")) {
    // The lines, the fields and the header are views into this string, so it has to outlive the
    // loop below.
    const std::string text = text_entry(f, "f");
    // Rows in file order, so that a repeated name logs and replaces as it comes.
    std::vector<std::string_view> header;
    for (std::string_view line : text_lines(text)) {
      const auto fields = split_at(line, '\t');
      // Lines before the header are skipped. The header is the first line with at least two fields
      // whose first is "Sample"; a file without one adds nothing.
      if (header.empty()) {
        if (fields.size() >= 2 && fields[0] == "Sample") header = fields;
        continue;
      }
      // A row shorter than the header is dropped whole, since the loop below reads one field per
      // header column. Extra fields in a longer row are ignored.
      if (fields.size() < header.size()) continue;
      Json metrics = Json::object();
      for (std::size_t i = 0; i < header.size(); ++i) metrics[std::string(header[i])] = rna_seqc_value(fields[i]);
      // The name is used just as the table gives it, whereas the other layout passes its names
      // through clean_s_name.
      store(std::string(fields[0]), std::move(metrics), f);
    }
  }
  for (const Json& f : base.find_log_files("rna_seqc/metrics_v2")) {
    // The folder name is only the starting value; a "Sample" line further down replaces it.
    std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    Json metrics = Json::object();
    const std::string text = text_entry(f, "f");
    for (std::string_view line : text_lines(text)) {
      const auto fields = split_at(line, '\t');
      // The value in the second field is read below, so a line without a tab has to be skipped
      // here.
      if (fields.size() < 2) continue;
      if (fields[0] == "Sample") {
        s_name = base.clean_s_name(std::string(fields[1]), f);
        continue;
      }
      std::string key(fields[0]);
      // Brings two names to the spelling used by the rest of the module, so that "rRNA Rate" lands
      // in the "rRNA rate" column of the General Statistics.
      if (key == "rRNA Rate") key = "rRNA rate";
      if (key == "Total Reads") key = "Total Read Number";
      metrics[key] = rna_seqc_value(base::utf8::trim(fields[1]));
    }
    // Stored only after the last line, because a "Sample" line may change the name anywhere in the
    // file.
    store(s_name, std::move(metrics), f);
  }
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kRnaSeqcLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " RNA-SeQC reports");
  // Matches the text that follows the tool's link: "RNA-SeQC</a> v2.4.2" gives 2.4.2, where the
  // first two numbers are required and the rest is optional.
  static const core::Regex version = *core::Regex::compile(R"(RNA-SeQC</a>\s*v(\d+\.\d+[\.\d]*))");
  for (const Json& f : base.find_log_files("rna_seqc/html"))
    if (auto groups = version.captures(text_entry(f, "f"))) base.add_software_version((*groups)[1]);
  report::save_raw_data(base.key, "main", "reportfold_rna_seqc", report::ModuleRawData::from(data));
  // The header keys are metric names exactly as stored in data, letter case included, so a column
  // stays empty if its key and the stored name differ.
  base.general_stats_addcols(
      sample_values(data),
      {{"Expression Profiling Efficiency", Json{{"title", "% Expression Efficiency"},
                                                {"description", "Ratio of exonic reads to total reads"},
                                                {"max", 100},
                                                {"min", 0},
                                                {"suffix", "%"},
                                                {"scale", "YlGn"}}},
       {"Genes Detected", Json{{"title", "# Genes"},
                               {"description", "Number of genes detected with at least 5 reads"},
                               {"min", 0},
                               {"scale", "Blues"},
                               {"format", "{:,.0f}"}}},
       {"rRNA rate", Json{{"title", "% rRNA Alignment"},
                          {"description", "Ribosomal RNA reads per total reads"},
                          {"max", 100},
                          {"min", 0},
                          {"suffix", "%"},
                          {"scale", "Reds"}}},
       {"Mapping Rate", Json{{"title", "% Mapping"},
                             {"description", "Percentage of reads mapped to the reference"},
                             {"max", 100},
                             {"min", 0},
                             {"suffix", "%"},
                             {"scale", "RdYlGn"},
                             {"hidden", true}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_rna_seqc() { return std::make_unique<RnaSeqcModule>(); }

}  // namespace orvan::reportfold::modules
