// The BAM statistics summary: up to 21 counts and percentages, each found by its label anywhere in
// the text, per sample named after the report's folder.

#include <array>
#include <utility>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"

namespace orvan::reportfold::modules {
namespace {

// Pairs a stored key with a pattern whose single group captures its value. The percentage patterns
// repeat the count's label and step over the count: "Mapped reads: 190 (95.0%)" gives 190 for
// mapped_reads and 95.0 for mapped_reads_pct. The array size is fixed, so removing an entry
// without lowering it would leave null pointers at the end for parse_stats to compile.
constexpr std::array<std::pair<const char*, const char*>, 21> kBamtoolsMetrics = {{
    {"total_reads", R"(Total reads:\s*(\d+))"},
    {"mapped_reads", R"(Mapped reads:\s*(\d+))"},
    {"mapped_reads_pct", R"(Mapped reads:\s*\d+\s+\(([\d\.]+)%\))"},
    {"forward_strand", R"(Forward strand:\s*(\d+))"},
    {"forward_strand_pct", R"(Forward strand:\s*\d+\s+\(([\d\.]+)%\))"},
    {"reverse_strand", R"(Reverse strand:\s*(\d+))"},
    {"reverse_strand_pct", R"(Reverse strand:\s*\d+\s+\(([\d\.]+)%\))"},
    {"failed_qc", R"(Failed QC:\s*(\d+))"},
    {"failed_qc_pct", R"(Failed QC:\s*\d+\s+\(([\d\.]+)%\))"},
    {"duplicates", R"(Duplicates:\s*(\d+))"},
    {"duplicates_pct", R"(Duplicates:\s*\d+\s+\(([\d\.]+)%\))"},
    {"paired_end", R"(Paired-end reads:\s*(\d+))"},
    {"paired_end_pct", R"(Paired-end reads:\s*\d+\s+\(([\d\.]+)%\))"},
    // The tool writes "'Proper-pairs':    2\t(100%)", a colon after the quoted label.
    {"proper_pairs", R"('Proper-pairs':?\s*(\d+))"},
    {"proper_pairs_pct", R"('Proper-pairs':?\s*\d+\s+\(([\d\.]+)%\))"},
    {"both_mapped", R"(Both pairs mapped:\s*(\d+))"},
    {"both_mapped_pct", R"(Both pairs mapped:\s*\d+\s+\(([\d\.]+)%\))"},
    {"read_1", R"(Read 1:\s*(\d+))"},
    {"read_2", R"(Read 2:\s*(\d+))"},
    {"singletons", R"(Singletons:\s*(\d+))"},
    {"singletons_pct", R"(Singletons:\s*\d+\s+\(([\d\.]+)%\))"},
}};

}  // namespace

BamtoolsModule::BamtoolsModule()
    : GroupJModule(BaseReportfoldModule("bamtools", "Bamtools", "bamtools", "https://github.com/pezmaster31/bamtools",
                                        "Provides both a programmer's API and an end-user's toolkit for handling BAM "
                                        "files.",
                                        std::nullopt, "10.1093/bioinformatics/btr174")) {}

// Searches the whole text once per metric, so the order of the lines in the report does not
// matter. A text without these labels gives an empty object.
Json BamtoolsModule::parse_stats(std::string_view text) {
  Json metrics = Json::object();
  for (const auto& [key, pattern] : kBamtoolsMetrics) {
    const auto groups = core::Regex::compile(pattern)->captures(text);
    // A label that is missing leaves its key out, so a reader of the record cannot count on all
    // keys being there. A report may also have a count but no percentage, as each has its own
    // pattern.
    if (!groups) continue;
    // The capture is digits and points: a number when it has a digit and at most one point.
    if (const auto value = strict_float((*groups)[1])) metrics[key] = *value;
  }
  return metrics;
}

std::optional<std::string> BamtoolsModule::run() {
  // parse_stats is handed over as the parser for each report's text, and the resulting records
  // land in samples.
  read_folder_texts(base, "bamtools/stats", samples, parse_stats);
  // Ignored samples go before the count is logged and the table is saved; if none remain, the
  // returned text reports that no sample was found.
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(samples.size()) + " bamtools stats reports");
  base.add_software_version("");
  save_sample_table(base, samples, "bamtools");
  // The captured percentages already run from 0 to 100, so the columns use that range and the
  // values need no scaling.
  auto header = [](const char* title, const char* description, const char* scale) {
    return Json{{"title", title}, {"description", description}, {"max", 100}, {"min", 0}, {"suffix", "%"},
                {"scale", scale}};
  };
  // The keys have to match those in kBamtoolsMetrics. Only these two percentages get a column,
  // while the saved table takes the whole records.
  base.general_stats_addcols(sample_values(samples),
                             {{"duplicates_pct", header("% Duplicates", "% Duplicate Reads", "OrRd")},
                              {"mapped_reads_pct", header("% Mapped", "% Mapped Reads", "RdYlGn")}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_bamtools() { return std::make_unique<BamtoolsModule>(); }

}  // namespace orvan::reportfold::modules
