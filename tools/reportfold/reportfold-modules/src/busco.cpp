// The completeness assessor's short summaries: its six counts and the lineage data set per
// folder, five of the counts as General Statistics columns.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_l.hpp"

namespace orvan::reportfold::modules {

BuscoModule::BuscoModule()
    : GroupLModule(BaseReportfoldModule(
          "busco", "BUSCO", "busco", "https://busco.ezlab.org/", "Assesses genome assembly and annotation completeness",
          "BUSCO v2 provides quantitative measures for the assessment of genome\n"
          "            assembly, gene set, and transcriptome completeness, based on\n"
          "            evolutionarily-informed expectations of gene content from near-universal\n"
          "            single-copy orthologs selected from OrthoDB v9.",
          "10.1093/bioinformatics/btv351")) {}

namespace {

// Count keys by the label their line carries, in the order a line is tested, with the column
// each has (no column for the total).
struct BuscoCount {
  const char* key;
  std::string_view label;
  const char* description;
  bool hidden;
};
constexpr BuscoCount kBuscoCounts[] = {
    {"complete", "Complete BUSCOs", "Number of complete BUSCOs", true},
    {"complete_single_copy", "Complete and single-copy BUSCOs", "Number of complete and single-copy BUSCOs", false},
    {"complete_duplicated", "Complete and duplicated BUSCOs", "Number of complete and duplicated BUSCOs", true},
    {"fragmented", "Fragmented BUSCOs", "Number of fragmented BUSCOs", true},
    {"missing", "Missing BUSCOs", "Number of missing BUSCOs", false},
    {"total", "Total BUSCO groups searched", nullptr, false},
};

void read_busco_line(BaseReportfoldModule& base, std::string_view line, Json& record, const std::string& s_name) {
  static const core::Regex version = *core::Regex::compile(R"(# BUSCO version is: ([\d\.]+))");
  if (const auto g = version.captures(line)) base.add_software_version((*g)[1], s_name);
  for (const BuscoCount& c : kBuscoCounts) {
    if (line.find(c.label) == std::string_view::npos) continue;
    // The summary indents its count lines with a tab: the count is the first field of the line
    // without its surrounding white space.
    const std::string_view fields = trim_unicode(line);
    if (const auto v = strict_float(fields.substr(0, fields.find('\t')))) record[c.key] = float_json(*v);
  }
  if (line.find("The lineage dataset is:") != std::string_view::npos) {
    static constexpr std::string_view kPrefix = "# The lineage dataset is: ";
    std::string rest(line);
    for (std::size_t at; (at = rest.find(kPrefix)) != std::string::npos;) rest.erase(at, kPrefix.size());
    record["lineage_dataset"] = rest.substr(0, rest.find(" (Creation date:"));
  }
}

}  // namespace

std::optional<std::string> BuscoModule::run() {
  const ModuleLog log(base.key);
  FolderRecords how;
  how.log = &log;
  read_folder_records(
      base, "busco", busco_data,
      [this](std::string_view line, Json& record, const std::string& s_name) {
        read_busco_line(base, line, record, s_name);
      },
      how);
  busco_data = base.ignore_samples(std::move(busco_data));
  if (busco_data.empty()) return "ModuleNoSamplesFound";
  log(LogLevel::Info, "Found " + std::to_string(busco_data.size()) + " busco reports");
  save_sample_table(base, busco_data, "busco");
  std::map<std::string, Json> headers;
  for (const BuscoCount& c : kBuscoCounts) {
    if (!c.description) continue;
    Json header = {{"title", std::string(c.label)}, {"description", c.description}, {"min", 0}};
    if (c.hidden) header["hidden"] = true;
    headers[c.key] = std::move(header);
  }
  base.general_stats_addcols(sample_values(busco_data), std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_busco() { return std::make_unique<BuscoModule>(); }

}  // namespace orvan::reportfold::modules
