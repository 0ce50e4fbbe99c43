// The cDNA read classifier's statistics files: every (category, name, value) row a metric of the
// folder that holds the file, and the share of full-length reads among the classified ones.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_h.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kPychopperLog("pychopper");

}  // namespace

PychopperModule::PychopperModule()
    : GroupHModule(BaseReportfoldModule(
          "pychopper", "Pychopper", "pychopper", "https://github.com/epi2me-labs/pychopper",
          "Identifies, orients, trims and rescues full length Nanopore cDNA reads. Can also rescue fused reads.")) {}

std::optional<std::string> PychopperModule::run() {
  // The first line of each file is its header, whatever it holds.
  bool header = true;
  FolderRecords how;
  how.clean_names = false;
  how.finish = [&](Json&) { header = true; };
  read_folder_records(
      base, "pychopper", samples,
      [&](std::string_view line, Json& record, const std::string&) {
        if (std::exchange(header, false)) return;
        const auto fields = split_white_space(line);
        if (fields.size() < 3) return;
        const auto value = strict_float(fields[2]);
        if (!value) return;
        record[std::string(fields[0]) + "_" + std::string(fields[1])] = finite_or_zero(*value);
      },
      how);
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kPychopperLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " Pychopper reports");
  save_sample_table(base, samples, "reportfold_pychopper");
  SampleValues full_length;
  for (const auto& [s_name, record] : samples) {
    const double p = number_or_zero(record, "Classification_Primers_found");
    const double total =
        number_or_zero(record, "Classification_Rescue") + p + number_or_zero(record, "Classification_Unusable");
    full_length[s_name]["ftp"] = finite_or_zero(total > 0 ? p / total * 100.0 : 0.0);
  }
  base.general_stats_addcols(
      full_length,
      {{"ftp", Json({{"title", "Full-Length cDNA"},
                     {"description", "Percentage of full length cDNA reads with correct primers at both ends"},
                     {"suffix", "%"},
                     {"max", 100},
                     {"min", 0}})}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_pychopper() { return std::make_unique<PychopperModule>(); }

}  // namespace orvan::reportfold::modules
