// The methylation QC tool's text reports: seventeen read, base and methylation-context figures,
// and its CpG coverage histogram.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_l.hpp"

namespace orvan::reportfold::modules {
namespace {

struct MethylqaFigure {
  const char* key;
  core::Regex re;
};

struct MethylqaPatterns {
  static core::Regex re(const char* e) { return *core::Regex::compile(e); }
  std::array<MethylqaFigure, 17> figures = {{
      {"mappable_reads", re(R"(uniquely mappable reads \(pair\):\s*(\d+))")},
      {"quality_failed", re(R"(quality failed mapped reads \(pair\) in the bismark bam:\s*(\d+))")},
      {"oversized_reads", re(R"(oversized mapped reads \(pair\) in the bismark bam:\s*(\d+))")},
      {"mapped_bases", re(R"(total base of uniquely mapped reads \(pair\):\s*(\d+))")},
      {"coverage", re(R"(total base of uniquely mapped reads \(pair\) cover genome base \(\d+\):\s*([\d\.]+)X)")},
      {"CHG_count_meth", re(R"(number of methylated C in CHG context \(was protected\):\s*(\d+))")},
      {"CHG_count_unmeth", re(R"(number of not methylated C in CHG context \(was converted\):\s*(\d+))")},
      {"CHG_percent_meth", re(R"(C->T convertion rate in CHG context:\s*([\d\.]+)%)")},
      {"CHH_count_meth", re(R"(number of methylated C in CHH context \(was protected\):\s*(\d+))")},
      {"CHH_count_unmeth", re(R"(number of not methylated C in CHH context \(was converted\):\s*(\d+))")},
      {"CHH_percent_meth", re(R"(C->T convertion rate in CHH context:\s*([\d\.]+)%)")},
      {"CG_count_meth", re(R"(number of methylated C in CpG context \(was protected\):\s*(\d+))")},
      {"CG_count_unmeth", re(R"(number of not methylated C in CpG context \(was converted\):\s*(\d+))")},
      {"CG_percent_meth", re(R"(C->T convertion rate in CpG context:\s*([\d\.]+)%)")},
      {"CN_count_meth", re(R"(number of methylated C in Unknown context \(was protected\):\s*(\d+))")},
      {"CN_count_unmeth", re(R"(number of not methylated C in Unknown context \(was converted\):\s*(\d+))")},
      {"CN_percent_meth", re(R"(C->T convertion rate in Unknown context:\s*([\d\.]+)%)")},
  }};
  core::Regex histogram_header = re(R"(Times covered\s+Count\s+Percent\s+)");
};

const MethylqaPatterns& methylqa_patterns() {
  static const MethylqaPatterns p;
  return p;
}

// The last path component of a line, separators at its end ignored; "" for one such as "..".
std::string methylqa_last_component(std::string_view line) {
  while (!line.empty() && (line.back() == '/' || line.back() == '\\')) line.remove_suffix(1);
  const std::size_t sep = line.find_last_of("/\\");
  std::string_view last = sep == std::string_view::npos ? line : line.substr(sep + 1);
  return last == ".." ? std::string() : std::string(last);
}

}  // namespace

MethylqaModule::MethylqaModule()
    : GroupLModule(BaseReportfoldModule("methylqa", "methylQA", "methylqa", "https://methylqa.sourceforge.net/",
                                        "Methylation sequencing data quality assessment tool.", std::nullopt,
                                        "10.1016/j.ymeth.2014.10.032")) {}

void MethylqaModule::parse_report(const Json& f) {
  const MethylqaPatterns& re = methylqa_patterns();
  const std::string text = text_entry(f, "f");
  std::string s_name = text_entry(f, "s_name");
  if (!text.empty()) {
    std::string_view first = std::string_view(text).substr(0, text.find('\n'));
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    if (first.rfind("files provided", 0) == 0) s_name = base.clean_s_name(methylqa_last_component(first), f);
  }
  Json values = Json::object();
  for (const MethylqaFigure& figure : re.figures)
    if (const auto g = figure.re.captures(text)) values[figure.key] = strict_float((*g)[1]).value_or(0.0);

  Json counts = Json::object(), percents = Json::object();
  bool in_histogram = false;
  for (std::string_view line : text_lines(text)) {
    if (in_histogram) {
      const auto fields = split_words(line);
      if (fields.size() < 3) break;
      const std::string fold(fields[0]);
      counts[fold] = strict_int(fields[1]).value_or(0);
      percents[fold] = float_json(strict_float(fields[2]).value_or(0.0));
    }
    if (re.histogram_header.search(line)) in_histogram = true;
  }
  if (!counts.empty()) {
    coverage_counts[s_name] = std::move(counts);
    coverage_pct[s_name] = std::move(percents);
  }

  if (values.empty()) return;
  const ModuleLog log(base.key);
  if (sample_data.count(s_name) && log.on(LogLevel::Debug))
    log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.note_record(sample_data, s_name, f);
  sample_data[s_name] = std::move(values);
  base.add_data_source(f);
}

std::optional<std::string> MethylqaModule::run() {
  // The built-in pattern is filed under "methylQA"; a user's pattern under the module's own key.
  for (const char* key : {"methylQA", "methylqa"})
    for (const Json& f : base.find_log_files(key)) parse_report(f);
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " methylqa reports");
  base.add_software_version("");
  save_sample_table(base, sample_data, "reportfold_methylQA");
  base.general_stats_addcols(
      sample_values(sample_data),
      {{"coverage", Json{{"title", "Fold Coverage"}, {"min", 0}, {"suffix", "X"}, {"scale", "YlGn"}}}});
  Section section("methylQA: CpG Coverage", "methylqa", "methylqa_coverage", "methylqa");
  section.description = "CpG coverage histogram.";
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_methylqa() { return std::make_unique<MethylqaModule>(); }

}  // namespace orvan::reportfold::modules
