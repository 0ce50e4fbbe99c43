// The bacterial genome annotator's text summaries: eighteen feature counts and the version, per
// sample named after the summary's folder.

#include <algorithm>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k2.hpp"

namespace orvan::reportfold::modules {

BaktaModule::BaktaModule()
    : GroupK2Module(BaseReportfoldModule("bakta", "Bakta", "bakta", "https://github.com/oschwengers/bakta",
                                         "Rapid & standardized annotation of bacterial genomes, MAGs & plasmids",
                                         std::nullopt, "10.1099/mgen.0.000685")) {}

std::optional<std::string> BaktaModule::run() {
  // Labels are compared exactly, including case and inner spaces, so each has to be spelled as in
  // the summary.
  static constexpr std::string_view kCounted[] = {
      "Length",          "Count",         "N50",           "tRNAs", "tmRNAs",      "rRNAs",
      "ncRNAs",          "ncRNA regions", "CRISPR arrays", "CDSs",  "pseudogenes", "hypotheticals",
      "signal peptides", "sORFs",         "gaps",          "oriCs", "oriVs",       "oriTs"};
  FolderRecords how;
  how.keep_empty = true;  // a summary without a counted line still names its genome
  how.announce = false;
  // The callback gets one line with the record and name of its sample, and adds at most one value
  // to that record.
  read_folder_records(
      base, "bakta", samples,
      [this](std::string_view line, Json& record, const std::string& s_name) {
        line = trim_unicode(line);
        // Splits at the first colon followed by a space. Because the line is trimmed first, a
        // label with nothing after its colon has no such space left and is skipped, as are
        // headings like "Annotation:".
        const std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos) return;
        const std::string_view key = trim_unicode(line.substr(0, colon));
        const std::string_view value = trim_unicode(line.substr(colon + 2));
        if (std::find(std::begin(kCounted), std::end(kCounted), key) != std::end(kCounted)) {
          // A value that is not an integer leaves its key out of the record instead of storing a
          // zero.
          if (const auto count = strict_int(value)) {
            std::string stored(key);
            // "CRISPR arrays" is stored as "CRISPR_arrays"; code that reads the record has to use
            // the underscored form.
            std::replace(stored.begin(), stored.end(), ' ', '_');
            record[stored] = *count;
          }
        } else if (key == "Software") {
          // Strips leading v's, so "v1.8.2" becomes "1.8.2". When nothing else remains,
          // find_first_not_of gives npos, and substr would throw on it; the min with the size
          // yields an empty text instead.
          base.add_software_version(std::string(value.substr(std::min(value.find_first_not_of('v'), value.size()))),
                                    s_name);
        }
      },
      how);
  // Filtering comes before the count, the saved table and the columns, so all three leave out
  // ignored samples.
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(samples.size()) + " bakta logs");
  save_sample_table(base, samples, "bakta");
  std::map<std::string, Json> headers;
  // Header keys are the stored names, not the titles. Three of the stored counts get a column
  // here, while the table saved above takes the whole records.
  headers["Count"] = {{"title", "# contigs"},
                      {"description", "Number of contigs"},
                      {"min", 0},
                      {"scale", "Blues"},
                      {"format", "{:,d}"}};
  headers["Length"] = {{"title", "# bases"},
                       {"description", "Total number of bases in the contigs"},
                       {"min", 0},
                       {"scale", "YlGn"},
                       {"format", "{:,d}"}};
  headers["CDSs"] = {{"title", "# CDS"},  {"description", "Number of found CDS"},
                     {"min", 0},          {"scale", "YlGnBu"},
                     {"format", "{:,d}"}, {"shared_key", "gene_count"}};
  base.general_stats_addcols(sample_values(samples), std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_bakta() { return std::make_unique<BaktaModule>(); }

}  // namespace orvan::reportfold::modules
