// The combined genotype caller's JSON summary: every sample's metrics kept, the homozygous calls
// and the heterozygous share derived, four General Statistics columns and two text sections.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k.hpp"

namespace orvan::reportfold::modules {

MultivcfanalyzerModule::MultivcfanalyzerModule()
    : GroupKModule(BaseReportfoldModule(
          "multivcfanalyzer", "MultiVCFAnalyzer", "multivcfanalyzer", "https://github.com/alexherbig/MultiVCFAnalyzer",
          "Reads multiple VCF files into combined genotype calls, produces summary statistics and downstream formats",
          std::nullopt, "10.1038/nature13591")) {}

// One report covers many samples: every key under "metrics" is a sample name and its value that
// sample's record. A file that does not parse, or has no metrics object, adds nothing.
void MultivcfanalyzerModule::parse_json(const Json& f) {
  const ModuleLog log(base.key);
  Json doc;
  try {
    doc = parse_log_json(text_entry(f, "f"));
  } catch (const Json::exception& e) {
    if (log.on(LogLevel::Debug))
      log(LogLevel::Debug, std::string("Could not parse MultiVCFAnalyzer JSON: ") + e.what());
    return;
  }
  if (!doc.is_object()) return;
  std::optional<std::string> version;
  // The version is optional. Each level is looked up and type-checked, so a report without one, or
  // with one that is not text, still delivers its samples.
  if (const auto m = doc.find("metadata"); m != doc.end() && m->is_object())
    if (const auto v = m->find("version"); v != m->end() && v->is_string()) version = v->get<std::string>();
  const auto metrics = doc.find("metrics");
  if (metrics == doc.end() || !metrics->is_object()) return;
  for (const auto& [key, value] : metrics->items()) {
    // Cleaning can turn two different keys into the same name, so a duplicate may arise within one
    // file as well as between files. In both cases the later record replaces the earlier.
    const std::string s_name = base.clean_s_name(key, f);
    if (samples.count(s_name) && log.on(LogLevel::Debug))
      log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    // The single version of the file is put down once for each sample in it.
    if (version) base.add_software_version(*version, s_name);
    base.note_record(samples, s_name, f);
    // A value of another type becomes an empty object. The sample is still counted, and the code
    // in run can treat each record as an object.
    samples[s_name] = value.is_object() ? value : Json::object();
  }
}

// The order matters: filtering comes first, then the derived values are added, and only then are
// the table and columns written, so both include them.
std::optional<std::string> MultivcfanalyzerModule::run() {
  for (const Json& f : base.find_log_files("multivcfanalyzer")) parse_json(f);
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(samples.size()) + " multivcfanalyzer reports");
  for (auto& [s_name, record] : samples) {
    const auto all = record.find("SNP Calls (all)");
    const auto het = record.find("SNP Calls (het)");
    // Both counts must be present and numeric. Otherwise the record stays as it was, with neither
    // derived value added.
    if (all == record.end() || het == record.end() || !all->is_number() || !het->is_number()) continue;
    // The numbers are copied out before anything is added to the record, so nothing depends on the
    // two iterators staying valid through the inserts.
    const double a = all->get<double>(), h = het->get<double>();
    record["Heterozygous SNP alleles (percent)"] = a > 0 ? float_json(h / a * 100.0) : Json("NA");
    record["SNP Calls (hom)"] = float_json(a - h);
  }
  save_sample_table(base, samples, "reportfold_multivcfanalyzer");
  std::map<std::string, Json> headers;
  headers["SNP Calls (all)"] = {{"title", "SNPs"},
                                {"description", "Total number of non-reference calls"},
                                {"scale", "RdBu"},
                                {"shared_key", "snp_call"},
                                {"format", "{:,.0f}"}};
  // This key is not taken from the parser but set in the loop above, so both spellings must agree.
  // The three call counts share "snp_call" as their group.
  headers["SNP Calls (hom)"] = {{"title", "Hom SNPs"},
                                {"description", "Total number of non-reference calls passing homozygosity thresholds"},
                                {"scale", "RdYlGn"},
                                {"hidden", true},
                                {"shared_key", "snp_call"},
                                {"format", "{:,.0f}"}};
  headers["SNP Calls (het)"] = {
      {"title", "Het SNPs"},
      {"description", "Total number of non-reference calls not passing homozygosity thresholds"},
      {"scale", "YlGn"},
      {"hidden", true},
      {"shared_key", "snp_call"},
      {"format", "{:,.0f}"}};
  // The second derived key. Its values may be the text "NA" as well as numbers, while the limits 0
  // and 100 fit the percentage.
  headers["Heterozygous SNP alleles (percent)"] = {{"title", "% Hets"},
                                                   {"description", "Percentage of heterozygous SNP alleles"},
                                                   {"scale", "OrRd"},
                                                   {"max", 100},
                                                   {"min", 0}};
  base.general_stats_addcols(sample_values(samples), std::move(headers));
  // The description is set on the named object first, because the section is moved away when it is
  // added.
  Section table("Summary metrics", "mvcf_table", "mvcf-table", "multivcfanalyzer");
  table.description = "Summary metrics from MultiVCFAnalyzer.";
  base.add_section(std::move(table));
  Section bars("Call statistics barplot", "mvcf-barplot", "mvcf_barplot", "multivcfanalyzer");
  bars.description = "Distribution of SNP call categories.";
  base.add_section(std::move(bars));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_multivcfanalyzer() { return std::make_unique<MultivcfanalyzerModule>(); }

}  // namespace orvan::reportfold::modules
