#pragma once

// The table builder of General Statistics and of module table sections, the HTML id registry and
// the colour scales the table cells are tinted with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reportfold/config/json.hpp"
#include "reportfold/config/value.hpp"

namespace orvan::reportfold::report {

using config::Json;

namespace table_1_19 {

// One block of a table: column key -> header options, and sample -> column key -> value.
struct TableSection {
  Json headers = Json::object();
  Json rows = Json::object();
};

struct TableOutput {
  std::string html;
  // One per given section, in order: headers completed with the builder's defaults, and rows.
  std::vector<TableSection> sections;
  // sample -> column -> value, for the data folder ("namespace-key" columns when namespaced).
  Json raw = Json::object();
};

// Cleans the id (surrounding blanks and "_", "rfz_" before a text that does not start with an
// ASCII letter, other characters than letters, digits, "_" and "-" folded to "_"), makes it unique
// in the registry with "-1", "-2", ..., records and returns it.
std::string save_htmlid(const std::string& id, std::vector<std::string>& registry);

// Header options read: title, description, namespace, scale, format, min, max, ceiling, floor,
// minRange, colour, hidden, placement, shared_key, modify, suffix, rid. Table configuration: id,
// table_title, no_beeswarm (and others carried). Ids are issued through the registry.
TableOutput plot(std::vector<TableSection> sections, Json table_config, const Json& config,
                 std::vector<std::string>& registry);

}  // namespace table_1_19

namespace colour_1_19 {

// start + i * step for each i of [first, last).
std::vector<double> linspace(double start, double step, std::int64_t first, std::int64_t last);
// "#abc" -> "#aabbcc" (after trimming); other texts trimmed only.
std::string parse_colour(std::string_view colour);
// The colour of a value on a named scale ("Blues", "RdYlGn", "RdYlGn-rev", ...) between min and
// max, as "#rrggbb"; nothing for an unknown scale name.
std::optional<std::string> scale_colour(std::string_view scale, double value, double min, double max);

}  // namespace colour_1_19

}  // namespace orvan::reportfold::report
