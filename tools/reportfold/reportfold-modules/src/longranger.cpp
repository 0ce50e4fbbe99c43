// The linked-read pipelines' run summaries (a one-row summary.csv), named by the sample id of the
// run folder's _invocation file, or by a running number when there is none; the values as raw
// data, the versions, and three text sections.

#include <filesystem>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"
#include "reportfold/types/section.hpp"

namespace orvan::reportfold::modules {
namespace {

// Joins two kinds of files from a run: the invocation, which holds the sample id, and the summary,
// which holds the values. run first maps the names of run folders to ids in invocation_sample_ids,
// then looks up each summary by the name of the folder above its own and stores the record in
// data. The invocations must therefore be read completely before the first summary. After
// filtering, the records are saved as raw data and three sections of text are added.
const ModuleLog kLongrangerLog("longranger");

// The last component of a folder path, empty when none or not UTF-8.
std::string longranger_folder_name(const std::filesystem::path& folder) {
  std::string name = folder.filename().string();
  return base::utf8::is_valid(name) ? name : std::string();
}

}  // namespace

// The first matching line wins, and without one the id is empty. The pattern is compiled once and
// kept; it is dereferenced unchecked because its text is fixed.
std::string longranger_invocation_sample_id(std::string_view text) {
  static const core::Regex sample_id = *core::Regex::compile(R"re(    sample_id = "(.*)",)re");
  for (std::string_view line : text_lines(text)) {
    if (auto groups = sample_id.captures(line)) return (*groups)[1];
  }
  return "";
}

// Only the first two lines are used, the column names and one row of values. Fewer lines give an
// empty object rather than an error.
Json longranger_parse_summary(std::string_view text) {
  const auto lines = text_lines(text);
  if (lines.size() < 2) return Json::object();
  return typed_row(split_at(lines[0], ','), split_at(lines[1], ','));
}

LongrangerModule::LongrangerModule()
    : GroupBModule(BaseReportfoldModule(
          "longranger", "Long Ranger", "longranger",
          "https://support.10xgenomics.com/genome-exome/software/pipelines/latest/what-is-long-ranger",
          "A set of analysis pipelines that perform sample demultiplexing, barcode processing, alignment, quality "
          "control, variant calling, phasing, and structural variant calling.",
          std::nullopt, "10.1101/gr.234443.118")) {}

std::optional<std::string> LongrangerModule::run() {
  base.names_take_folder_prefix = false;  // its samples are named as its files write them
  for (const Json& f : base.find_log_files("longranger/invocation")) {
    const std::string id = longranger_invocation_sample_id(text_entry(f, "f"));
    // The key is only the last component of the path, so run folders of the same name in different
    // places share an entry and the later one read stays.
    invocation_sample_ids[longranger_folder_name(text_entry(f, "root"))] = id;
  }
  std::int64_t counter = 1;
  for (const Json& f : base.find_log_files("longranger/summary")) {
    Json record = longranger_parse_summary(text_entry(f, "f"));
    // The summary sits in a subfolder of the run folder that holds the _invocation file.
    const std::string run_folder = longranger_folder_name(std::filesystem::path(text_entry(f, "root")).parent_path());
    std::string s_name;
    if (auto it = invocation_sample_ids.find(run_folder); it != invocation_sample_ids.end()) {
      s_name = it->second;
    } else {
      // The number advances only for summaries without an invocation, so these are numbered 1, 2
      // and so on without gaps, in the order the files are found.
      s_name = "longranger#" + std::to_string(counter++);
      kLongrangerLog(LogLevel::Debug, "Did not find _invocation file: " + text_entry(f, "fn"));
    }
    // The version has to be read before the record is moved into data on the next line; afterwards
    // record no longer holds its values.
    const std::string version = text_entry(record, "longranger_version");
    data[s_name] = std::move(record);
    base.add_software_version(version, s_name);
    base.add_data_source(f);
  }
  // Versions and data sources are registered while reading, before this filter, so the filter acts
  // on the records alone.
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kLongrangerLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " longranger reports");
  report::save_raw_data(base.key, "main", "reportfold_longranger", report::ModuleRawData::from(data));

  types::Section stats("Run stats", "longranger", "longranger_table", "longranger");
  stats.description =
      "Statistics gathered from Longranger reports. There are more columns available but they are hidden by default.";
  stats.helptext =
      "Parses the files `summary.csv` and `_invocation` found in the\n"
      "                    output directory of Longranger. If `_invocation` is not found\n"
      "                    the sample IDs will be missing and they will be given a running\n"
      "                    number. E.g., `longranger#1` and `longranger#2`.";
  base.add_section(std::move(stats));
  types::Section phasing("Phasing", "longranger-phasing", "longranger-phasing-plot", "longranger");
  phasing.description =
      "Phasing performance from Long Ranger. Genes are only considered if &le; 100kbp in length and with at least one "
      "heterozygous SNP.";
  phasing.helptext =
      "* Longest phased\n    * Size of the longest phase block, in base pairs\n"
      "* N50 phased\n    * N50 length of the called phase blocks, in base pairs.\n"
      "* % SNPs phased\n    * Percentage of called SNPs that were phased.\n"
      "* % Genes Phased\n    * Percentage of genes shorter than 100kb with >1 heterozygous SNP that are phased into a "
      "single phase block.";
  base.add_section(std::move(phasing));
  types::Section alignment("Alignment", "longranger-alignment", "longranger-alignment-plot", "longranger");
  alignment.description =
      "Long Ranger alignment against the reference genome. To be marked as PCR duplicates, reads must have the same "
      "mapping extents on the genome and the same 10x barcode.";
  base.add_section(std::move(alignment));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_longranger() { return std::make_unique<LongrangerModule>(); }

}  // namespace orvan::reportfold::modules
