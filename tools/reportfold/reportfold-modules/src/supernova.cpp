// The linked-read assembler's text reports: input read pairs, estimated genome length and molecule
// length, one sample per folder.

#include <algorithm>
#include <cmath>

#include "reportfold/modules/group_a.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {

namespace {
const ModuleLog kSupernovaLog("supernova");

// A length with any trailing "bp" removed; nothing when it is no number.
std::optional<Json> supernova_length(std::string_view rest) {
  // The loop removes the unit as often as it is repeated. For "48000 bp" it leaves "48000 " with
  // the gap, which the second trim removes before the parse.
  std::string_view t = trim(rest);
  while (t.ends_with("bp")) t.remove_suffix(2);
  const auto v = strict_float(trim(t));
  if (!v) return std::nullopt;
  // Infinity and NaN have no JSON form, so they are stored as 0.
  return std::isfinite(*v) ? Json(*v) : Json(0);
}
}  // namespace

SupernovaModule::SupernovaModule()
    : GroupAModule(BaseReportfoldModule("supernova", "Supernova", "supernova",
                                        "https://support.10xgenomics.com/de-novo-assembly/software/overview/welcome",
                                        "is a de novo genome assembler 10X Genomics linked-reads.", std::nullopt,
                                        "10.1101/gr.214874.116")) {}

std::optional<std::string> SupernovaModule::run() {
  constexpr std::string_view kPairs = "Number of input read pairs:", kGenome = "Estimated genome length:",
                             kMolecule = "Molecule length estimate:";
  for (const Json& f : base.find_log_files("supernova")) {
    const std::string text = text_entry(f, "f");
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    Json record = Json::object();
    for (std::string_view line : text_lines(text)) {
      // A label counts only at the very start of a line. If it occurs twice, the later readable
      // value replaces the earlier one, and an unreadable value leaves the record as it was.
      if (line.starts_with(kGenome)) {
        if (auto v = supernova_length(line.substr(kGenome.size()))) record["genome_length"] = *v;
      } else if (line.starts_with(kMolecule)) {
        if (auto v = supernova_length(line.substr(kMolecule.size()))) record["molecule_length"] = *v;
      } else if (line.starts_with(kPairs)) {
        std::string digits(trim(line.substr(kPairs.size())));
        // Grouping commas are taken out before the integer parse, so "1,200,000" is stored as
        // 1200000.
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        if (auto n = strict_int(digits)) record["read_pairs"] = *n;
      }
    }
    // A file with none of the three values adds no sample, so it can't replace an earlier one of
    // the same name either.
    if (record.empty()) continue;
    // The last file read wins when two give the same sample name.
    sample_data[s_name] = std::move(record);
  }
  // Filtering comes before the save, the columns and the table, so ignored samples appear in none
  // of them.
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kSupernovaLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " Supernova reports");
  report::save_raw_data(base.key, "main", "reportfold_supernova", report::ModuleRawData::from(sample_data));
  // The same values feed both the general columns and the module's own table.
  const SampleValues values = sample_values(sample_data);
  base.general_stats_addcols(values);
  base.add_table_section("Supernova Statistics", "supernova-stats", "Parsed statistics from Supernova.", values);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_supernova() { return std::make_unique<SupernovaModule>(); }

}  // namespace orvan::reportfold::modules
