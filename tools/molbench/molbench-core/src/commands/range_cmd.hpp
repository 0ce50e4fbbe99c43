// The range command: the records at a range of positions of each input (negative: from the end).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "../io.hpp"

namespace orvan::molbench {

// A signed decimal integer over the 64-bit range; throws base::Error with the reader's message.
std::int64_t parse_decimal_int(const std::string& text);
// "start:end" checked against the accepted forms; throws base::Error with the reason.
std::pair<std::int64_t, std::int64_t> parse_range_spec(const std::string& text);
// Writes the selected records of one input; returns how many were written.
std::uint64_t run_range(LineReader& in, OutputWriter& out, const std::optional<std::string>& range);

}  // namespace orvan::molbench
