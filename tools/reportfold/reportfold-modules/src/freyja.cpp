// The lineage de-mixer's result files: the (lineage, abundance) pairs of each "summarized" line,
// one sample per folder, with the top lineage in the General Statistics.

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"
#include "reportfold/types/section.hpp"

namespace orvan::reportfold::modules {
namespace {

// Takes the tab-separated "summarized" line of each result file, has freyja_parse_summary turn its
// list of pairs into an object from lineage to abundance, and stores that in data under the
// folder's name. Once the files are read and the ignored samples dropped, run() saves the full
// abundances and then reduces each sample to its highest lineage for the General Statistics. The
// summary section is added last, and only when some sample is left.
const ModuleLog kFreyjaLog("freyja");

}  // namespace

Json freyja_parse_summary(std::string_view field) {
  // Each pair is a single-quoted name and a number of digits and dots in round brackets.
  // "[('Delta', 0.7), ('Omicron', 0.3)]" gives Delta 0.7 and Omicron 0.3; the square brackets and
  // the commas between pairs are simply not matched.
  static const core::Regex pair = *core::Regex::compile(R"(\('([^']*)',\s*([0-9.]+)\))");
  // The result starts as an empty object, so a field without pairs returns something the caller
  // can test with empty(). A lineage listed twice keeps its last value.
  Json abundances = Json::object();
  field = base::utf8::trim(field);
  for (const auto& groups : pair.captures_all(field))
    abundances[groups[1]] = float_json(strict_float(groups[2]).value_or(0.0));
  return abundances;
}

FreyjaModule::FreyjaModule()
    : GroupBModule(BaseReportfoldModule("freyja", "Freyja", "freyja", "https://github.com/andersen-lab/Freyja",
                                        "Recovers relative lineage abundances from mixed SARS-CoV-2 samples.",
                                        std::nullopt, "10.1038/s41586-022-05049-6")) {
  base.comment =
      "Freyja is a tool to recover relative lineage abundances from mixed SARS-CoV-2 samples from a \n"
      "            sequencing dataset and uses lineage-determining mutational \"barcodes\" derived from the UShER "
      "global \n"
      "            phylogenetic tree to solve the constrained (unit sum, non-negative) de-mixing problem.";
}

std::optional<std::string> FreyjaModule::run() {
  for (const Json& f : base.find_log_files("freyja")) {
    // The sample is the folder that holds the result.
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    const std::string text = text_entry(f, "f");
    for (std::string_view line : text_lines(text)) {
      // The prefix is ten letters and a tab, 11 characters in all. Requiring the tab keeps out
      // labels that merely begin with the same word.
      if (line.size() < 11 || line.substr(0, 11) != "summarized\t") continue;
      // Only the cell right after the label is parsed; anything past the next tab is ignored.
      Json abundances = freyja_parse_summary(split_at(line.substr(11), '\t')[0]);
      // Skipping here leaves a record stored earlier under the same name untouched, instead of
      // replacing it with an empty one.
      if (abundances.empty()) {
        kFreyjaLog(LogLevel::Debug, "No data in the 'summarized' line for '" + s_name + "'");
        continue;
      }
      if (data.count(s_name)) kFreyjaLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      base.add_data_source(f);
      base.note_record(data, s_name, f);
      data[s_name] = std::move(abundances);
    }
  }
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kFreyjaLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " freyja reports");
  report::save_raw_data(base.key, "main", "freyja", report::ModuleRawData::from(data));
  SampleValues top;
  for (const auto& [sample, abundances] : data) {
    std::string lineage;
    // The pattern admits no minus sign, so a parsed abundance is at least 0 and beats this start
    // value. A sample whose lineages are all 0 therefore still gets a top lineage.
    double highest = -1.0;
    for (auto it = abundances.begin(); it != abundances.end(); ++it) {
      if (!it->is_number()) continue;
      const double value = it->get<double>();
      // The strict comparison means that on a tie the lineage met first in the object's order
      // stays. With Delta at 0.4 and Omicron at 0.6, Omicron ends as the top with 0.6.
      if (value > highest) {
        highest = value;
        lineage = it.key();
      }
    }
    top[sample] = {{"Top_lineage_freyja", Json(lineage)}, {"Top_lineage_freyja_percentage", Json(highest)}};
  }
  base.general_stats_addcols(
      top,
      {{"Top_lineage_freyja",
        Json{{"title", "Top lineage"}, {"description", "The most abundant lineage in the sample"}, {"scale", false}}},
       {"Top_lineage_freyja_percentage",
        Json{{"title", "Top lineage %"},
             {"description", "The percentage of the most abundant lineage in the sample"},
             {"max", 100},
             {"min", 0},
             {"scale", "Blues"},
             {"suffix", "%"}}}});
  types::Section section("Freyja Summary", "freyja-summary", "freyja_summary_plot", "freyja");
  section.description = "Relative lineage abundances from mixed SARS-CoV-2 samples.";
  section.helptext =
      "Lineages abundances are calculated as the number of reads that are assigned to a particular lineage.";
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_freyja() { return std::make_unique<FreyjaModule>(); }

}  // namespace orvan::reportfold::modules
