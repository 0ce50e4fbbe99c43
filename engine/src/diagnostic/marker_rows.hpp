// Marker finder table rows as the results document shows them: column names across the
// two generations of headings, percentage metrics with provenance.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

// The heading to look up for an asked (older) heading: the asked one when the header has
// it, else its newer form when there is one, else the asked one.
std::string resolve_marker_column(const std::vector<std::string>& header, const std::string& asked);

// (metric key, older source heading)
using MetricRequest = std::pair<std::string, std::string>;

// The two metrics every marker finder row carries, in this order.
const std::vector<MetricRequest>& marker_metric_requests();

// One metric object per request: {"key", "value", "unit": "%", "provenance": {"file_id":
// "amr-source", "line", "field"}}. `row` maps column names to cell texts. Throws
// base::Error "invalid float literal" or "Métrique non finie".
nlohmann::json build_marker_metrics(const nlohmann::json& row, const std::vector<std::string>& header,
                                    std::uint64_t line, const std::vector<MetricRequest>& requests);

// A decimal floating-point text as the tables write it (sign, digits, fraction, exponent,
// or the words for infinity and not-a-number in any case); no surrounding blanks.
bool parse_float_literal(const std::string& text, double& out);

}  // namespace orvan::engine
