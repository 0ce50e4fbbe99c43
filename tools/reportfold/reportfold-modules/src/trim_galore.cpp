// The trimming wrapper's reports: the bases, and in one form the reads, written after filtering,
// per folder.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/modules/group_l.hpp"

namespace orvan::reportfold::modules {

TrimGaloreModule::TrimGaloreModule()
    : GroupLModule(BaseReportfoldModule("trim_galore", "Trim Galore!", "trim_galore",
                                        "https://www.bioinformatics.babraham.ac.uk/projects/trim_galore/",
                                        "Wrapper around Cutadapt and ReadLens for adapter and quality trimming.")) {}

namespace {

// The report prints its counts with thousands separators ("95,000,000 bp"): a count is digits in
// groups of three after the first, the commas dropped; past the signed 64-bit range it is 0.
std::int64_t trim_galore_count(const std::string& text) {
  // "95,000,000" becomes "95000000"; strict_int would refuse the commas.
  std::string digits;
  for (char c : text)
    if (c != ',') digits += c;
  // The patterns let only digits and commas through, so overflow is what leads to the 0.
  return strict_int(digits).value_or(0);
}

}  // namespace

std::optional<std::string> TrimGaloreModule::run() {
  // Being static, both expressions are compiled once, and the lambda below can use them without
  // capturing them.
  static const core::Regex bases = *core::Regex::compile(R"(Total written \(filtered\):\s*(\d+(?:,\d{3})*) bp)");
  // Matches only the longer form of the line, with the reads in brackets after the bases.
  static const core::Regex reads =
      *core::Regex::compile(R"(Total written \(filtered\):\s*\d+(?:,\d{3})* bp \(in (\d+(?:,\d{3})*) reads\))");
  read_folder_records(
      base, "trim_galore", trim_galore_data,
      [](std::string_view line, Json& record, const std::string&) {
        // "Total written (filtered): 95,000,000 bp (in 1,000,000 reads)" matches both expressions
        // and sets both values. A line ending in a percentage instead, "95,000,000 bp (99.0%)",
        // sets only the bases. If a record meets several such lines, the last one stands.
        if (const auto g = bases.captures(line)) record["processed_bp"] = trim_galore_count((*g)[1]);
        if (const auto g = reads.captures(line)) record["processed_reads"] = trim_galore_count((*g)[1]);
      },
      untold_records());
  trim_galore_data = base.ignore_samples(std::move(trim_galore_data));
  // Checked after the ignore step, so no table or section is made when every sample was ignored.
  if (trim_galore_data.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(trim_galore_data.size()) + " Trim Galore reports");
  save_sample_table(base, trim_galore_data, "reportfold_trim_galore");
  // The map sorts by key, so processed_bp comes before processed_reads whatever the order of these
  // assignments.
  std::map<std::string, Json> headers;
  headers["processed_reads"] = {{"title", "Reads"},
                                {"description", "Number of reads after trimming"},
                                {"shared_key", "read_count"},
                                {"scale", "Greens"}};
  headers["processed_bp"] = {{"title", "Bases"},
                             {"description", "Total bases after trimming"},
                             {"shared_key", "base_count"},
                             {"scale", "Purples"}};
  // The headings are moved and can't be used afterwards; the samples are still needed for the
  // section's table below.
  base.general_stats_addcols(sample_values(trim_galore_data), std::move(headers));
  Section section("Trim Galore Statistics", "trim_galore", "trim_galore-stats", "trim_galore");
  section.description = "Trimmed read statistics from Trim Galore!";
  Json data = Json::object();
  // The records are copied, so the member keeps its samples after the plot has taken over this
  // object. A sample without a reads count simply lacks that key in its row.
  for (const auto& [s_name, record] : trim_galore_data) data[s_name] = record;
  Json config = Json::object();
  config["id"] = "trim_galore-stats-table";
  config["title"] = "Trim Galore!: Statistics";
  // data and config are given away here, so any further setting has to be made above this line.
  section.plot = plot_spec("table", "data", std::move(data), std::move(config));
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_trim_galore() { return std::make_unique<TrimGaloreModule>(); }

}  // namespace orvan::reportfold::modules
