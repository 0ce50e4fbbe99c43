// Plain-text field handling shared by the engine's readers of tool outputs and its checks of
// declared values: ASCII trimming, tab-separated fields and unsigned decimal numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::engine {

// `text` without leading and trailing ASCII white space (space, \t, \n, \v, \f, \r).
std::string trim_ascii(std::string_view text);

// The fields of `line` between tabs. With `limit` above 0, at most `limit` fields: the last
// keeps any further tabs. The views point into `line`.
std::vector<std::string_view> split_tabs(std::string_view line, std::size_t limit = 0);

// Decimal digits with one optional leading "+", at least one digit and no overflow of 64
// bits; nothing otherwise.
std::optional<std::uint64_t> parse_decimal(std::string_view text);

}  // namespace orvan::engine
