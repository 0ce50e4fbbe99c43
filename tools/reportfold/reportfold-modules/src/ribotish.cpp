// The ribosome-profiling ORF finder's reports: total and unique read counts and the read length,
// per sample named after the report's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"
#include "reportfold/modules/group_k2.hpp"

namespace orvan::reportfold::modules {

RibotishModule::RibotishModule()
    : GroupK2Module(BaseReportfoldModule("ribotish", "Ribotish", "ribotish", "https://github.com/zhpn1024/ribotish",
                                         "Ribo-seq analysis tool for translation efficiency and ORF detection.")) {}

// The callback turns the whole text of a report into one record. Filtering follows, and only then
// the test for emptiness, so a run whose samples are all ignored also returns
// "ModuleNoSamplesFound".
std::optional<std::string> RibotishModule::run() {
  read_folder_texts(base, "ribotish", samples, [](std::string_view text) {
    Json record = Json::object();
    // Group 1 is the statistic's name in any letter case and group 2 its digits, so "Total reads:
    // 1200" yields that name and 1200. Whitespace is required after the colon.
    const auto pattern = core::Regex::compile(R"((?i)(Total reads|Unique reads|Read length):\s+(\d+))");
    matched_counts(text, *pattern, statistic_key, record);
    return record;
  });
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  // These columns show only what statistic_key produces from the three names in the pattern, so
  // the two must be changed together.
  add_sample_table(base, samples, "Ribotish", "reportfold_ribotish",
                   {{"read_length", Json::object()}, {"total_reads", Json::object()}, {"unique_reads", Json::object()}},
                   "Ribo-Tish Statistics", "ribotish-stats", "Ribo-Tish");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_ribotish() { return std::make_unique<RibotishModule>(); }

}  // namespace orvan::reportfold::modules
