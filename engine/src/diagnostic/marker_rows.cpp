/*
 * Reads percentage cells from marker finder rows whose headings may be of the older or the newer
 * generation. Requests are written with older headings; build_marker_metrics resolves each against
 * the header, looks up the cell, then parses it strictly. A cell without a value becomes null,
 * while a malformed or non-finite one throws.
 */
#include "diagnostic/marker_rows.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <orvan/base/json.hpp>

#include "orvan/base/error.hpp"
#include "orvan/base/float_literal.hpp"

namespace orvan::engine {
namespace {

// Pairs of (older, newer) heading; the lookup goes from first to second only.
const std::pair<const char*, const char*> kNewerHeadings[] = {
    {"Gene symbol", "Element symbol"},
    {"Sequence name", "Element name"},
    {"Element type", "Type"},
    {"Element subtype", "Subtype"},
    {"Accession of closest sequence", "Closest reference accession"},
    {"% Identity to reference sequence", "% Identity to reference"},
    {"% Coverage of reference sequence", "% Coverage of reference"},
};

}  // namespace

// With "Element symbol" in the header, asking for "Gene symbol" gives "Element symbol". The newer
// name is returned without checking that the header has it, so callers must cope with a missing
// column.
std::string resolve_marker_column(const std::vector<std::string>& header, const std::string& asked) {
  if (std::find(header.begin(), header.end(), asked) != header.end()) return asked;
  for (const auto& [older, newer] : kNewerHeadings) {
    if (asked == older) return newer;
  }
  return asked;
}

const std::vector<MetricRequest>& marker_metric_requests() {
  static const std::vector<MetricRequest> requests = {
      {"reference_identity", "% Identity to reference sequence"},
      {"reference_coverage", "% Coverage of reference sequence"},
  };
  return requests;
}

bool parse_float_literal(const std::string& text, double& out) {
  // The grammar is checked before strtod, which would otherwise accept leading blanks, hexadecimal
  // or trailing text. On false, out is left untouched.
  if (!base::is_float_literal(text)) return false;
  // strtod reads every such literal (the infinities of any case too); a NaN of either sign is the one quiet NaN.
  const double value = std::strtod(text.c_str(), nullptr);
  out = std::isnan(value) ? std::nan("") : value;
  return true;
}

nlohmann::json build_marker_metrics(const nlohmann::json& row, const std::vector<std::string>& header,
                                    std::uint64_t line, const std::vector<MetricRequest>& requests) {
  nlohmann::json metrics = nlohmann::json::array();
  for (const auto& [key, heading] : requests) {
    std::string column = resolve_marker_column(header, heading);
    // Stays null when the column is missing, or its cell is not text, is empty or is "NA"; a cell
    // "0" gives the number 0.
    nlohmann::json value = nullptr;
    auto cell = row.find(column);
    if (cell != row.end() && cell->is_string()) {
      const std::string& text = cell->get_ref<const std::string&>();
      if (!text.empty() && text != "NA") {
        double number = 0;
        if (!parse_float_literal(text, number)) throw base::Error("invalid float literal");
        // "inf" and "nan" are valid literals, so they pass the parser and have to be refused here.
        if (!std::isfinite(number)) throw base::Error("Métrique non finie");
        value = number;
      }
    }
    // The field is the resolved heading, so the provenance names the newer column when that one
    // was used.
    metrics.push_back({{"key", key},
                       {"value", value},
                       {"unit", "%"},
                       {"provenance", {{"file_id", "amr-source"}, {"line", line}, {"field", column}}}});
  }
  return metrics;
}

}  // namespace orvan::engine
