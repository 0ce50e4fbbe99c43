// The process environment as the run driver and the table choice read it, replaceable in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvan::taxsorter {

// A variable's raw value, nothing when unset.
using Environment = std::function<std::optional<std::string>(const char* name)>;

Environment process_environment();

// Decimal digits with an optional leading "+" that fit in 64 bits; nothing otherwise.
std::optional<std::uint64_t> parse_u64(const std::string& text);

// Set and valid UTF-8.
std::optional<std::string> unicode_value(const Environment& env, const char* name);

}  // namespace orvan::taxsorter
