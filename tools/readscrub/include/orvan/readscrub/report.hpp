// The JSON and HTML reports of a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvan/readscrub/filter_result.hpp"
#include "orvan/readscrub/options.hpp"
#include "orvan/readscrub/stats.hpp"

namespace orvan::base {
class OutputSet;
}

namespace orvan::readscrub {

// Everything the reports read; read 2 statistics are present for paired runs only.
struct ReportInput {
  const Options* options = nullptr;
  Stats* read1_before = nullptr;
  Stats* read1_after = nullptr;
  Stats* read2_before = nullptr;
  Stats* read2_after = nullptr;
  const FilterResult* filter = nullptr;
  std::optional<double> duplication_rate;
  const std::vector<std::int64_t>* insert_sizes = nullptr;
  std::vector<std::string> command;  // program path first
};

// C-style %g with 6 significant digits.
std::string g6(double v);
// Integer with comma thousands separators.
std::string format_number(std::int64_t v);

std::string json_report_text(const ReportInput& in);
std::string html_report_text(const ReportInput& in);
// Write the reports to options->json / options->html (through `outputs` when given, which
// then renames them into place at its commit); throw base::Error on failure.
void write_json_report(const ReportInput& in, base::OutputSet* outputs = nullptr);
void write_html_report(const ReportInput& in, base::OutputSet* outputs = nullptr);

}  // namespace orvan::readscrub
