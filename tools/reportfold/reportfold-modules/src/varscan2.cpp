// The variant caller's pileup run logs (SNPs, indels or all variants): the counts and settings the
// log states, per sample named by the input it read, with the reported SNPs and indels as columns.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k.hpp"

namespace orvan::reportfold::modules {

// Scans each log line against a fixed list of patterns and turns the captures into one flat record
// per sample. run() feeds the logs of three searches through parse_varscan, which fills the shared
// samples map, derives the failed counts and settles the sample name. Only after all three
// searches does run() apply the ignore rules, save the full table and add the general statistics
// columns. Since the searches share one map, a later log with the same sample name replaces the
// earlier record whole.
Varscan2Module::Varscan2Module()
    : GroupKModule(BaseReportfoldModule("varscan2", "VarScan2", "varscan", "https://dkoboldt.github.io/varscan/",
                                        "Variant detection in massively parallel sequencing data",
                                        "VarScan is a platform-independent mutation caller for targeted, exome, and "
                                        "whole-genome resequencing data generated on Illumina, SOLiD, Life/PGM, "
                                        "Roche/454, and similar instruments.")
                       .with_doi({"10.1101/gr.129684.111", "10.1093/bioinformatics/btp373"})) {}

// Builds the record locally and touches samples only at the end, so a log that yields no statistic
// leaves no trace there.
void Varscan2Module::parse_varscan(const Json& f) {
  // Each pattern has one capturing group, its value. "10 variant positions (7 SNP, 3 indel)" gives
  // 10, 7 and 3 to the variant_ keys. "8 variant positions reported (6 SNP, 2 indel)" feeds only
  // the variant_reported_ keys, because the first set needs the bracket right after "positions".
  static constexpr std::pair<const char*, const char*> kPatterns[] = {
      {"sample_name", R"((?:Reading input from )(\w+.+))"},
      {"min_coverage", R"((?:Min coverage:)\s(\d+))"},
      {"min_var_freq", R"((?:Min var freq:)\s(\d+\.\d+))"},
      {"bases_in_pileup", R"((\d+)(?:\sbases in pileup file))"},
      {"variant_total", R"((\d+)(?:\svariant positions \())"},
      {"variant_snps", R"((?:\d+)(?:\svariant positions \()(\d+))"},
      {"variant_indels", R"((?:\d+)(?:\svariant positions \()(?:\d+ SNP, )(\d+))"},
      {"failed_strand_filter", R"((\d+)(?:\swere failed by the strand-filter))"},
      {"variant_reported_total", R"((\d+)(?:\svariant positions reported))"},
      {"variant_reported_snps", R"((?:\d+)(?:\svariant positions reported \()(\d+))"},
      {"variant_reported_indels", R"((?:\d+)(?:\svariant positions reported \()(?:\d+ SNP, )(\d+))"}};
  std::vector<std::pair<std::string, core::Regex>> patterns;
  for (const auto& [key, expression] : kPatterns) patterns.emplace_back(key, constant_regex(expression));
  const std::string text = text_entry(f, "f");
  Json stats = Json::object();
  // Every pattern is tried on every line, with no stop at the first match, because one line can
  // fill three keys. A later match for the same key overwrites the earlier value.
  for (std::string_view line : text_lines(text))
    for (const auto& [key, pattern] : patterns) {
      const auto m = pattern.captures(line);
      if (!m) continue;
      const std::string& value = (*m)[1];
      if (key == "sample_name") {
        stats[key] = value;
      } else if (key == "min_var_freq") {
        // This setting is a fraction such as 0.01, which the whole-number branch below could not
        // read.
        if (const auto v = strict_float(value)) stats[key] = float_json(*v);
      } else if (const auto v = strict_int(value)) {
        stats[key] = *v;
      }
    }
  if (stats.empty()) return;
  auto difference = [&](const char* out, const char* a, const char* b) {
    // The difference is written only when both counts were read, so a missing line leaves the key
    // out and does not pass for zero.
    const auto x = json_int(stats, a), y = json_int(stats, b);
    if (x && y) stats[out] = sub_count(*x, *y);
  };
  // With 10 positions of which 8 are reported, variant_total_failed is 2; with 7 SNPs of which 6
  // are reported, variant_snps_failed is 1.
  difference("variant_total_failed", "variant_total", "variant_reported_total");
  difference("variant_snps_failed", "variant_snps", "variant_reported_snps");
  // The input named in the log comes first, the file's folder is the fallback. The name must be
  // read before the erase below.
  const std::string s_name = base.clean_s_name(
      stats.contains("sample_name") ? stats["sample_name"].get<std::string>() : text_entry(f, "root"), f);
  // The name is text, not a statistic, and must not reach the saved table. The second emptiness
  // test then drops a log that held nothing but its name.
  stats.erase("sample_name");
  if (stats.empty()) return;
  const ModuleLog log(base.key);
  // The duplicate test has to come before the record is stored, or each sample would count as its
  // own duplicate. The level is checked first so that the message is built only when it will be
  // logged.
  if (samples.count(s_name) && log.on(LogLevel::Debug))
    log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.note_record(samples, s_name, f);
  samples[s_name] = std::move(stats);
  base.add_data_source(f);
}

std::optional<std::string> Varscan2Module::run() {
  // The order matters for duplicates: a record from the mpileup2cns search replaces one of the
  // same name from the two before it.
  for (const char* key : {"varscan2/mpileup2snp", "varscan2/mpileup2indel", "varscan2/mpileup2cns"})
    for (const Json& f : base.find_log_files(key)) parse_varscan(f);
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(samples.size()) + " VarScan2 reports");
  // The saved table holds all parsed and derived keys, while the headers below describe just the
  // two reported counts.
  save_sample_table(base, samples, "reportfold_varscan2_summary");
  std::map<std::string, Json> headers;
  headers["variant_reported_snps"] = {{"title", "SNPs reported"},
                                      {"description", "Total number of SNPs reported."},
                                      {"min", 0},
                                      {"scale", "Spectral"},
                                      {"format", "{:,.0f}"},
                                      {"shared_key", "snps"}};
  headers["variant_reported_indels"] = {{"title", "INDELs reported"},
                                        {"description", "Total number INDELs reported."},
                                        {"min", 0},
                                        {"scale", "Spectral"},
                                        {"format", "{:,.0f}"},
                                        {"shared_key", "indels"}};
  base.general_stats_addcols(sample_values(samples), std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_varscan2() { return std::make_unique<Varscan2Module>(); }

}  // namespace orvan::reportfold::modules
