#pragma once

// The module of the read-quality program's reports: its data texts (readlens_data.txt) and the
// zipped report folders that hold one.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/registry.hpp"
#include "reportfold/modules/tool_text.hpp"  // capitalise_word

namespace orvan::reportfold::modules {

// One parsed data text.
struct ReadlensSample {
  std::string name;
  std::string version;
  // section key ("per_base_sequence_quality", ...) -> status ("pass", "warn", "fail"), in order
  std::vector<std::pair<std::string, std::string>> statuses;
  // section key -> rows, each column key -> value (numbers where the cell reads as one)
  Json sections = Json::object();
  Json basic_statistics = Json::object();  // measure -> value
  std::optional<double> total_deduplicated_percentage;
};

// The data text's sections; the sample is named by the caller. Nothing when the text holds no
// section (not a data text, or cut before its first).
std::optional<ReadlensSample> parse_readlens_data(std::string_view text);
// The data text inside a zipped report folder, or nothing (with the reason) when the file is no
// readable zip or holds none. A data text that inflates beyond `limit` bytes is refused: a small
// zip can hold gigabytes.
std::variant<std::string, std::string> readlens_data_from_zip(const std::string& path, std::uint64_t limit = 50000000);

class ReadlensModule : public ReportfoldModule {
 public:
  ReadlensModule();
  std::string_view name() const override { return "readlens"; }
  std::optional<std::string> run() override;
  BaseReportfoldModule into_base() && override { return std::move(base); }

  BaseReportfoldModule base;
  std::vector<ReadlensSample> samples;  // first-stored order; a later one of a name replaces it
  Json general_stats_rows = Json::object();

 private:
  void add_sample(const Json& f, std::string_view text);
  // Once every file is read: each report of a name that does not stand is told, with the one
  // that does.
  void announce_replaced_reports() const;
  // The reports read of one sample name, in reading order. The program writes a report folder and
  // a zip of it, whose data text is the folder's own: the two files are one report. `root` is the
  // folder that holds the report (the folder's for its zip as for its data text).
  struct Read {
    std::vector<std::string> files;
    std::string root;
    std::string digest;
  };
  struct NameReads {
    std::vector<Read> reports;
    std::size_t standing = 0;  // the report of the file read last, whose figures are shown
  };
  std::map<std::string, NameReads> reads_;
};

void readlens_general_stats(ReadlensModule& module);
// sample -> points (x from the position labels of column `x_key`, y from `y_key`), or nothing
// when no sample has the section.
std::optional<std::vector<std::pair<std::string, std::vector<std::pair<Json, double>>>>> linegraph_data_avg_bp(
    const std::vector<ReadlensSample>& samples, const std::string& section, const std::string& x_key,
    const std::string& y_key);
// The status heat map: a row per section (in first-seen order, labelled as below), a column per
// sample, each cell the sample's pass (1), warn (0.5) or fail (0.25); empty where the sample's
// report lacks the section or gives another status.
Json readlens_status_heatmap_plot(const std::vector<ReadlensSample>& samples);
// A status row label from a section key: words capitalised, "Gc" as "GC".
std::string readlens_status_label(const std::string& section_key);

std::unique_ptr<ReportfoldModule> create_readlens();

}  // namespace orvan::reportfold::modules
