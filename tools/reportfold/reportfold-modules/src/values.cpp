/*
 * Reads loosely typed JSON and text into definite C++ values, and shapes counts and curves for
 * plots. The member lookups share one guarded search and differ only in the kind they accept,
 * giving null for both an absent key and a wrong kind. The integer readers share plain_integer for
 * text and saturate for floating-point values, so text out of range is refused while a number out
 * of range is clamped. Nothing here keeps state. Returned pointers and string views point into the
 * caller's argument, which must outlive them.
 */
#include "reportfold/modules/values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

#include "orvan/base/quoted.hpp"
#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/report/py.hpp"

namespace orvan::reportfold::modules {
namespace {

const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(std::string(key));
  return it == value.end() ? nullptr : &*it;
}

// Optional sign then ASCII digits only, within the signed 64-bit range.
std::optional<std::int64_t> plain_integer(std::string_view text) {
  // The plus is removed by hand because from_chars does not accept one. After a plus no minus is
  // allowed, so "+-5" fails the digit test below.
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  std::string_view digits = !plus && !text.empty() && text.front() == '-' ? text.substr(1) : text;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The digits are already checked, so what fails here is a value out of range:
  // "9223372036854775808" gives nothing, not the largest integer.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::int64_t saturate(double x) {
  // 2^63 is exact as a double while the largest 64-bit integer is not, hence >= above and a plain
  // < below: -2^63 itself still fits. Casting a double out of range is undefined, and NaN would
  // pass both tests, so callers must check for finite values first.
  constexpr double kTop = 9223372036854775808.0;  // 2^63
  if (x >= kTop) return std::numeric_limits<std::int64_t>::max();
  if (x < -kTop) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(x));
}

std::string quoted_form(std::string_view text) { return base::escaped_text(text, base::kMessageNulStyle); }

// Meant for NaN and the infinities only; a finite value would also come out as one of the
// infinities.
std::string float_text(double x) {
  if (std::isnan(x)) return "NaN";
  return x > 0 ? "inf" : "-inf";
}

}  // namespace

const Json* object_member(const Json& value, std::string_view key) {
  const Json* m = member(value, key);
  return m && m->is_object() ? m : nullptr;
}

const Json* array_member(const Json& value, std::string_view key) {
  const Json* m = member(value, key);
  return m && m->is_array() ? m : nullptr;
}

const Json* string_member(const Json& value, std::string_view key) {
  const Json* m = member(value, key);
  return m && m->is_string() ? m : nullptr;
}

// An absent key, a value of another kind and an empty string all give the same empty result.
std::string text_member(const Json& value, std::string_view key) {
  const Json* m = string_member(value, key);
  return m ? m->get<std::string>() : std::string();
}

std::optional<double> number_strict(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

std::optional<double> number_loose(const Json& value) { return report::py::py_float_value(value); }

// A value that is already a JSON number is returned as it stands, so an integer 5 does not turn
// into 5.0. The parsed reading is stored only for other kinds, and a reading that is not finite
// becomes null.
Json stored_number(const Json& value, double read) {
  if (!std::isfinite(read)) return Json();
  if (value.is_number()) return value;
  return Json(read);
}

std::optional<std::int64_t> py_int_value(const Json& value) {
  if (value.is_string()) {
    std::string text(base::utf8::trim(value.get_ref<const std::string&>()));
    // Underscores are dropped before parsing, so "1_000" reads as 1000.
    std::erase(text, '_');
    return plain_integer(text);
  }
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number()) {
    const double x = value.get<double>();
    if (!std::isfinite(x)) return std::nullopt;
    // Fractions are cut toward zero: 7.9 gives 7 and -7.9 gives -7.
    return saturate(x);
  }
  return std::nullopt;
}

// Lines come without their terminators, and a final terminator adds no empty line: "a\r\nb\n"
// gives "a" and "b". An empty text gives no lines.
std::vector<std::string_view> py_splitlines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    // Plain char may be signed, and then the comparisons with 0xc2 and 0xe2 below would never
    // hold.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t width = 0;  // length of the boundary at i, 0 when none
    if (c == '\n' || c == 0x0b || c == 0x0c || c == 0x1c || c == 0x1d || c == 0x1e) {
      width = 1;
    } else if (c == '\r') {
      // A carriage return and line feed together are one boundary; counted apart they would add an
      // empty line.
      width = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
      width = 2;
    } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      width = 3;
    }
    if (width == 0) {
      ++i;
      continue;
    }
    lines.push_back(text.substr(start, i - start));
    i += width;
    start = i;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Gives the length as an integer, or an error message as the string alternative. A range gives its
// midpoint, cut to a whole number: "75-100" is 25 * 0.5 + 75 = 87.5, so 87.
std::variant<std::int64_t, std::string> avg_bp_from_range(const Json& value) {
  double x = 0;
  if (value.is_number()) {
    x = value.get<double>();
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // The first dash splits the text, so in "-5" it is a separator with an empty left side, not a
    // minus sign.
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
      // Without a dash only a whole number is accepted: "75" passes, "75.5" gives the message.
      if (auto n = plain_integer(base::utf8::trim(text))) return *n;
      return "invalid literal for int(): " + quoted_form(text);
    }
    const std::string left = text.substr(0, dash), right = text.substr(dash + 1);
    const auto l = report::py::py_float(left);
    if (!l) return "could not convert string to float: " + quoted_form(left);
    const auto r = report::py::py_float(right);
    if (!r) return "could not convert string to float: " + quoted_form(right);
    x = (*r - *l) * 0.5 + *l;
  } else {
    return "int() argument: " + value.dump();
  }
  if (!std::isfinite(x)) return "cannot convert " + float_text(x) + " to int";
  return saturate(x);
}

std::vector<std::pair<std::string, std::int64_t>> most_common_i64(
    const std::vector<std::pair<std::string, std::int64_t>>& counts, std::size_t n) {
  auto out = counts;
  // The stable sort keeps equal counts in their input order, which decides who survives the cut:
  // a=2, b=5, c=2 with n=2 gives b, a.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (out.size() > n) out.resize(n);
  return out;
}

report::linegraph_1_19::Points curve_points(const std::unordered_map<std::int64_t, double>& curve) {
  report::linegraph_1_19::Points points;
  points.reserve(curve.size());
  // Points follow the map's iteration order, which is unspecified, so they are not sorted by x.
  for (const auto& [x, y] : curve) points.emplace_back(Json(x), y);
  return points;
}

report::linegraph_1_19::Dataset curve_dataset(
    const std::unordered_map<std::string, std::unordered_map<std::int64_t, double>>& curves) {
  report::linegraph_1_19::Dataset data;
  for (const auto& [sample, curve] : curves) data.emplace_back(sample, curve_points(curve));
  return data;
}

}  // namespace orvan::reportfold::modules
