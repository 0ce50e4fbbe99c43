/*
 * Turns "start:end" text into two signed positions, then maps them onto a sequence of known
 * length. Parsing has no length to check against, so zero, negative and reversed positions pass
 * through and are settled only in resolve_region. Bad text comes back as the string alternative of
 * the variant, not as an exception.
 */
#include "region.hpp"

#include <algorithm>
#include <charconv>

namespace orvan::molbench {

namespace {
std::variant<std::int64_t, std::string> parse_int(std::string_view s) {
  if (s.empty()) return std::string("cannot parse integer from empty string");
  const bool negative = s[0] == '-';
  std::string_view digits = (s[0] == '+' || s[0] == '-') ? s.substr(1) : s;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::string("invalid digit found in string");
  std::int64_t v = 0;
  // from_chars accepts a leading minus but no plus, so only the minus is put back: "+5" is read as
  // "5".
  const std::string text = (negative ? "-" : "") + std::string(digits);
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range)
    return std::string(negative ? "number too small to fit in target type" : "number too large to fit in target type");
  return v;
}
}  // namespace

std::variant<Region, std::string> parse_region(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
    return "invalid region: " + std::string(text);
  const auto a = parse_int(text.substr(0, colon));
  if (auto* e = std::get_if<std::string>(&a)) return *e;
  const auto b = parse_int(text.substr(colon + 1));
  if (auto* e = std::get_if<std::string>(&b)) return *e;
  return Region{std::get<std::int64_t>(a), std::get<std::int64_t>(b)};
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> resolve_region(const Region& r, std::uint64_t len) {
  if (len == 0) return std::nullopt;
  // Computed in a wider type so positions near the 64-bit limits cannot overflow.
  const auto L = static_cast<__int128>(len);
  __int128 s = r.start, e = r.end;
  // With len 10, -3:-1 becomes 8:10 and returns {7, 10}.
  if (s < 0) s += L + 1;
  if (e < 0) e += L + 1;
  s = std::min<__int128>(std::max<__int128>(s, 1), L);
  // The end may drop to 0 while the start stays at least 1, so 0:0 selects nothing.
  e = std::min<__int128>(std::max<__int128>(e, 0), L);
  if (s > e) return std::nullopt;
  return std::make_pair(static_cast<std::uint64_t>(s - 1), static_cast<std::uint64_t>(e));
}

}  // namespace orvan::molbench
