#pragma once

// Reading values out of parsed reports and tool texts, shared by the parser modules: typed member
// lookups, the two number rules, integers, lines and base-position ranges, counts, and curves
// turned into plot points.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "reportfold/config/value.hpp"
#include "reportfold/report/plots.hpp"

namespace orvan::reportfold::modules {

using config::Json;

// The member when the value is an object holding it with that type, else nothing.
const Json* object_member(const Json& value, std::string_view key);
const Json* array_member(const Json& value, std::string_view key);
const Json* string_member(const Json& value, std::string_view key);
// The member's text, or empty when absent or not text.
std::string text_member(const Json& value, std::string_view key);

// Only a JSON number, as a float.
std::optional<double> number_strict(const Json& value);
// A JSON number, true/false as 1/0, or a text read as a float literal.
std::optional<double> number_loose(const Json& value);
// The value to store for a number read loosely: a JSON number as it is, anything else as the
// float it reads as; null when that is not finite.
Json stored_number(const Json& value, double read);

// A signed 64-bit integer from a text (blanks around, "_" anywhere dropped), a number (truncated
// and saturated), or true/false; nothing otherwise.
std::optional<std::int64_t> py_int_value(const Json& value);
// Lines split at every line boundary (LF, VT, FF, CR, CR LF, FS, GS, RS, NEL, LS, PS); no empty
// last line for a final boundary.
std::vector<std::string_view> py_splitlines(std::string_view text);
// One position from a base-position label ("7", "10-14", a number), or the error text.
std::variant<std::int64_t, std::string> avg_bp_from_range(const Json& value);
// The n largest counts, equal counts in insertion order.
std::vector<std::pair<std::string, std::int64_t>> most_common_i64(
    const std::vector<std::pair<std::string, std::int64_t>>& counts, std::size_t n);

// One sample's points (x as a JSON integer) from position -> value.
report::linegraph_1_19::Points curve_points(const std::unordered_map<std::int64_t, double>& curve);
// A data set: every sample, one without points as an empty list.
report::linegraph_1_19::Dataset curve_dataset(
    const std::unordered_map<std::string, std::unordered_map<std::int64_t, double>>& curves);

}  // namespace orvan::reportfold::modules
