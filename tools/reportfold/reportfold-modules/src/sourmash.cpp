// The sketching tool's summaries: the hash count and the sketch size, one sample per folder.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {

// Collects two integers per sample from line-based summaries and shows them in one table. In run,
// read_folder_records is given a callback that sees a single line and the record to fill, and the
// results gather in samples. Only after that are ignored samples dropped and the table built.
SourmashModule::SourmashModule()
    : GroupIModule(BaseReportfoldModule("sourmash", "Sourmash", "sourmash", "https://sourmash.readthedocs.io/",
                                        "quickly searches, compares, and analyzes genomic and metagenomic data sets.",
                                        std::nullopt, "10.21105/joss.00027")) {}

std::optional<std::string> SourmashModule::run() {
  read_folder_records(
      base, "sourmash", samples,
      [](std::string_view raw, Json& record, const std::string&) {
        // Surrounding white space is cut first, so that an indented "total hashes: 500" can still
        // be matched by its prefix.
        const std::string_view line = trim_unicode(raw);
        // The second prefix is tried only if the first call reports no success, so a line fills
        // one of the two fields at most.
        if (!take_prefixed_int(line, "total hashes:", "total_hashes", record))
          take_prefixed_int(line, "sketch size:", "sketch_size", record);
      },
      untold_records());
  samples = base.ignore_samples(std::move(samples));
  // Tested after the filtering, so a run with only ignored samples ends here and adds no table.
  if (samples.empty()) return "ModuleNoSamplesFound";
  // Classification shares are not in these summaries: the two columns are defined but show none.
  std::map<std::string, Json> headers;
  headers["% Unclassified"] = {{"title", "% Unclassified"},
                               {"description", "Percentage of sample that was unclassified"},
                               {"suffix", "%"},
                               {"max", 100},
                               {"scale", "OrRd"}};
  headers["% Top 5"] = {{"title", "% Top 5 Genomes"},
                        {"description", "Percentage of sample that was classified as one of the top 5 genomes"},
                        {"suffix", "%"},
                        {"max", 100},
                        {"scale", "PuBu"}};
  add_sample_table(base, samples, "Sourmash", "reportfold_sourmash", std::move(headers), "Sourmash Statistics",
                   "sourmash-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_sourmash() { return std::make_unique<SourmashModule>(); }

}  // namespace orvan::reportfold::modules
