// The long-read filter's logs: per sample, the target number of bases and the bases kept. A
// "target:" line starts the sample's entry; "keeping" lines complete it.

#include <cmath>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Scans each log for two kinds of line and stores their numbers under the file's sample name. A
// "target:" line opens the entry and a "keeping" line adds to an open one, so their order in the
// log matters. The number is taken from a line by its position, and the finished entries are
// filtered, saved and shown as two columns.
const ModuleLog kFiltlongLog("filtlong");

}  // namespace

// Returns the second word of the line as a number: "target: 1.234.567 bp" gives the piece
// "1.234.567", then 1234567. A line of one word or a piece that is no number gives 0, so the
// caller cannot tell these from a real zero.
Json filtlong_line_number(std::string_view line) {
  // Without trimming, an indented line would have its first space at the start and the wrong piece
  // would be cut out.
  const std::string_view trimmed = base::utf8::trim(line);
  const std::size_t first = trimmed.find(' ');
  std::string piece = "0";
  if (first != std::string_view::npos) {
    const std::string_view rest = trimmed.substr(first + 1);
    piece = std::string(rest.substr(0, rest.find(' ')));
  }
  // Dots are the log's thousands separators.
  std::erase(piece, '.');
  const auto value = strict_float(piece);
  if (!value) return Json(0.0);
  return float_json(*value);
}

FiltlongModule::FiltlongModule()
    : GroupBModule(BaseReportfoldModule("filtlong", "Filtlong", "filtlong", "https://github.com/rrwick/Filtlong",
                                        "Filters long reads by quality.")) {}

std::optional<std::string> FiltlongModule::run() {
  for (const Json& f : base.find_log_files("filtlong")) {
    const std::string s_name = text_entry(f, "s_name");
    const std::string text = text_entry(f, "f");
    for (std::string_view line : text_lines(text)) {
      if (line.find("target:") != std::string_view::npos) {
        base.add_data_source(f);
        if (data.count(s_name)) kFiltlongLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
        base.note_record(data, s_name, f);
        // The fresh object drops a "Bases kept" value from an earlier log of the same name, so
        // figures of two runs are not mixed.
        data[s_name] = Json{{"Target bases", filtlong_line_number(line)}};
      } else if (line.find("keeping") != std::string_view::npos) {
        // Looking up with find creates no entry, so a "keeping" line before any target is ignored.
        // If several follow, the last one stands.
        auto it = data.find(s_name);
        if (it != data.end()) it->second["Bases kept"] = filtlong_line_number(line);
      }
    }
  }
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kFiltlongLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " filtlong reports");
  report::save_raw_data(base.key, "main", "filtlong", report::ModuleRawData::from(data));
  // The stored and saved values are whole bases; the 0.001 factor belongs to the columns, where
  // 1500000 bases read as 1500 under a title in thousands.
  base.general_stats_addcols(
      sample_values(data),
      {{"Target bases", Json{{"title", "Target bases (K)"},
                             {"description", "Keep only the best reads up to this many total bases (thousands)"},
                             {"scale", "Greens"},
                             {"shared_key", "read_count"},
                             {"modify", 0.001}}},
       {"Bases kept", Json{{"title", "Bases kept (K)"},
                           {"description", "Bases kept (thousands)"},
                           {"scale", "Purples"},
                           {"shared_key", "read_count"},
                           {"modify", 0.001},
                           {"hidden", true}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_filtlong() { return std::make_unique<FiltlongModule>(); }

}  // namespace orvan::reportfold::modules
