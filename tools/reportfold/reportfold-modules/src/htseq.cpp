// The read counter's per-feature count files: the reads counted on features and the special
// counters of reads assigned to none, per file, with the assigned share.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reduces tab-separated count files to one record per sample with the assigned reads, the total
// and the assigned share. htseq_record does the arithmetic and signals an unusable file with an
// empty object, which HtseqModule::run skips before it registers a source or a sample. The
// collected samples are filtered once, and the same map then feeds the saved table and the general
// statistics columns.
const ModuleLog kHtseqLog("htseq");

constexpr std::array<std::string_view, 5> kHtseqSpecial = {"__no_feature", "__ambiguous", "__too_low_aQual",
                                                           "__not_aligned", "__alignment_not_unique"};

// The file's record, or an empty object when it has no special counter line.
Json htseq_record(std::string_view text) {
  Json special = Json::object();
  std::int64_t assigned = 0;
  for (std::string_view line : text_lines(text)) {
    const auto columns = split_at(line, '\t');
    // The name is the first column and the count the last, so a row such as "gene1", "label", "12"
    // counts 12 and further columns in between do no harm.
    if (columns.size() < 2) continue;
    const auto count = strict_int(trim_unicode(columns.back()));
    // A line without an integer count, such as a header, is passed over and the rest of the file
    // still counts.
    if (!count) continue;
    bool is_special = false;
    for (std::string_view name : kHtseqSpecial) {
      if (columns.front() != name) continue;
      // Cutting two characters drops the leading underscores, so "__no_feature" is stored as
      // "no_feature". A repeated special counter replaces the earlier value, whereas feature
      // counts add up.
      special[std::string(name.substr(2))] = *count;
      is_special = true;
    }
    if (!is_special) assigned = add_count(assigned, *count);
  }
  // This has to be tested before the derived keys go in, since they would make every record
  // non-empty.
  if (special.empty()) return special;
  std::int64_t total = assigned;
  // The sum runs while special holds nothing but the special counters; with "assigned" already
  // inside, those reads would count twice. With 80 assigned, 15 no_feature and 5 ambiguous the
  // total is 100 and the share 80.0.
  for (const auto& [name, count] : special.items()) total = add_count(total, count.get<std::int64_t>());
  Json record = std::move(special);
  record["assigned"] = assigned;
  record["total_count"] = total;
  // A file of zero counts gets 0.0 instead of a division by zero.
  record["percent_assigned"] = total == 0 ? 0.0 : static_cast<double>(assigned) / static_cast<double>(total) * 100.0;
  return record;
}

}  // namespace

HtseqModule::HtseqModule()
    : GroupCModule(BaseReportfoldModule("htseq", "HTSeq Count", "htseq", "https://htseq.readthedocs.io/",
                                        "Part of the HTSeq package: counts reads covering specified genomic features",
                                        std::nullopt, "10.1093/bioinformatics/btu638")) {}

std::optional<std::string> HtseqModule::run() {
  for (const Json& f : base.find_log_files("htseq")) {
    Json record = htseq_record(text_entry(f, "f"));
    if (record.empty()) continue;
    const std::string s_name = found_or_cleaned_name(base, f);
    base.add_data_source(f);
    // A later file that resolves to the same name replaces the earlier record.
    samples[s_name] = std::move(record);
  }
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kHtseqLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " htseq reports");
  base.add_software_version("");
  save_sample_table(base, samples, "reportfold_htseq");
  // The column keys are the ones htseq_record writes, so a rename there has to be repeated here.
  base.general_stats_addcols(sample_values(samples), {{"percent_assigned", Json{{"title", "% Assigned"},
                                                                                {"description", "% Assigned reads"},
                                                                                {"max", 100},
                                                                                {"min", 0},
                                                                                {"suffix", "%"},
                                                                                {"scale", "RdYlGn"}}},
                                                      {"assigned", Json{{"title", "M Assigned"},
                                                                        {"description", "Assigned Reads (millions)"},
                                                                        {"min", 0},
                                                                        {"scale", "PuBu"},
                                                                        {"shared_key", "read_count"}}}});
  types::Section section("Count Assignments", "htseq_assignment_plot", "htseq_assignment_plot", "htseq");
  section.description = "Breakdown of HTSeq count assignments per sample.";
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_htseq() { return std::make_unique<HtseqModule>(); }

}  // namespace orvan::reportfold::modules
