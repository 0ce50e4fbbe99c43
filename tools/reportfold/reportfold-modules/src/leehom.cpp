// The ancient-DNA read merger's summaries: the seven counts of its labels, one sample per folder.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {

// Collects the read counts of leeHom logs into a sample table and puts the two merge counts in the
// general statistics. The constructor hands the module's fixed texts to the base, and run does the
// work: a callback fills the records line by line, ignored samples are dropped, and what is left
// is saved and shown. The samples member carries the records through these steps, so reading,
// filtering and saving must keep this order.
LeehomModule::LeehomModule()
    : GroupIModule(BaseReportfoldModule(
          "leehom", "leeHom", "leehom", "https://github.com/grenaud/leeHom", "Bayesian reconstruction of ancient DNA",
          "leeHom is a Bayesian maximum a posteriori algorithm for stripping\n"
          "           sequencing adapters and merging overlapping portions of reads.\n"
          "           The algorithm is mostly aimed at ancient DNA and Illumina data but\n"
          "           can be used for any dataset.",
          "10.1093/nar/gku699")) {}

std::optional<std::string> LeehomModule::run() {
  // Each entry pairs a record key with a pattern whose first group is the count, so the line "Kept
  // PE/SR 512" sets kept to 512.
  static constexpr std::array<std::pair<const char*, const char*>, 7> kLabels{{
      {"total", R"(Total reads[\s\:]+(\d+))"},
      {"merged_trimming", R"(Merged \(trimming\)\s+(\d+))"},
      {"merged_overlap", R"(Merged \(overlap\)\s+(\d+))"},
      {"kept", R"(Kept PE/SR\s+(\d+))"},
      {"trimmed", R"(Trimmed SR\s+(\d+))"},
      {"adapter_dimers_chimeras", R"(Adapter dimers/chimeras\s+(\d+))"},
      {"failed_key", R"(Failed Key\s+(\d+))"},
  }};
  const ModuleLog log(base.key);
  FolderRecords how;
  how.log = &log;
  read_folder_records(
      base, "leehom", samples,
      [](std::string_view line, Json& record, const std::string&) {
        // A line is tried against all seven patterns, and a later match for the same key replaces
        // the earlier value. Digits that strict_int does not accept leave the key out instead of
        // storing 0.
        for (const auto& [key, pattern] : kLabels)
          if (const auto g = fixed_regex(pattern).captures(line))
            if (const auto value = strict_int((*g)[1])) record[key] = *value;
      },
      how);
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  log(LogLevel::Info, "Found " + std::to_string(samples.size()) + " leehom reports");
  save_sample_table(base, samples, "reportfold_leehom");
  auto merged = [](const char* title, const char* description) {
    return Json{
        {"title", title}, {"description", description}, {"min", 0}, {"scale", "PuRd"}, {"shared_key", "read_count"}};
  };
  base.general_stats_addcols(
      sample_values(samples),
      {{"merged_trimming", merged("Merged (Trimming)", "Merged clusters from trimming")},
       {"merged_overlap", merged("Merged (Overlap)", "Merged clusters from overlapping reads")}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_leehom() { return std::make_unique<LeehomModule>(); }

}  // namespace orvan::reportfold::modules
