// The haploid variant caller's per-sample summaries: the variant counts by type and the total as
// stated, and the caller's version, per sample named after the file's folder.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kSnippyLog("snippy");

constexpr std::array<const char*, 5> kSnippyCounts = {"Variant-COMPLEX", "Variant-DEL", "Variant-INS", "Variant-SNP",
                                                      "VariantTotal"};

}  // namespace

SnippyModule::SnippyModule()
    : GroupCModule(BaseReportfoldModule("snippy", "Snippy", "snippy", std::nullopt,
                                        "Rapid haploid variant calling and core genome alignment.")) {}

std::optional<std::string> SnippyModule::run() {
  base.names_take_folder_prefix = false;  // its samples are named by their folders as they stand
  for (const Json& f : base.find_log_files("snippy/snippy")) {
    const std::string text = text_entry(f, "f");
    const std::string s_name = text_entry(f, "root");
    Json record = Json::object();
    for (std::string_view line : text_lines(text)) {
      const auto fields = split_at(line, '\t');
      if (fields.size() < 2) continue;
      if (fields[0] == "Software") {
        // The second word at single blanks ("snippy 4.6.0"), empty when there is no blank.
        const auto words = split_at(fields[1], ' ');
        base.add_software_version(words.size() > 1 ? std::string(words[1]) : std::string(), s_name);
        continue;
      }
      for (const char* key : kSnippyCounts)
        if (fields[0] == key)
          if (const auto n = strict_int(fields[1])) record[key] = *n;
    }
    for (const char* key : kSnippyCounts)
      if (!record.contains(key)) record[key] = 0;
    if (samples.count(s_name) && kSnippyLog.on(LogLevel::Debug))
      kSnippyLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    // A repeated sample is told by the debug line alone; the later file stands.
    samples[s_name] = std::move(record);
    base.add_data_source(f);
  }
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kSnippyLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " Snippy reports");
  save_sample_table(base, samples, "reportfold_snippy");
  base.general_stats_addcols(sample_values(samples), {{"VariantTotal", Json{{"title", "# Variants"},
                                                                            {"description", "Total variants detected."},
                                                                            {"scale", "BuPu"},
                                                                            {"format", "{:.0f}"},
                                                                            {"shared_key", "variant_count"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_snippy() { return std::make_unique<SnippyModule>(); }

}  // namespace orvan::reportfold::modules
