// The read cleaner's summary statistics: a header line and a value line, every column kept, per
// sample named by the summary's folder as found (not cleaned).

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k2.hpp"

namespace orvan::reportfold::modules {

SeqycleanModule::SeqycleanModule()
    : GroupK2Module(BaseReportfoldModule("seqyclean", "SeqyClean", "seqyclean", "https://github.com/ibest/seqyclean",
                                         "Filters adapters, vectors, and contaminants while quality trimming.",
                                         std::nullopt, "10.1145/3107411.3107446")) {}

std::optional<std::string> SeqycleanModule::run() {
  const ModuleLog log(base.key);
  // Per file: the header line, then the value line; later lines are not read.
  std::vector<std::string> headers;
  std::size_t line_no = 0;
  FolderRecords how;
  how.log = &log;
  how.clean_names = false;
  how.finish = [&](Json&) { headers.clear(), line_no = 0; };
  read_folder_records(
      base, "seqyclean", samples,
      [&](std::string_view line, Json& record, const std::string& s_name) {
        if (line_no++ == 0) {
          for (std::string_view h : split_at(line, '\t')) headers.emplace_back(h);
          return;
        }
        if (line_no != 2) return;
        const auto cells = split_at(line, '\t');
        for (std::size_t i = 0; i < headers.size() && i < cells.size(); ++i) {
          const std::string_view cell = trim_unicode(cells[i]);
          if (headers[i] == "Version") base.add_software_version(std::string(cell), s_name);
          const auto number = strict_float(cell);
          record[headers[i]] = number ? finite_or_zero(*number) : Json(std::string(cell));
        }
      },
      how);
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  const Json kept = {{"title", "% Kept"}, {"description", "The percentage of reads remaining after cleaning"},
                     {"scale", "YlGn"},   {"suffix", "%"},
                     {"max", 100},        {"min", 0}};
  // A summary names the kept share in one of two ways: both are columns of the same title.
  add_sample_table(base, samples, "SeqyClean", "reportfold_seqyclean", {{"Perc_Kept", kept}, {"PercentageKept", kept}},
                   "Seqyclean Statistics", "seqyclean-stats", "Seqyclean");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_seqyclean() { return std::make_unique<SeqycleanModule>(); }

}  // namespace orvan::reportfold::modules
