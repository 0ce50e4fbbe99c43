// The variant annotator's summary statistics: every "name,number" line of the comma-separated
// summary as one value of the sample named after the file's folder, and the annotator's version.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_d.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reduces each summary file to a flat record of numbers, keyed by the text before the first comma.
// A single pass in run parses the files into the samples map, drops ignored samples, saves every
// value kept and then offers three of the keys as General Statistics columns. Those three column
// names have to equal the keys as the file writes them, because nothing here maps one to the
// other.
const ModuleLog kSnpEffLog("snpeff");

}  // namespace

SnpEffModule::SnpEffModule()
    : GroupDModule(
          BaseReportfoldModule("snpeff", "SnpEff", "snpeff", "https://pcingola.github.io/SnpEff/",
                               "Annotates and predicts the effects of variants on genes (such as amino acid changes).",
                               std::nullopt, "10.4161/fly.19695")) {}

std::optional<std::string> SnpEffModule::run() {
  // Compiled once and kept as an optional: a pattern that failed to compile would only switch off
  // the version lookup, not the parsing.
  static const std::optional<core::Regex> kVersion = core::Regex::compile(R"(SnpEff_version , SnpEff ([\d\.a-z]+))");
  for (const Json& f : base.find_log_files("snpeff")) {
    const std::string text = text_member(f, "f");
    Json values = Json::object();
    for (std::string_view raw : text_lines(text)) {
      const std::string_view line = trim(raw);
      // This test stands before the '#' skip, so a version on a commented line is still found.
      if (kVersion)
        if (auto groups = kVersion->captures(line)) base.add_software_version((*groups)[1]);
      if (!line.empty() && line.front() == '#') continue;
      const auto fields = split_at(line, ',');
      if (fields.size() < 2) continue;
      // Only the second field is read: "Ts_Tv_ratio , 2.1" stores 2.1 under "Ts_Tv_ratio", and
      // further fields are dropped. A line whose second field is no number is passed over, and a
      // repeated key keeps its last value.
      if (const auto v = strict_float(trim(fields[1]))) values[std::string(trim(fields[0]))] = finite_or_zero(*v);
    }
    // A file without a single number adds neither a sample nor a data source.
    if (values.empty()) continue;
    const std::string s_name = base.clean_s_name(text_member(f, "root"), f);
    if (samples.count(s_name)) kSnpEffLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    base.note_record(samples, s_name, f);
    samples[s_name] = std::move(values);
  }
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kSnpEffLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " SnpEff reports");
  save_sample_table(base, samples, "reportfold_snpeff");
  Json change = Json::object();
  change["title"] = "Change rate";
  change["scale"] = "RdYlBu-rev";
  change["min"] = 0;
  change["format"] = "{:,.0f}";
  Json tstv = Json::object();
  tstv["title"] = "Ts/Tv";
  tstv["description"] = "Transitions / Transversions ratio";
  tstv["format"] = "{:,.3f}";
  Json variants = Json::object();
  variants["title"] = "M Variants";
  variants["description"] = "Number of variants before filter (millions)";
  variants["scale"] = "PuRd";
  variants["min"] = 0;
  variants["format"] = "{:,.2f}";
  variants["suffix"] = "M";
  // The sample holds the plain count; the column, titled in millions, shows it so.
  variants["modify"] = 0.000001;
  base.general_stats_addcols(
      sample_values(samples),
      {{"Change_rate", change}, {"Ts_Tv_ratio", tstv}, {"Number_of_variants_before_filter", variants}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_snpeff() { return std::make_unique<SnpEffModule>(); }

}  // namespace orvan::reportfold::modules
