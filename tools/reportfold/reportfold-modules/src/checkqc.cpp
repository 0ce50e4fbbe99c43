// The run-folder checker's JSON reports: each finding of each check becomes (part of) a row named
// after what it is about, with the measured value and how far it lies past its threshold.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {
namespace {

// A missing key and a value of another type both read as 0, so callers cannot tell them from a
// measured zero.
double checkqc_number(const Json& data, const char* key) {
  const auto it = data.find(key);
  return it != data.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Gives an empty string for a missing or non-text member, so the callers need no check of their
// own.
std::string checkqc_text(const Json& data, const char* key) {
  const auto it = data.find(key);
  return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Compiled once, on first use. The result is dereferenced unchecked, so a changed pattern must
// still compile. Groups 1 to 3 are the index, the lane and the percentage: "Index: ATTC+GGCA on
// lane: 2 was significantly overrepresented (12.5%)" gives ATTC+GGCA, 2 and 12.5.
const core::Regex& checkqc_index_pattern() {
  static const core::Regex re =
      *core::Regex::compile(R"(Index: ([ATGC+]+) on lane: (\d+) was significantly overrepresented \(([0-9.]+)%\))");
  return re;
}

}  // namespace

CheckqcModule::CheckqcModule()
    : GroupIModule(BaseReportfoldModule("checkqc", "CheckQC", "checkqc", "https://github.com/Molmed/checkQC",
                                        "Checks a set of quality criteria against an Illumina runfolder.", std::nullopt,
                                        "10.21105/joss.00556")) {}

// Walks the known handlers, then each one's findings, and writes every finding into a row of the
// member map. Malformed JSON is logged and dropped, while entries of an unexpected shape are
// passed over silently.
void CheckqcModule::parse_logs(const Json& f) {
  Json doc;
  try {
    doc = parse_log_json(text_entry(f, "f"));
  } catch (const Json::exception& e) {
    ModuleLog(base.key)(LogLevel::Warn, std::string("Could not parse CheckQC JSON: ") + e.what());
    return;
  }
  if (!doc.is_object()) return;
  base.add_data_source(f);
  base.add_software_version("");
  constexpr std::array<const char*, 6> handlers = {
      "ReadsPerSampleHandler",         "ClusterPFHandler",        "Q30Handler", "ErrorRateHandler",
      "UndeterminedPercentageHandler", "UnidentifiedIndexHandler"};
  // The handlers run in this fixed order, not in the document's. That matters because some build
  // the same row name, and a key written by both then keeps the later handler's value.
  for (const std::string handler : handlers) {
    const auto entries = doc.find(handler);
    if (entries == doc.end() || !entries->is_array()) continue;
    for (const Json& entry : *entries) {
      if (!entry.is_object()) continue;
      const auto data_it = entry.find("data");
      if (data_it == entry.end() || !data_it->is_object()) continue;
      const Json& data = *data_it;
      const auto type = entry.find("type");
      // Anything but the exact text "error", a missing type included, counts as a warning.
      const bool error = type != entry.end() && type->is_string() && *type == "error";
      // Lane and read become parts of row names, and an absent one appears as 0.
      const std::string lane = std::to_string(json_int(data, "lane").value_or(0));
      const std::string read = std::to_string(json_int(data, "read").value_or(0));
      // Finds or creates the row. Indexing the map makes a null value for a new name, which is
      // turned into an object, while an existing row keeps its fields so that findings add up.
      auto row_at = [&](const std::string& name) -> Json& {
        Json& row = rows[name];
        if (!row.is_object()) row = Json::object();
        return row;
      };
      // One finding writes one of the two keys, so a row holds both only when findings of both
      // severities reached it.
      auto set_difference = [&](Json& row, double difference) {
        row[error ? "missing_error" : "missing_warning"] = float_json(difference);
      };
      if (handler == "ReadsPerSampleHandler") {
        Json& row = row_at(base.clean_s_name(checkqc_text(data, "sample_name") + " - Lane " + lane, f));
        row["handler"] = handler;
        row["read_num"] = float_json(checkqc_number(data, "sample_reads"));
        row["threshold"] = float_json(checkqc_number(data, "threshold"));
        // Too few reads is the failure here, so the value is subtracted from the threshold: 10
        // wanted and 7.5 found gives 2.5.
        set_difference(row, checkqc_number(data, "threshold") - checkqc_number(data, "sample_reads"));
      } else if (handler == "ClusterPFHandler") {
        Json& row = row_at(base.clean_s_name(lane, f));
        row["handler"] = handler;
        row["lane_pf"] = float_json(checkqc_number(data, "lane_pf"));
        // The threshold is in millions and the measured value in single clusters, hence the
        // factor: 180 against 150000000 gives 30000000.
        set_difference(row, checkqc_number(data, "threshold") * 1000000 - checkqc_number(data, "lane_pf"));
      } else if (handler == "Q30Handler") {
        Json& row = row_at(base.clean_s_name(lane + " - R" + read, f));
        row["handler"] = handler;
        row["percent_q30"] = float_json(checkqc_number(data, "percent_q30"));
        set_difference(row, checkqc_number(data, "threshold") - checkqc_number(data, "percent_q30"));
      } else if (handler == "ErrorRateHandler") {
        Json& row = row_at(base.clean_s_name(lane + " - R" + read, f));
        row["handler"] = handler;
        row["threshold"] = float_json(checkqc_number(data, "threshold"));
        // A high error rate is the failure, so the subtraction is turned round compared with the
        // read and Q30 checks: 3.0 against 2.5 gives 0.5.
        set_difference(row, checkqc_number(data, "error_rate") - checkqc_number(data, "threshold"));
      } else if (handler == "UndeterminedPercentageHandler") {
        const auto undetermined = data.find("percentage_undetermined");
        double percentage = 0.0;
        if (undetermined != data.end() && undetermined->is_string()) {
          const std::string text = undetermined->get<std::string>();
          // "N/A" stands for a lane without yield. It gets a row of its own, with the suffix added
          // after cleaning so that no cleaning rule can cut it off, and has no difference to
          // record.
          if (text == "N/A") {
            Json& row = row_at(base.clean_s_name(lane, f) + "_zero_yield");
            row["handler"] = "ZeroYield";
            row["lane"] = json_int(data, "lane").value_or(0);
            continue;
          }
          percentage = strict_float(text).value_or(0.0);
        }
        Json& row = row_at(base.clean_s_name(lane, f));
        row["handler"] = handler;
        row["phix"] = float_json(checkqc_number(data, "phix_on_lane"));
        row["threshold"] = float_json(checkqc_number(data, "threshold"));
        // The distance is taken from computed_threshold, while the row shows the plain threshold,
        // so the two columns need not add up.
        set_difference(row, percentage - checkqc_number(data, "computed_threshold"));
      } else {
        // The last handler gives its facts only inside the message text, so a message the pattern
        // does not match yields no row.
        const auto g = checkqc_index_pattern().captures(checkqc_text(data, "msg"));
        if (!g) continue;
        Json& row = row_at(base.clean_s_name((*g)[1], f));
        row["handler"] = handler;
        // The lane is part of the key, so an index found on several lanes fills one row: lane 2 at
        // 12.5% becomes lane_2_overrep = 12.5.
        row["lane_" + std::to_string(strict_int((*g)[2]).value_or(0)) + "_overrep"] =
            float_json(strict_float((*g)[3]).value_or(0.0));
      }
    }
  }
}

// Parsing fills the rows from all files before the filter runs. The count logged is therefore of
// rows left, not of files read.
std::optional<std::string> CheckqcModule::run() {
  for (const Json& f : base.find_log_files("checkqc")) parse_logs(f);
  rows = base.ignore_samples(std::move(rows));
  if (rows.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(rows.size()) + " checkqc reports");
  save_sample_table(base, rows, "checkqc");
  const SampleValues values = sample_values(rows);
  base.general_stats_addcols(values, {});  // one plain column per key found
  base.add_table_section("Checkqc Statistics", "checkqc-stats", "Parsed statistics from Checkqc.", values);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_checkqc() { return std::make_unique<CheckqcModule>(); }

}  // namespace orvan::reportfold::modules
