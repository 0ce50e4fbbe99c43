// The imputation concordance outputs: the per-sample error rows ("GCsV" lines of 19 fields) as
// one record per sample, and the per-frequency-bin files, which are counted and checked only.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

// Goes over the files of one search twice and tells their kind by the first line alone. The first
// pass turns each by-sample file into records keyed by sample name; the second counts the by-bin
// files and checks the width of their rows. Both passes share the two row helpers, so heading and
// width are judged alike. The records are gathered in a local table and reach the member samples
// only through ignore_samples, and the emptiness test, the saved table and the General Statistics
// all read that filtered member.
const ModuleLog kGlimpseLog("glimpse");

// Position 0 is the row's tag, 2 the sample name, 3 to 12 the ten integers and 13 to 18 the six
// floats, which makes 19; position 1 is not read.
constexpr std::size_t kGlimpseFields = 19;
constexpr std::string_view kBySample = "#Genotype concordance by sample (SNPs)";
constexpr std::string_view kByBin = "#Genotype concordance by allele frequency bin (SNPs)";

// The order here is the column order in the file, since run() walks both key lists with one
// running index. Moving a key would store another column's value under it.
constexpr const char* kGlimpseIntegers[] = {
    "val_gt_RR",      "val_gt_RA",      "val_gt_AA",         "filtered_gp",       "RR_hom_matches",
    "RA_het_matches", "AA_hom_matches", "RR_hom_mismatches", "RA_het_mismatches", "AA_hom_mismatches"};
constexpr const char* kGlimpseFloats[] = {"RR_hom_mismatches_rate_percent",
                                          "RA_het_mismatches_rate_percent",
                                          "AA_hom_mismatches_rate_percent",
                                          "non_reference_discordance_rate_percent",
                                          "best_gt_rsquared",
                                          "imputed_ds_rsquared"};

constexpr const char* kGlimpseComment =
    "The program `GLIMPSE2` is based on the GLIMPSE model and designed for reference panels containing\n"
    "            hundreds of thousands of reference samples, with a special focus on rare variants.\n"
    "        \n"
    "            The concordance rates values are displayed in a scatter plot, with the option to switch between\n"
    "            the different concordance metrics.";

// The rows after the first line of a file of the kind, or nothing when it is of another kind.
std::optional<std::vector<std::string_view>> glimpse_rows(std::string_view text, std::string_view first) {
  auto lines = text_lines(text);
  // The whole line has to match. A file with the heading and nothing else gives an empty list, not
  // nothing, so it still counts as one of its kind.
  if (lines.empty() || lines[0] != first) return std::nullopt;
  lines.erase(lines.begin());
  return lines;
}

// The row's fields when it has the expected width; the warning otherwise.
std::optional<std::vector<std::string_view>> glimpse_fields(std::string_view line) {
  auto fields = unicode_words(line);
  if (fields.size() == kGlimpseFields) return fields;
  kGlimpseLog(LogLevel::Warn, "Skipping line with " + std::to_string(fields.size()) + " fields, expected " +
                                  std::to_string(kGlimpseFields) + ": " + std::string(line));
  return std::nullopt;
}

}  // namespace

GlimpseModule::GlimpseModule()
    : GroupCModule(BaseReportfoldModule("glimpse", "GLIMPSE", "glimpse", "https://odelaneau.github.io/GLIMPSE/",
                                        "Low-coverage whole genome sequencing imputation", kGlimpseComment,
                                        "10.1101/2022.11.28.518213 ")) {}

std::optional<std::string> GlimpseModule::run() {
  base.names_take_folder_prefix = false;  // its samples are named as its files write them
  const std::vector<Json> files = base.find_log_files("glimpse");
  SampleData found;
  for (const Json& f : files) {
    // The rows and their fields are views into this string, so it has to live until the file's
    // loop is done.
    const std::string text = text_entry(f, "f");
    const auto rows = glimpse_rows(text, kBySample);
    if (!rows) continue;
    base.add_data_source(f);
    for (std::string_view line : *rows) {
      // An empty line is not taken for a comment: it goes on to the width check, where it has 0
      // fields and is warned about.
      if (!line.empty() && line.starts_with('#')) continue;
      const auto fields = glimpse_fields(line);
      // A row of the right width with another tag is passed over without a warning.
      if (!fields || (*fields)[0] != "GCsV") continue;
      Json record = Json::object();
      std::size_t at = 3;
      // A cell that does not read as a number becomes 0, so a record has all sixteen keys whatever
      // its cells hold.
      for (const char* key : kGlimpseIntegers) record[key] = strict_int((*fields)[at++]).value_or(0);
      for (const char* key : kGlimpseFloats) record[key] = float_json(strict_float((*fields)[at++]).value_or(0.0));
      const std::string s_name((*fields)[2]);
      if (found.count(s_name) && kGlimpseLog.on(LogLevel::Debug))
        kGlimpseLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      // Called while the table still holds an earlier record of the same name; after the
      // assignment below that record is gone.
      base.note_record(found, s_name, f);
      found[s_name] = std::move(record);
    }
  }
  if (!found.empty()) samples = base.ignore_samples(std::move(found));
  std::size_t bins = 0;
  for (const Json& f : files) {
    const std::string text = text_entry(f, "f");
    const auto rows = glimpse_rows(text, kByBin);
    if (!rows) continue;
    base.add_data_source(f);
    ++bins;
    // The fields are dropped: the call is made only for its warning about rows of the wrong width.
    for (std::string_view line : *rows)
      if (line.empty() || !line.starts_with('#')) glimpse_fields(line);
  }
  // The samples are counted after filtering, so a run whose samples are all ignored and that has
  // no bin file ends here as well.
  if (bins == 0 && samples.empty()) return "ModuleNoSamplesFound";
  kGlimpseLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " err_spl + " + std::to_string(bins) +
                                  " err_grp glimpse reports");
  if (!samples.empty()) {
    save_sample_table(base, samples, "reportfold_glimpse_err_spl");
    Section section("Genotype concordance by samples", "glimpse-err-spl-table-section", "glimpse_err_spl_table",
                    "glimpse");
    section.description = "Stats parsed from GLIMPSE2_concordance output, summarized across all samples.";
    base.add_section(std::move(section));
    auto header = [](const char* title) {
      return Json{{"title", title}, {"description", title}, {"min", 0},
                  {"max", 1},       {"scale", "YlGn"},      {"format", "{:,.4f}"}};
    };
    // Both keys must be spelled as in kGlimpseFloats, the list that names the record's members.
    base.general_stats_addcols(sample_values(samples),
                               {{"best_gt_rsquared", header("Best genotype r<sup>2</sup>")},
                                {"imputed_ds_rsquared", header("Imputed dosage r<sup>2</sup>")}});
  }
  // The bin rows are not kept, so this section carries its description and no values.
  if (bins != 0) {
    Section section("Genotype concordance by allele frequency bin", "glimpse-err-grp-plot-section",
                    "glimpse_err_grp_plot", "glimpse");
    section.description = "Stats parsed from GLIMPSE2_concordance output, summarized across allele frequency bins.";
    base.add_section(std::move(section));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_glimpse() { return std::make_unique<GlimpseModule>(); }

}  // namespace orvan::reportfold::modules
