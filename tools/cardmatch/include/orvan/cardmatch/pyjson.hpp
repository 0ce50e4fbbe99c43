// The program's only JSON text writer: compact text with ", " and ": " separators, ASCII-only
// strings and the shortest round-trip reals, as the result documents are exchanged in.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace orvan::cardmatch {

using Json = nlohmann::ordered_json;

std::string dumps(const Json& value);
void write_value(std::string& out, const Json& value);
void write_string(std::string& out, std::string_view text);
std::string python_repr(double x);
// A value as a table cell shows it: null empty, booleans True/False, strings bare.
std::string python_str(const Json& value);

}  // namespace orvan::cardmatch
