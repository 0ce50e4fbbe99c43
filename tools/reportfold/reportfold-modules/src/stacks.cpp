// The RAD-seq pipeline's logs: the effective-coverage table of each genotyping distribution log,
// one row per sample under "<folder> | <sample>"; the population logs and summary statistics
// files are only counted.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_d.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kStacksLog("stacks");

// The order is that of the table's columns: entry i names field i + 1 of a row, as field 0 holds
// the sample name. Moving an entry without a matching change in the log would put values under the
// wrong key. The run also takes its column headers from this list.
constexpr std::array<const char*, 4> kStacksValues = {"n_loci", "n_used_fw_reads", "mean_cov", "mean_cov_ns"};

// The rows of one distribution log's effective-coverage table, named after the log's folder.
SampleData gstacks_rows(std::string_view text, const std::string& s_name) {
  SampleData rows;
  bool started = false;
  for (std::string_view line : text_lines(text)) {
    if (line.starts_with("sample\tn_loci\tn_used_fw_reads")) {
      started = true;
      continue;
    }
    // Nothing after the end marker is read, so later tables in the same log can't add rows. The
    // marker also ends the loop when the header line was never seen, which leaves the result
    // empty.
    if (line.starts_with("END effective_coverages_per_sample")) break;
    if (!started) continue;
    const auto fields = split_at(line, '\t');
    // A row needs the sample name and four values; further fields are ignored.
    if (fields.size() < 5) continue;
    Json values = Json::object();
    for (std::size_t i = 0; i < kStacksValues.size(); ++i) {
      // Text that is no number is kept as a string, so a stored row has all four keys.
      const auto x = strict_float(fields[i + 1]);
      values[kStacksValues[i]] = x ? finite_or_zero(*x) : Json(std::string(fields[i + 1]));
    }
    // The folder prefix keeps equal sample names from two logs apart. Within one log, a repeated
    // sample name keeps its last row.
    rows[s_name + " | " + std::string(fields[0])] = std::move(values);
  }
  return rows;
}

}  // namespace

StacksModule::StacksModule()
    : GroupDModule(BaseReportfoldModule("stacks", "Stacks", "stacks", "https://catchenlab.life.illinois.edu/stacks/",
                                        "Analyzes restriction enzyme-based data (e.g. RAD-seq).", std::nullopt,
                                        "10.1111/mec.12354")) {}

std::optional<std::string> StacksModule::run() {
  std::size_t files = 0;
  for (const Json& f : base.find_log_files("stacks/gstacks")) {
    ++files;
    // The returned rows are a temporary that lives until the loop ends, so their values can be
    // moved out.
    for (auto& [name, values] : gstacks_rows(text_entry(f, "f"), base.clean_s_name(text_entry(f, "root"), f))) {
      samples[name] = std::move(values);
    }
  }
  // These files add no samples, so a run that finds only them still ends at the empty check below.
  files += base.find_log_files("stacks/populations").size();
  files += base.find_log_files("stacks/sumstats").size();
  if (files == 0) return "ModuleNoSamplesFound";
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kStacksLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " Stacks reports");
  save_sample_table(base, samples, "reportfold_stacks");
  const SampleValues values = sample_values(samples);
  std::map<std::string, Json> headers;
  for (const char* key : kStacksValues) headers[key] = Json::object();
  base.general_stats_addcols(values, std::move(headers));
  base.add_table_section("Stacks Statistics", "stacks-stats", "Parsed statistics from Stacks.", values);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_stacks() { return std::make_unique<StacksModule>(); }

}  // namespace orvan::reportfold::modules
