/*
 * Reads and prints doubles and splits lines into blank-separated fields, without depending on the
 * locale. The parser checks the whole grammar itself before std::from_chars converts the digits,
 * so partial matches are refused up front. It handles the sign separately and applies it at the
 * end.
 */
#include "orvan/asmqual/numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvan::asmqual {

namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
  // Setting bit 0x20 folds ASCII case. That is exact as long as one side is made of letters only,
  // as with the words compared here.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

}  // namespace

std::optional<double> parse_decimal_float(std::string_view text) {
  std::string_view t = text;
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (ascii_iequal(t, "inf") || ascii_iequal(t, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (ascii_iequal(t, "nan")) return std::numeric_limits<double>::quiet_NaN();
  std::size_t i = 0, int_digits = 0, frac_digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++int_digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++frac_digits;
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, "." and "e5"
  // don't.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  double v = 0;
  // std::from_chars refuses a leading '+', which is one reason the sign was removed earlier.
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as zero, as a decimal conversion rounds. Which of the
    // two it is follows from the power of ten of the first significant digit (a long run of digits
    // overflows without any exponent).
    const std::string_view mantissa = t.substr(0, t.find_first_of("eE"));
    // A zero mantissa can't be out of range, so a nonzero digit is found here.
    const std::size_t first = mantissa.find_first_of("123456789");
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    // For "1e400" the digit is at 0 and the point counts as 1, so magnitude is 0, then 400 with
    // the exponent: infinity. For "0.001e-400" it is -3, then -403: zero.
    std::int64_t magnitude = first < point ? static_cast<std::int64_t>(point - first) - 1
                                           : -static_cast<std::int64_t>(first - point);
    if (mantissa.size() < t.size()) {
      std::string_view e = t.substr(mantissa.size() + 1);
      const bool minus = !e.empty() && e.front() == '-';
      if (!e.empty() && (e.front() == '+' || e.front() == '-')) e.remove_prefix(1);
      std::int64_t exp = 0;
      // The cap keeps a very long exponent from overflowing the 64-bit value.
      for (char c : e) exp = std::min<std::int64_t>(exp * 10 + (c - '0'), 1'000'000'000);
      magnitude += minus ? -exp : exp;
    }
    v = magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ptr != t.data() + t.size()) {
    return std::nullopt;
  }
  // A negative underflow comes out as -0.0.
  return negative ? -v : v;
}

std::string shortest_fixed(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Fixed notation gets long at both extremes: the largest double has 309 digits before the point
  // and the smallest reaches 324 places after it. Both fit.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// The fields are views into line, so the caller must keep its text alive.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> out;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && space(line[i])) ++i;
    std::size_t j = i;
    while (j < line.size() && !space(line[j])) ++j;
    // Trailing blanks leave j equal to i, so no empty field is added.
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace orvan::asmqual
