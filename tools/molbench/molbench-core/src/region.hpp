// "start:end" stretches of a sequence: 1-based, inclusive, negative positions from the end.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace orvan::molbench {

struct Region {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// The region, or the error text.
std::variant<Region, std::string> parse_region(std::string_view text);
// 0-based half-open range of a sequence of length `len`; none when no base is selected
// (always none for an empty sequence).
std::optional<std::pair<std::uint64_t, std::uint64_t>> resolve_region(const Region& r, std::uint64_t len);

}  // namespace orvan::molbench
