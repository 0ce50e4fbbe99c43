// The emoji quality tool's statistics: one "file, statistic, value" line each, gathered per sample
// as texts.

#include "reportfold/modules/group_a.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {

namespace {
// Gathers emoji statistics line by line into one object per sample, keyed by the statistic's name.
// Since the sample is named in the line and not by the file, one file can fill several samples and
// several files can add to one. The result is filtered, saved as raw data, and shown both in
// General Statistics and in a table of its own.
const ModuleLog kFastqeLog("fastqe");
}  // namespace

FastqeModule::FastqeModule()
    : GroupAModule(BaseReportfoldModule("fastqe", "FastQE", "fastqe", "https://fastqe.com/",
                                        "Uses emoji to represent FASTQ sequence quality scores.")) {}

std::optional<std::string> FastqeModule::run() {
  for (const Json& f : base.find_log_files("fastqe")) {
    const std::string text = text_entry(f, "f");
    for (std::string_view raw_line : text_lines(text)) {
      const std::string_view line = trim(raw_line);
      if (line.empty() || line.starts_with("Filename") || line.starts_with("Sample Name")) continue;
      const auto fields = split_at(line, '\t');
      if (fields.size() < 3) continue;
      const std::string_view file = trim(fields[0]), stat = trim(fields[1]), value = trim(fields[2]);
      // A line counts only with three tab-separated fields that are not blank; further fields are
      // ignored.
      if (file.empty() || stat.empty() || value.empty()) continue;
      const std::string s_name = base.clean_s_name(std::string(file), f);
      base.note_merge(fastqe_data, s_name, Json{{std::string(stat), nullptr}}, f);
      // An existing sample keeps its object, so lines "a.fq, mean" and "a.fq, max" give one sample
      // with two statistics. The source is noted only on creation, thus for the first file that
      // names the sample.
      auto [it, created] = fastqe_data.try_emplace(s_name, Json::object());
      if (created) base.add_data_source(f);
      // This has to be asked before the assignment below, after which the key would always be
      // there.
      if (it->second.contains(stat) && kFastqeLog.on(LogLevel::Debug))
        kFastqeLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      it->second[std::string(stat)] = std::string(value);
    }
  }
  fastqe_data = base.ignore_samples(std::move(fastqe_data));
  if (fastqe_data.empty()) return "ModuleNoSamplesFound";
  kFastqeLog(LogLevel::Info, "Found " + std::to_string(fastqe_data.size()) + " fastqe reports");
  report::save_raw_data(base.key, "main", "fastqe", report::ModuleRawData::from(fastqe_data));
  const SampleValues values = sample_values(fastqe_data);
  base.general_stats_addcols(values);
  base.add_table_section("Fastqe Statistics", "fastqe-stats", "Parsed statistics from Fastqe.", values);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_fastqe() { return std::make_unique<FastqeModule>(); }

}  // namespace orvan::reportfold::modules
