// The genome annotation program's summary texts: one per annotated genome, named after its file
// (the run's prefix). The General Statistics get the contig, base and coding-sequence counts; the
// section shows the features of each genome by type.

#include "reportfold/modules/annotwell.hpp"

#include <algorithm>
#include <charconv>
#include <memory>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/modules/values.hpp"
#include "reportfold/report/plots.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads "name: value" summary texts into one record per genome and feeds the saved raw data, the
// General Statistics and a stacked set of feature counts from them. parse_annotwell_summary()
// takes a text whole or rejects it whole, so run() never stores a half-read genome. The records
// gather in summaries, and ignore_samples must filter them before the outputs are built. Rows and
// bars are then filled in a single pass over what remains.
constexpr std::string_view kAnnotwellTarget = "reportfold_modules::annotwell";

void aw_log(LogLevel level, const std::string& message) {
  if (log_enabled(level)) log(level, kAnnotwellTarget, message);
}

// The comma expression registers the factory while the file's static objects are set up, before
// any module object is needed, and leaves true in the constant. The constructor mentions the
// constant so that it counts as used.
const bool kAnnotwellRegistered = (register_module("annotwell", create_annotwell), true);

}  // namespace

// Gives nothing when a non-empty line has no ": ", when a value other than organism is not a plain
// whole number, or when no "contigs" line was seen; an empty text fails on the last rule.
std::optional<Json> parse_annotwell_summary(std::string_view text) {
  Json out = Json::object();
  for (std::string_view line : py_splitlines(text)) {
    if (line.empty()) continue;
    // The split is at the first ": ", so an organism text may hold further ones.
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string key(line.substr(0, colon));
    const std::string_view value = orvan::base::utf8::trim(line.substr(colon + 2));
    if (key == "organism") {
      out[key] = std::string(value);
      continue;
    }
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The end check refuses trailing characters: "12,345" stops at the comma after reading 12 and
    // is rejected. Empty, negative and too large values fail through ec.
    if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    // A name given twice keeps the value of its later line.
    out[key] = n;
  }
  if (!out.contains("contigs")) return std::nullopt;
  return out;
}

AnnotwellModule::AnnotwellModule()
    : base(BaseReportfoldModule("annotwell", "annotwell", "annotwell", std::nullopt,
                                "Whole-genome annotation of bacterial assemblies: genes, RNAs and repeats.")) {
  (void)kAnnotwellRegistered;
}

std::unique_ptr<ReportfoldModule> create_annotwell() { return std::make_unique<AnnotwellModule>(); }

std::optional<std::string> AnnotwellModule::run() {
  for (const Json& f : base.find_log_files("annotwell")) {
    auto summary = parse_annotwell_summary(text_member(f, "f"));
    if (!summary) {
      aw_log(LogLevel::Warn, "Could not parse annotwell summary: " + text_member(f, "fn"));
      continue;
    }
    const std::string s_name = text_member(f, "s_name");
    if (summaries.contains(s_name)) aw_log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    // This call comes before the assignment, while summaries still holds any earlier record of
    // that name.
    base.note_record(summaries, s_name, f);
    summaries[s_name] = std::move(*summary);
    base.add_data_source(f);
  }
  summaries = base.ignore_samples(std::move(summaries));
  if (summaries.empty()) return std::string("ModuleNoSamplesFound");
  aw_log(LogLevel::Info, "Found " + std::to_string(summaries.size()) + " reports");
  report::save_raw_data(base.key, "main", "reportfold_annotwell", report::ModuleRawData::from_ordered(summaries));

  Json rows = Json::object();
  Json bars = Json::object();
  std::vector<std::pair<std::string, std::string>> categories;
  for (auto it = summaries.begin(); it != summaries.end(); ++it) {
    Json row = Json::object(), counts = Json::object();
    for (auto v = it->begin(); v != it->end(); ++v) {
      // CDS goes both into the row and into the bars, since the next test does not skip it. With
      // contigs 12, CDS 1900 and tRNA 50, the row gets contigs and CDS, the bars CDS and tRNA.
      if (v.key() == "contigs" || v.key() == "bases" || v.key() == "CDS") row[v.key()] = *v;
      if (v.key() == "organism" || v.key() == "contigs" || v.key() == "bases") continue;
      // The organism has to be skipped before this line: it is stored as text, and get<double>()
      // throws on text.
      counts[v.key()] = v->get<double>();
      // The search keeps each feature type once, in the order first met, so a type found in only
      // some genomes still gets its category.
      if (std::find_if(categories.begin(), categories.end(), [&](const auto& c) { return c.first == v.key(); }) ==
          categories.end())
        categories.emplace_back(v.key(), v.key());
    }
    rows[it.key()] = std::move(row);
    bars[it.key()] = std::move(counts);
  }
  Json headers = Json::object();
  headers["contigs"] = {{"title", "# Contigs"},
                        {"description", "Contigs annotated"},
                        {"min", 0},
                        {"format", "{:,.0f}"},
                        {"scale", "Greys"},
                        {"hidden", true}};
  // Rows keep the plain base count; the factor matches the unit in the title, as 2500000 *
  // 0.000001 = 2.5.
  headers["bases"] = {{"title", "Mbp annotated"},
                      {"description", "Bases annotated (millions)"},
                      {"min", 0},
                      {"modify", 0.000001},
                      {"scale", "Greens"}};
  headers["CDS"] = {{"title", "# CDS"},
                    {"description", "Coding sequences found"},
                    {"min", 0},
                    {"format", "{:,.0f}"},
                    {"scale", "Blues"}};
  base.general_stats_addcols_ordered(rows, std::move(headers));

  Section s("Feature Types", "annotwell-features", "annotwell_features", base.key);
  s.description = "The number of features of each type found in each genome.";
  s.plot = report::save_plot(report::bargraph_1_19::plot(bars, categories,
                                                         Json{{"id", "annotwell_features_plot"},
                                                              {"title", "annotwell: Feature Types"},
                                                              {"ylab", "# Features"},
                                                              {"cpswitch_counts_label", "Features"}}));
  base.add_section(std::move(s));
  return std::nullopt;
}

}  // namespace orvan::reportfold::modules
