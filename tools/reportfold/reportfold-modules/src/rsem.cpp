// The expression estimator's read-count files: the unalignable, alignable, filtered and total
// reads, the unique, multi and uncertain reads, and the histogram of alignments per read.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kRsemLog("rsem");

constexpr const char* kRsemHelp =
    "In an ideal world, every sequence reads would align uniquely to a single location in the\n"
    "                reference. However, due to factors such as repeititve sequences, short reads and sequencing "
    "errors,\n"
    "                reads can be align to the reference 0, 1 or more times. This plot shows the frequency of each "
    "factor\n"
    "                of multimapping. Good samples should have the majority of reads aligning once.";

}  // namespace

RsemModule::RsemModule()
    : GroupCModule(BaseReportfoldModule("rsem", "RSEM", "rsem", "https://deweylab.github.io/RSEM/",
                                        "Estimates gene and isoform expression levels from RNA-Seq data.", std::nullopt,
                                        "10.1186/1471-2105-12-323")) {}

// Lines are told apart by their number of words, not by their position. For "10 90 5 105", "60 30
// 10", "0 10", "1 60" the first gives the four totals and 90 / 105 = 85.7% alignable, the second
// the unique, multi and uncertain reads, and the two-word lines the histogram {0: 10, 1: 60}.
void RsemModule::parse_file(const Json& f) {
  const std::string s_name = found_or_cleaned_name(base, f);
  Json record = Json::object(), histogram = Json::object();
  bool in_histogram = false;
  // Held in a named variable because the line views refer to it during the whole loop.
  const std::string text = text_entry(f, "f");
  for (std::string_view line : text_lines(text)) {
    const auto tokens = unicode_words(line);
    // The first line with fewer than two words, a blank one included, ends the reading; what was
    // gathered before it is kept.
    if (tokens.size() < 2) break;
    std::vector<std::optional<std::int64_t>> n;
    for (std::size_t i = 0; i < std::min<std::size_t>(tokens.size(), 4); ++i) n.push_back(strict_int(tokens[i]));
    if (tokens.size() >= 4) {
      // All four numbers or none: a line with one unreadable word leaves the record as it was.
      if (!n[0] || !n[1] || !n[2] || !n[3]) continue;
      record["Unalignable"] = *n[0];
      record["Alignable"] = *n[1];
      record["Filtered"] = *n[2];
      record["Total"] = *n[3];
      // A total of zero gives 0.0, as the division would otherwise yield NaN or infinity.
      record["alignable_percent"] = *n[3] == 0 ? 0.0 : static_cast<double>(*n[1]) / static_cast<double>(*n[3]) * 100.0;
    } else if (tokens.size() == 3) {
      if (!n[0] || !n[1] || !n[2]) continue;
      record["Unique"] = *n[0];
      record["Multi"] = *n[1];
      record["Uncertain"] = *n[2];
    } else {
      // The histogram opens at the row whose first word is exactly "0". A two-word line before it,
      // such as "95 3", is skipped, so it cannot pass for a row of 95 alignments.
      if (!in_histogram && tokens[0] != "0") continue;
      in_histogram = true;
      // Rows with a word that is not an integer, such as "Inf 0", are passed over without ending
      // the histogram.
      if (n[0] && n[1]) histogram[std::to_string(*n[0])] = *n[1];
    }
  }
  // A file with histogram rows alone still feeds the multimapping table, but makes no entry in
  // sample_counts.
  if (record.empty()) {
    if (histogram.empty()) return;
    base.note_record(multimapping, s_name, f);
    multimapping[s_name] = std::move(histogram);
    return;
  }
  const std::int64_t unique = int_or_zero(record, "Unique"), multi = int_or_zero(record, "Multi");
  // Consistency check, 60 + 30 = 90 in the example above; the uncertain reads take no part. On a
  // mismatch the whole file is dropped, its histogram too, because nothing has been stored yet.
  if (add_count(unique, multi) != int_or_zero(record, "Alignable")) {
    kRsemLog(LogLevel::Warn, "Unique + Multimapping read counts != alignable reads! '" + text_entry(f, "fn") + "'");
    return;
  }
  if (sample_counts.count(s_name) && kRsemLog.on(LogLevel::Debug))
    kRsemLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.add_data_source(f);
  base.note_record(sample_counts, s_name, f);
  sample_counts[s_name] = std::move(record);
  // Without histogram rows, an entry that an earlier file stored for this sample stays in place,
  // although its counts have just been replaced.
  if (!histogram.empty()) multimapping[s_name] = std::move(histogram);
}

std::optional<std::string> RsemModule::run() {
  for (const Json& f : base.find_log_files("rsem")) parse_file(f);
  sample_counts = base.ignore_samples(std::move(sample_counts));
  // Only sample_counts decides whether the module has results; histograms alone do not make a
  // report.
  if (sample_counts.empty()) return "ModuleNoSamplesFound";
  kRsemLog(LogLevel::Info, "Found " + std::to_string(sample_counts.size()) + " rsem reports");
  base.add_software_version("");
  save_sample_table(base, sample_counts, "reportfold_rsem");
  base.general_stats_addcols(sample_values(sample_counts),
                             {{"alignable_percent", Json{{"title", "Alignable"},
                                                         {"description", "% Alignable reads"},
                                                         {"max", 100},
                                                         {"min", 0},
                                                         {"suffix", "%"},
                                                         {"scale", "YlGn"}}}});
  Section mapped("Mapped Reads", "rsem_mapped_reads", "rsem_assignment_plot", "rsem");
  mapped.description = "A breakdown of how all reads were aligned for each sample.";
  base.add_section(std::move(mapped));
  if (!multimapping.empty()) {
    Section rates("Multimapping rates", "rsem_multimapping", "rsem_multimapping_rates", "rsem");
    rates.description = "A frequency histogram showing how many reads were aligned to n reference regions.";
    rates.helptext = kRsemHelp;
    base.add_section(std::move(rates));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_rsem() { return std::make_unique<RsemModule>(); }

}  // namespace orvan::reportfold::modules
