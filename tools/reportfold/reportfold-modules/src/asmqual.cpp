// The assembly-quality program's report table (report.tsv): a header line naming the assemblies,
// then one line per measure with a value per assembly. The General Statistics get the N50, the
// total length and the contig count; the section holds the whole table.

#include "reportfold/modules/asmqual.hpp"

#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/values.hpp"
#include "reportfold/report/py.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

constexpr std::string_view kAsmqualTarget = "reportfold_modules::asmqual";

void aq_log(LogLevel level, const std::string& message) {
  if (log_enabled(level)) log(level, kAsmqualTarget, message);
}

std::vector<std::string> tab_split(std::string_view line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t tab = line.find('\t', at);
    out.emplace_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) return out;
    at = tab + 1;
  }
}

const bool kAsmqualRegistered = (register_module("asmqual", create_asmqual), true);

}  // namespace

std::optional<Json> asmqual_value(std::string_view field) {
  // Counts stay whole numbers ("49", not "49.0"); measures with a fraction are numbers.
  const std::string_view t = base::utf8::trim(field);
  if (t.empty()) return std::nullopt;
  std::int64_t whole = 0;
  const char* end = t.data() + t.size();
  if (auto [at, ec] = std::from_chars(t.data(), end, whole); ec == std::errc() && at == end) return Json(whole);
  if (const auto x = report::py::py_float(t)) {
    if (std::isfinite(*x)) return Json(*x);
    return std::nullopt;
  }
  // The one figure the assembly-quality report writes as text: fully + partially unaligned contigs.
  static const core::Regex unaligned = *core::Regex::compile(R"(^\d+ \+ \d+ part$)");
  if (unaligned.search(t)) return Json(std::string(t));
  return std::nullopt;
}

std::vector<std::string> asmqual_header_names(std::string_view first_line, const BaseReportfoldModule& module,
                                              const Json& f) {
  std::vector<std::string> names;
  for (const auto& field : tab_split(first_line)) names.push_back(module.clean_s_name(field, f));
  return names;
}

AsmqualModule::AsmqualModule()
    : base(BaseReportfoldModule("asmqual", "asmqual", "asmqual", std::nullopt,
                                "Quality figures of genome assemblies: lengths, N50, GC and contig counts.")) {
  (void)kAsmqualRegistered;
}

std::unique_ptr<ReportfoldModule> create_asmqual() { return std::make_unique<AsmqualModule>(); }

void AsmqualModule::parse_asmqual_log(const Json& f) {
  const std::string text = text_member(f, "f");
  const auto lines = py_splitlines(text);
  if (lines.empty()) return;
  const auto names = asmqual_header_names(lines[0], base, f);
  // Each assembly gets an entry when it has none; a report's figures then go into it one by one,
  // a figure given again replacing the earlier one (told once per report).
  std::vector<Json> columns(names.size(), Json::object());
  for (std::size_t l = 1; l < lines.size(); ++l) {
    const auto fields = tab_split(lines[l]);
    if (fields.size() < 2) continue;
    for (std::size_t i = 1; i < fields.size() && i < names.size(); ++i)
      if (auto v = asmqual_value(fields[i])) columns[i][fields[0]] = std::move(*v);
  }
  for (std::size_t i = 1; i < names.size(); ++i) {
    const std::string& s_name = names[i];
    const bool had = data.contains(s_name);
    base.note_merge(data, s_name, columns[i], f);
    Json& entry = data[s_name];
    if (!entry.is_object()) entry = Json::object();
    for (auto it = columns[i].begin(); it != columns[i].end(); ++it) entry[it.key()] = std::move(*it);
    // The source of an assembly is the report that made its entry or last gave it figures.
    if (!had || !columns[i].empty()) base.add_data_source_named(f, s_name);
  }
}

std::optional<std::string> AsmqualModule::run() {
  for (const Json& f : base.find_log_files("asmqual")) parse_asmqual_log(f);
  data = base.ignore_samples(std::move(data));
  // An assembly that no report gave a figure keeps its (empty) entry; its reports are damaged.
  for (auto it = data.begin(); it != data.end(); ++it)
    if (it->empty()) aq_log(LogLevel::Warn, "No figures for assembly '" + it.key() + "'");
  if (data.empty()) return std::string("ModuleNoSamplesFound");
  aq_log(LogLevel::Info, "Found " + std::to_string(data.size()) + " reports");
  report::save_raw_data(base.key, "main", "reportfold_asmqual", report::ModuleRawData::from_ordered(data));

  Json rows = Json::object();
  for (auto it = data.begin(); it != data.end(); ++it) {
    Json row = Json::object();
    for (const char* k : {"N50", "Total length", "# contigs"})
      if (it->contains(k)) row[k] = (*it)[k];
    rows[it.key()] = std::move(row);
  }
  Json headers = Json::object();
  headers["N50"] = {{"title", "N50 (Kbp)"},
                    {"description",
                     "N50 is the contig length such that using longer or equal length contigs "
                     "produces half (50%) of the bases of the assembly (kilo base pairs)"},
                    {"min", 0},
                    {"suffix", " Kbp"},
                    {"modify", 0.001},
                    {"scale", "RdYlGn"}};
  headers["Total length"] = {{"title", "Length (Mbp)"},
                             {"description", "The total number of bases in the assembly (mega base pairs)"},
                             {"min", 0},
                             {"suffix", " Mbp"},
                             {"modify", 0.000001},
                             {"scale", "YlGn"}};
  headers["# contigs"] = {{"title", "# Contigs"},
                          {"description", "The total number of contigs in the assembly"},
                          {"min", 0},
                          {"format", "{:,.0f}"},
                          {"scale", "Greys"},
                          {"hidden", true}};
  base.general_stats_addcols_ordered(rows, std::move(headers));

  SampleValues table;
  for (auto it = data.begin(); it != data.end(); ++it)
    for (auto v = it->begin(); v != it->end(); ++v) table[it.key()][v.key()] = *v;
  base.add_table_section("Assembly Statistics", "asmqual_table", "Every figure of the assembly-quality report.", table);
  return std::nullopt;
}

}  // namespace orvan::reportfold::modules
