// The somatic call comparison's statistics tables (comma-separated, one row per variant type): the
// counts, totals, recall and precision of each file's sample, filed as combined, indel or SNV.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"

namespace orvan::reportfold::modules {
namespace {

// Sorts the rows of comparison tables into three sample maps by variant type and reports each map
// as a table of its own. For each file, run calls parse_csv, then filters the three maps and stops
// if nothing is left in them. Otherwise it saves the maps that hold data and lets add_tables build
// their sections. One sample can stand in several maps, since a file may hold rows of more than
// one type.
const ModuleLog kSompyLog("sompy");

// One reported figure. The key is at once the column name looked for in the file and the name in
// the record; a null format leaves the column without a format entry.
struct Metric {
  const char* key;
  const char* title;
  const char* format;
};
// Both the parsing and the table headers loop over this array, so a metric added here is read and
// shown with no other change than the array size.
constexpr std::array<Metric, 8> kSompyMetrics = {{{"tp", "TP", nullptr},
                                                  {"fp", "FP", nullptr},
                                                  {"fn", "FN", nullptr},
                                                  {"unk", "Unk", nullptr},
                                                  {"total.truth", "Truth", nullptr},
                                                  {"total.query", "Query", nullptr},
                                                  {"recall", "Recall", "{:,.4f}"},
                                                  {"precision", "Precision", "{:,.4f}"}}};

bool blank_line(std::string_view line) { return trim(line).empty(); }

}  // namespace

SompyModule::SompyModule()
    : GroupFModule(
          BaseReportfoldModule("sompy", "Sompy", "sompy", std::nullopt, "Somatic mutation caller comparison tool")) {}

// The sample name comes from the file, not from a cell. Two rows of one file that fall into the
// same group therefore leave only the later one.
void SompyModule::parse_csv(const Json& f) {
  const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
  const std::string text = text_entry(f, "f");
  const std::vector<std::string_view> lines = text_lines(text);
  if (lines.empty()) return;
  const std::vector<std::string_view> header = split_at(lines[0], ',');
  std::optional<std::size_t> type_column;
  // The name must match exactly, and the loop ends at the first such column.
  for (std::size_t i = 0; i < header.size() && !type_column; ++i)
    if (header[i] == "type") type_column = i;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    if (blank_line(lines[n])) continue;
    const std::vector<std::string_view> cells = split_at(lines[n], ',');
    // Equal lengths are what make the indexing by header position and by type column below valid.
    if (cells.size() != header.size()) continue;
    // Keys and values are views into text, which outlives the row. If a column name occurs twice,
    // the right-hand cell wins.
    std::unordered_map<std::string_view, std::string_view> row;
    for (std::size_t i = 0; i < header.size(); ++i) row[header[i]] = cells[i];
    Json metrics = Json::object();
    for (const Metric& m : kSompyMetrics) {
      const auto it = row.find(m.key);
      if (it == row.end()) continue;
      // A cell that is no number leaves its metric out instead of giving 0.
      if (const auto value = strict_float(it->second)) metrics[m.key] = float_json(*value);
    }
    if (metrics.empty()) continue;
    const std::string_view type = type_column ? trim(cells[*type_column]) : std::string_view();
    // "snv" and "snvs" go to one group, "indel" and "indels" to the next. Any other type, or a
    // file with no type column, lands in combined.
    SampleData& group = type == "snv" || type == "snvs" ? snv : type == "indel" || type == "indels" ? indel : combined;
    base.add_data_source(f);
    group[s_name] = std::move(metrics);
  }
}

void SompyModule::add_tables() {
  Json headers = Json::object();
  for (const Metric& m : kSompyMetrics) {
    headers[m.key] = Json{{"title", m.title}};
    if (m.format) headers[m.key]["format"] = m.format;
  }
  for (const auto& [label, section_id, samples] :
       {std::tuple{"Combined", "sompy-combined", &combined}, std::tuple{"Indel", "sompy-indel", &indel},
        std::tuple{"SNV", "sompy-snv", &snv}}) {
    // A group without samples gets no section, so no empty table appears.
    if (samples->empty()) continue;
    Section section(label, "sompy", section_id, "sompy");
    section.description = std::string("SOMpy ") + label + " statistics";
    Json data = Json::object();
    for (const auto& [name, metrics] : *samples) data[name] = metrics;
    Json spec = Json::object();
    spec["plot_type"] = "table";
    spec["data"] = std::move(data);
    spec["headers"] = headers;
    spec["config"] =
        Json{{"id", std::string("sompy-") + section_id + "-table"}, {"title", std::string("Sompy: ") + label}};
    try {
      section.plot = spec.dump();
    } catch (const Json::exception&) {
      section.plot.clear();  // a sample name that is not UTF-8 cannot be written as JSON
    }
    // Reached after a failed dump too; the section then has its description but no plot.
    base.add_section(std::move(section));
  }
}

std::optional<std::string> SompyModule::run() {
  for (const Json& f : base.find_log_files("sompy")) parse_csv(f);
  combined = base.ignore_samples(std::move(combined));
  indel = base.ignore_samples(std::move(indel));
  snv = base.ignore_samples(std::move(snv));
  // This adds up records per group, so a sample present in all three groups counts as three in the
  // log line.
  const std::size_t total = combined.size() + indel.size() + snv.size();
  if (total == 0) return "ModuleNoSamplesFound";
  kSompyLog(LogLevel::Info, "Found " + std::to_string(total) + " sompy reports");
  for (const auto& [samples, fn] :
       {std::pair{&combined, "sompy_combined"}, std::pair{&indel, "sompy_indel"}, std::pair{&snv, "sompy_snv"}})
    if (!samples->empty()) save_sample_table(base, *samples, fn);
  add_tables();
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_sompy() { return std::make_unique<SompyModule>(); }

}  // namespace orvan::reportfold::modules
