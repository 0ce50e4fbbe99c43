// The sequencing platform's read-quality metrics files: one sample per file, named from its path,
// with the metric lines of both reads kept inside the module (only the sources reach the report).

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_d.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Turns each metrics file into a nested object: read, then the line's first field, then the
// metric's name, then its value. run() does all the work, storing the objects in
// dragen_readlens_data and their names in dragen_readlens_samples, and the latter decides whether
// any report was found.
const ModuleLog kDragenReadlensLog("dragen_readlens");

}  // namespace

DragenReadlensModule::DragenReadlensModule()
    : GroupDModule(BaseReportfoldModule(
          "dragen_readlens", "DRAGEN-ReadLens", "dragen-readlens",
          "https://www.illumina.com/products/by-type/informatics-products/dragen-secondary-analysis.html",
          "Illumina Bio-IT Platform that uses FPGA for secondary analysis of sequencing data")) {}

std::optional<std::string> DragenReadlensModule::run() {
  static const std::optional<core::Regex> kName = core::Regex::compile(R"((.*).readlens_metrics.csv)");
  for (const Json& f : base.find_log_files("dragen_readlens")) {
    const std::string text = text_member(f, "f");
    // The capture is the part of the file name before the suffix, so "S1.readlens_metrics.csv"
    // gives "S1", which is then cleaned. When the name doesn't match, the sample name that came
    // with the file is used.
    const auto named = kName ? kName->captures(text_member(f, "fn")) : std::nullopt;
    const std::string s_name = base.clean_s_name(named ? (*named)[1] : text_member(f, "s_name"), f);
    base.add_data_source(f);
    Json metrics = Json::object();
    metrics["Read1"] = Json::object();
    metrics["Read2"] = Json::object();
    bool any = false;
    for (std::string_view raw : text_lines(text)) {
      const std::string_view line = trim(raw);
      if (line.empty()) continue;
      const auto fields = split_at(line, ',');
      if (fields.size() < 4 || (fields[1] != "Read1" && fields[1] != "Read2")) continue;
      // A line "1,Read1,Yield,500" ends up at metrics["Read1"]["1"]["Yield"]. Indexing creates a
      // missing group as null, which is why it is made an object before the value goes in.
      Json& group = metrics[std::string(fields[1])][std::string(fields[0])];
      if (!group.is_object()) group = Json::object();
      group[std::string(fields[2])] = coerce_cell(fields[3]);
      any = true;
    }
    // Both reads were created up front, so one without lines is removed here and a read that is
    // present has at least one group.
    for (const char* read : {"Read1", "Read2"})
      if (metrics[read].empty()) metrics.erase(read);
    if (!any) continue;
    dragen_readlens_samples.insert(s_name);
    dragen_readlens_data[s_name] = std::move(metrics);
  }
  if (dragen_readlens_samples.empty()) return "ModuleNoSamplesFound";
  kDragenReadlensLog(LogLevel::Info,
                     "Found " + std::to_string(dragen_readlens_samples.size()) + " dragen_readlens reports");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_dragen_readlens() { return std::make_unique<DragenReadlensModule>(); }

}  // namespace orvan::reportfold::modules
