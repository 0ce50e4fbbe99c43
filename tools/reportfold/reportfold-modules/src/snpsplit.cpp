// The allele-specific sorter's text reports: one sample per report, named after its input file
// (or its folder), with the allele-tagging counts and the SNP annotation file it used.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_e.hpp"

namespace orvan::reportfold::modules {
namespace {

// Scans each report line by line for fixed phrases and keeps what they carry in one record per
// sample. The work on a single file is done by parse_report, which adds its record to the shared
// samples map. After the last file, run filters that map, saves it and shows the same values both
// in General Statistics and in a table section.
const ModuleLog kSnpsplitLog("snpsplit");

constexpr std::string_view kAnnotationLine = "SNP annotation file";

}  // namespace

SnpsplitModule::SnpsplitModule()
    : GroupEModule(BaseReportfoldModule(
          "snpsplit", "SNPsplit", "SNPsplit", "https://www.bioinformatics.babraham.ac.uk/projects/SNPsplit/",
          "Allele-specific alignment sorter. Determines allelic origin of reads that cover known SNP positions",
          std::nullopt, "10.12688/f1000research.9037.2")) {}

void SnpsplitModule::parse_report(const Json& f) {
  // The compiled result is dereferenced unchecked here and in the table below, so an edited
  // pattern must still compile. The \W+ spans what lies between the colon and the quote: "Input
  // file: 'a.bam'" gives a.bam.
  static const core::Regex kInput = *core::Regex::compile(R"(Input file:\W+'([^']+)')");
  // Each pattern must keep its number in group 1, the group the loop reads. "120 reads were
  // unaligned" matches none of them, while "120 reads were unassignable" stores 120 under
  // "tagging_unassignable".
  static const std::pair<const char*, core::Regex> kCounts[] = {
      {"tagging_g1", *core::Regex::compile(R"((\d+) reads were specific for genome 1)")},
      {"tagging_g2", *core::Regex::compile(R"((\d+) reads were specific for genome 2)")},
      {"tagging_unassignable", *core::Regex::compile(R"((\d+) reads were unassignable)")},
      {"tagging_bizarre", *core::Regex::compile(R"((\d+) contained conflicting allele-specific SNPs)")},
      {"tagging_unaligned", *core::Regex::compile(R"(Reads were unaligned and hence skipped: (\d+))")},
  };
  const std::string text = text_entry(f, "f");
  std::string input;
  Json record = Json::object();
  for (std::string_view line : text_lines(text)) {
    // The first input line found settles the name and later ones are not looked at. Counts work
    // the other way: the last matching line stands.
    if (input.empty())
      if (auto m = kInput.captures(line)) input = (*m)[1];
    for (const auto& [key, pattern] : kCounts)
      if (auto m = pattern.captures(line))
        if (const auto n = strict_int((*m)[1])) record[key] = *n;  // a count past 64 bits is not kept
    if (line.size() >= kAnnotationLine.size() && line.starts_with(kAnnotationLine)) {
      // The value is whatever follows the last tab, so "SNP annotation file:", a tab and
      // "snps.txt" give "snps.txt". A line without a tab is kept whole.
      const std::size_t tab = line.rfind('\t');
      record["tagging_SNP_annotation"] =
          std::string(trim_unicode(tab == std::string_view::npos ? line : line.substr(tab + 1)));
    }
  }
  // The folder name stands in only when no input line matched.
  const std::string s_name = base.clean_s_name(input.empty() ? text_entry(f, "root") : input, f);
  // An input name alone does not make a sample; at least one count or the annotation line must
  // have been read.
  if (record.empty()) return;
  if (samples.count(s_name)) kSnpsplitLog(LogLevel::Debug, "Replacing duplicate sample " + s_name);
  base.note_record(samples, s_name, f);
  samples[s_name] = std::move(record);
  base.add_data_source(f);
}

std::optional<std::string> SnpsplitModule::run() {
  for (const Json& f : base.find_log_files("snpsplit/old")) parse_report(f);
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kSnpsplitLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " SNPsplit reports");
  save_sample_table(base, samples, "reportfold_snpsplit");
  std::map<std::string, Json> headers;
  headers["tagging_SNP_annotation"] = Json{{"title", "SNP annotation"},
                                           {"description", "Annotation file used for differentiating genomes"},
                                           {"scale", false},
                                           {"hidden", true}};
  headers["tagging_percent_N_was_known_SNP"] =
      Json{{"title", "% Ns known SNP"},
           {"description", "Percentage of detected SNPs in the sample that were also present in the annotation"},
           {"scale", "RdYlGn"},
           {"format", "{:,.2f}"},
           {"max", 100},
           {"min", 0},
           {"suffix", "%"}};
  headers["tagging_SNPs_stored"] = Json{{"title", "SNPs stored"},
                                        {"description", "Total number of SNPs used for the analysis"},
                                        {"scale", "PRGn"},
                                        {"format", "{:,.0f}"},
                                        {"hidden", true}};
  // Taken after the filtering and used twice below, so both places show the same samples.
  const SampleValues values = sample_values(samples);
  base.general_stats_addcols(values, std::move(headers));
  base.add_table_section("Snpsplit Statistics", "snpsplit-stats", "Parsed statistics from Snpsplit.", values);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_snpsplit() { return std::make_unique<SnpsplitModule>(); }

}  // namespace orvan::reportfold::modules
