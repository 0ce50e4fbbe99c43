// The structural-variant benchmark's statistics: every "label: number" line, per sample named
// after the file's folder, precision, recall, F1 and genotype concordance as columns.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"
#include "reportfold/modules/group_k2.hpp"

namespace orvan::reportfold::modules {

TruvariModule::TruvariModule()
    : GroupK2Module(BaseReportfoldModule("truvari", "Truvari", "truvari", "https://github.com/ACEnglish/truvari",
                                         "is a toolkit for benchmarking, merging, and annotating structural variants",
                                         std::nullopt, "https://doi.org/10.1101/2022.02.21.481353")) {}

std::optional<std::string> TruvariModule::run() {
  // Label and value are trimmed of every white space, the no-break and wide spaces included.
  read_folder_records(
      base, "truvari", samples,
      [](std::string_view line, Json& record, const std::string&) {
        const auto parts = split_at(line, ':');
        if (parts.size() != 2) return;
        if (const auto value = strict_float(trim_unicode(parts[1])))
          record[underscored(unicode_lower(trim_unicode(parts[0])))] = finite_or_zero(*value);
      },
      untold_records());
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  // The tool writes shares (0 to 1): the columns show them as per cent, the data keeps them.
  std::map<std::string, Json> headers;
  headers["precision"] = {{"title", "Precision"},
                          {"description", "Precision of the SV calls. Definition: TP-comp / (TP-comp + FP)"},
                          {"suffix", "%"},
                          {"max", 100},
                          {"min", 0},
                          {"scale", "PRGn"}};
  headers["recall"] = {
      {"title", "Recall"}, {"description", "Recall of the SV calls. Definition: TP-base / (TP-base + FN)"},
      {"suffix", "%"},     {"max", 100},
      {"min", 0},          {"scale", "BrBG"}};
  headers["f1"] = {
      {"title", "F1"},
      {"description", "F1 score of the SV calls. Definition: 2 * ((Recall * Precision) / (Recall + Precision))"},
      {"suffix", "%"},
      {"max", 100},
      {"min", 0},
      {"scale", "RdYlGn"}};
  headers["gt_concordance"] = {
      {"title", "GT concordance"},
      {"description", "Genotype concordance. Definition: TP-comp with GT / (TP-comp with GT + TP-comp w/o GT)"},
      {"scale", "GnBu"},
      {"suffix", "%"},
      {"max", 100},
      {"min", 0},
      {"hidden", true}};
  for (auto& [key, header] : headers) header["modify"] = 100;
  add_sample_table(base, samples, "Truvari", "reportfold_truvari", std::move(headers), "Truvari Statistics",
                   "truvari-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_truvari() { return std::make_unique<TruvariModule>(); }

}  // namespace orvan::reportfold::modules
