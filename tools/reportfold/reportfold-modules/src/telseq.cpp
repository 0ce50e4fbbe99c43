// The telomere-length estimator's results: the last readable value of a line naming the length
// or the mean, per sample named after the file's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

// The text after the first `sep` up to the second (or the end).
std::string_view telseq_field(std::string_view line, char sep) {
  std::string_view rest = line.substr(line.find(sep) + 1);
  return rest.substr(0, rest.find(sep));
}

}  // namespace

TelseqModule::TelseqModule()
    : GroupCModule(BaseReportfoldModule("telseq", "TelSeq", "telseq", std::nullopt,
                                        "Estimates telomere length from whole genome sequence data")) {}

std::optional<std::string> TelseqModule::run() {
  read_folder_records(
      base, "telseq", samples,
      [](std::string_view line, Json& record, const std::string&) {
        if (line.find("telomere_length") == std::string_view::npos && line.find("mean") == std::string_view::npos)
          return;
        std::string_view field;
        if (line.find(':') != std::string_view::npos) {
          field = telseq_field(line, ':');
        } else if (line.find('\t') != std::string_view::npos) {
          field = telseq_field(line, '\t');
        } else {
          return;
        }
        if (const auto value = strict_float(trim_unicode(field))) record["telomere_length"] = finite_or_zero(*value);
      },
      untold_records());
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  add_sample_table(base, samples, "TelSeq", "reportfold_telseq", {{"telomere_length", Json::object()}},
                   "TelSeq Statistics", "telseq-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_telseq() { return std::make_unique<TelseqModule>(); }

}  // namespace orvan::reportfold::modules
