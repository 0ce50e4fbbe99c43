// The long-read duplicate marker's summary table: the shares of unique molecules and of duplicate
// reads in its TOTAL row, one sample per log.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_h.hpp"

namespace orvan::reportfold::modules {
namespace {

// Takes the TOTAL row from each pbmarkdup log and turns its counts into two percentages per
// sample. run() checks that the first line is the expected table header before total_row relies on
// fixed field positions, and a log without that header or a usable TOTAL row is skipped. The
// records gather in samples, which is filtered before it is saved and shown as two columns, the
// duplicate share hidden at first.
const ModuleLog kPbmarkdupLog("pbmarkdup");

struct TotalRow {
  double reads = 0, unique = 0, duplicates = 0;
};

// The TOTAL row of the table below the header, the last one when it repeats.
std::optional<TotalRow> total_row(const std::vector<std::string_view>& lines) {
  std::optional<TotalRow> total;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = trim_unicode(lines[i]);
    // Rows of dashes are rules drawn between parts of the table and hold no counts.
    if (line.empty() || line.front() == '-') continue;
    const auto fields = split_white_space(line);
    if (fields.size() < 6) continue;
    // Other libraries' rows are read the same way and dropped with the file.
    if (fields[0] != "TOTAL") continue;
    // A field that is not a whole number counts as 0 and does not discard the row.
    auto count = [&](std::size_t k) { return static_cast<double>(strict_int(fields[k]).value_or(0)); };
    // "TOTAL 100 80 (80%) 20 (20%)" splits into six fields: reads 100 at 1, unique 80 at 2 and
    // duplicates 20 at 4. Fields 3 and 5 are passed over, and the shares are worked out again from
    // the counts.
    total = TotalRow{count(1), count(2), count(4)};
  }
  return total;
}

}  // namespace

PbmarkdupModule::PbmarkdupModule()
    : GroupHModule(
          BaseReportfoldModule("pbmarkdup", "pbmarkdup", "pbmarkdup", "https://github.com/PacificBiosciences/pbmarkdup",
                               "\n                 takes one or multiple sequencing chips of an amplified libray"
                               "\n                 as HiFi reads and marks or removes duplicates."
                               "\n                 ")) {}

std::optional<std::string> PbmarkdupModule::run() {
  // Being a function-local static, the pattern is compiled once, on the first call. " +" accepts
  // runs of spaces, so the width of the columns does not matter.
  static const core::Regex kHeader = *core::Regex::compile("^LIBRARY +READS +UNIQUE MOLECULES +DUPLICATE READS");
  for (const Json& f : base.find_log_files("pbmarkdup")) {
    const std::string text = text_entry(f, "f");
    const auto lines = text_lines(text);
    if (lines.empty()) continue;
    if (!kHeader.search(trim_unicode(lines[0]))) {
      if (kPbmarkdupLog.on(LogLevel::Debug))
        kPbmarkdupLog(LogLevel::Debug, "Can't parse file '" + text_entry(f, "fn") + "', unknown header");
      continue;
    }
    const auto total = total_row(lines);
    if (!total) continue;
    const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
    if (s_name.empty()) continue;
    if (samples.count(s_name) && kPbmarkdupLog.on(LogLevel::Debug))
      kPbmarkdupLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    Json record = Json::object();
    // Both shares use the total reads as their base: 100 * 80 / 100 gives 80. The fields are
    // doubles, so nothing is cut, and a read count of 0 yields a non-finite value for float_json
    // without trapping.
    record["unique_molecules"] = float_json(100 * total->unique / total->reads);
    record["duplicate_reads"] = float_json(100 * total->duplicates / total->reads);
    base.note_record(samples, s_name, f);
    samples[s_name] = std::move(record);
  }
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kPbmarkdupLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " pbmarkdup reports");
  save_sample_table(base, samples, "reportfold_pbmarkdup");
  auto column = [](const char* title, const char* description, const char* scale) {
    return Json(
        {{"title", title}, {"description", description}, {"suffix", "%"}, {"min", 0}, {"max", 100}, {"scale", scale}});
  };
  // Built apart from the other column because it needs the extra "hidden" entry, which the helper
  // does not set.
  Json duplicates = column("% Duplicate Reads", "Percentage of duplicate reads", "RdYlGn-rev");
  duplicates["hidden"] = true;
  base.general_stats_addcols(
      sample_values(samples),
      {{"unique_molecules", column("% Unique Molecules", "Percentage of unique molecules", "RdYlGn")},
       {"duplicate_reads", std::move(duplicates)}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_pbmarkdup() { return std::make_unique<PbmarkdupModule>(); }

}  // namespace orvan::reportfold::modules
