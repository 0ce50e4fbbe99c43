// repr, str and float() forms, and the JSON text styles.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "orvan/base/numfmt.hpp"
#include "orvan/base/quoted.hpp"
#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/text_case.hpp"
#include "reportfold/report/py.hpp"

namespace orvan::reportfold::report::py {
namespace {

// Writes cp as UTF-8, picking the shortest of the four lengths. U+20AC takes the third branch and
// gives E2 82 AC.
void append_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Code points of a text; bytes that are not UTF-8 count as U+FFFD.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t before = pos;
    auto cp = base::utf8::next_code_point(text, pos);
    if (!cp) {
      out.push_back(0xFFFD);
      // Guarantees progress when the decoder did not move past a bad byte.
      if (pos == before) ++pos;
    } else {
      out.push_back(*cp);
    }
  }
  return out;
}

// Pads value with zeros to the given digits: prefix "\\x" with 10 digits' value 0x1b and digits 2
// gives \x1b. The longest form used here, \U with eight digits, takes 11 bytes with its
// terminator, which fits buf.
void hex_escape(std::string& out, const char* prefix, unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, value);
  out += buf;
}

// Tells whether py_repr_str() may show a code point as it is. A code point outside the table
// counts as printable, ASCII controls included, so the caller must deal with those below 128
// first.
bool printable(char32_t cp) {
  struct Range {
    char32_t from, to;
  };
  static constexpr Range hidden[] = {{0x80, 0xA0},       {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},
                                     {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x1680, 0x1680},   {0x180E, 0x180E},
                                     {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},
                                     {0x3000, 0x3000},   {0xE000, 0xF8FF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
                                     {0x110BD, 0x110BD}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
                                     {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF}};
  for (const auto& r : hidden)
    if (cp >= r.from && cp <= r.to) return false;
  return true;
}

// A decimal literal: one optional sign, digits with an optional point (a digit on at least one
// side), an optional exponent with at least one digit.
bool decimal_literal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // "5." and ".5" pass with one digit, while "." and "+" stop here.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // The entire text must be used up, so "1.5x" is refused.
  return i == s.size();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string py_repr_float(double x) { return base::format_python_repr(x); }

// Quotes with ' unless the text holds a ' and no ", so that it's becomes "it's" without escapes.
// With both kinds present, ' is the quote and the inner ones are escaped.
std::string py_repr_str(std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  const char quote = (has_single && !has_double) ? '"' : '\'';
  std::string out(1, quote);
  for (char32_t cp : code_points(text)) {
    if (cp == '\t')
      out += "\\t";
    else if (cp == '\n')
      out += "\\n";
    else if (cp == '\r')
      out += "\\r";
    else if (cp == '\\')
      out += "\\\\";
    else if (cp == static_cast<char32_t>(quote))
      out += std::string("\\") + quote;
    else if (cp < 32 || cp == 127)
      hex_escape(out, "\\x", cp, 2);
    else if (cp < 128)
      out += static_cast<char>(cp);
    else if (printable(cp))
      append_code_point(out, cp);
    else if (cp < 256)
      hex_escape(out, "\\x", cp, 2);
    else if (cp < 65536)
      hex_escape(out, "\\u", cp, 4);
    else
      hex_escape(out, "\\U", cp, 8);
  }
  out += quote;
  return out;
}

// Builds the text recursively. Strings inside lists and dicts are quoted through py_repr_str(),
// and entries keep the order in which the value iterates.
std::string py_repr(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "None";
    case Json::value_t::boolean:
      return v.get<bool>() ? "True" : "False";
    case Json::value_t::number_unsigned:
      return std::to_string(v.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return std::to_string(v.get<std::int64_t>());
    case Json::value_t::number_float:
      return py_repr_float(v.get<double>());
    case Json::value_t::string:
      return py_repr_str(v.get_ref<const std::string&>());
    case Json::value_t::array: {
      std::string out = "[";
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ", ";
        first = false;
        out += py_repr(item);
      }
      return out + "]";
    }
    case Json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        out += py_repr_str(it.key()) + ": " + py_repr(it.value());
      }
      return out + "}";
    }
    default:
      return "None";
  }
}

// Only a string at the top level loses its quotes; strings inside a container still go through
// py_repr().
std::string py_str(const Json& v) { return v.is_string() ? v.get<std::string>() : py_repr(v); }

// Checks the spelling completely before strtod sees it, and returns nullopt for text that is not a
// number.
std::optional<double> py_float(std::string_view given) {
  const std::string_view trimmed = base::utf8::trim(given);
  if (trimmed.empty()) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] != '_') {
      text += trimmed[i];
      continue;
    }
    // An underscore must stand between two digits: "1_000" reads as 1000, while "_1", "1_" and
    // "1__0" are refused.
    if (i == 0 || i + 1 == trimmed.size() || !is_digit(trimmed[i - 1]) || !is_digit(trimmed[i + 1]))
      return std::nullopt;
  }
  std::size_t signs = 0;
  while (signs < text.size() && (text[signs] == '+' || text[signs] == '-')) ++signs;
  // Only signs were given. This also makes sure that rest below is not empty when rest[0] is read.
  if (signs == text.size()) return std::nullopt;
  const std::string rest = lower_ascii(std::string_view(text).substr(signs));
  if (rest == "nan" || rest == "inf" || rest == "infinity") {
    // The words are matched with all signs removed, so a doubled sign has to be refused here. For
    // numbers, decimal_literal() does it by allowing one sign.
    if (signs > 1) return std::nullopt;
    if (rest == "nan") return std::nan("");
    return text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  if (!is_digit(rest[0]) && rest[0] != '.') return std::nullopt;
  // strtod alone would accept hexadecimal and would stop quietly at trailing characters, so the
  // form is checked first.
  if (!decimal_literal(text)) return std::nullopt;
  // Correctly rounded; out-of-range magnitudes become infinity or zero.
  return std::strtod(text.c_str(), nullptr);
}

// Numbers and booleans convert directly and strings are parsed by py_float(). Null, arrays and
// objects have no value. Integers beyond 2^53 may be rounded to a nearby double.
std::optional<double> py_float_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean:
      return v.get<bool>() ? 1.0 : 0.0;
    case Json::value_t::number_unsigned:
      return static_cast<double>(v.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return static_cast<double>(v.get<std::int64_t>());
    case Json::value_t::number_float:
      return v.get<double>();
    case Json::value_t::string:
      return py_float(v.get_ref<const std::string&>());
    default:
      return std::nullopt;
  }
}

// Escaper for keys and strings in the indented style written by dump().
void dump_str(std::string_view text, std::string& out) {
  // File names that are not UTF-8 reach the data: their bad bytes become U+FFFD, so what is
  // written stays JSON.
  base::append_escaped(out, text, base::kJsonStyle);
}

// Escaper for the one-line style written by dump_compact(), where characters outside ASCII are
// written as escapes.
void dump_str_ascii(std::string_view text, std::string& out) {
  // DEL is kept as it is, as these pages' data have always held it.
  base::append_escaped(out, text, {.short_bf = true, .non_ascii = base::EscapeStyle::NonAscii::Escaped});
}

// Writes v with one entry per line. depth is the level of v itself: its entries are indented by
// depth + 1 steps and its closing bracket by depth. With indent 2, {"a": [1]} at depth 0 puts "a"
// after 2 spaces, 1 after 4 and "]" after 2. The caller has already placed the cursor, so no
// indentation comes before the opening bracket.
void dump(const Json& v, std::size_t indent, std::size_t depth, std::string& out) {
  const bool is_array = v.is_array();
  if (!is_array && !v.is_object()) {
    if (v.is_string())
      dump_str(v.get_ref<const std::string&>(), out);
    else
      base::append_python_json_scalar(out, v);
    return;
  }
  // Empty containers stay on one line, with no line break between the brackets.
  if (v.empty()) {
    out += is_array ? "[]" : "{}";
    return;
  }
  out += is_array ? '[' : '{';
  const std::string inner(indent * (depth + 1), ' ');
  bool first = true;
  for (auto it = v.begin(); it != v.end(); ++it) {
    out += first ? "\n" : ",\n";
    first = false;
    out += inner;
    // key() may be asked for objects only; the JSON library throws for an array iterator.
    if (!is_array) {
      dump_str(it.key(), out);
      out += ": ";
    }
    dump(it.value(), indent, depth + 1, out);
  }
  out += '\n';
  out += std::string(indent * depth, ' ');
  out += is_array ? ']' : '}';
}

// Writes v on one line, with a space after each comma and colon. sort_keys is handed down, so
// nested objects are sorted too.
void dump_compact(const Json& v, std::string& out, bool sort_keys) {
  if (v.is_string()) {
    dump_str_ascii(v.get_ref<const std::string&>(), out);
  } else if (v.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& item : v) {
      if (!first) out += ", ";
      first = false;
      dump_compact(item, out, sort_keys);
    }
    out += ']';
  } else if (v.is_object()) {
    // Keys and values are held by pointer to avoid copying subtrees. The pointers last because v
    // is not changed while they are in use.
    std::vector<const std::string*> keys;
    std::vector<const Json*> values;
    for (auto it = v.begin(); it != v.end(); ++it) {
      keys.push_back(&it.key());
      values.push_back(&it.value());
    }
    // Sorting moves indexes, which keeps the two lists in step. Keys compare by bytes, which for
    // UTF-8 is also code point order; without sorting, the object's own order remains.
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (sort_keys)
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return *keys[a] < *keys[b]; });
    out += '{';
    bool first = true;
    for (std::size_t i : order) {
      if (!first) out += ", ";
      first = false;
      dump_str_ascii(*keys[i], out);
      out += ": ";
      dump_compact(*values[i], out, sort_keys);
    }
    out += '}';
  } else {
    base::append_python_json_scalar(out, v);
  }
}

// Starts at depth 0 and adds no line break after the closing bracket.
std::string py_json_dumps(const Json& value, std::size_t indent) {
  std::string out;
  dump(value, indent, 0, out);
  return out;
}

std::string py_json_dumps_compact(const Json& value) {
  std::string out;
  dump_compact(value, out, false);
  return out;
}

std::string py_json_dumps_compact_sorted(const Json& value) {
  std::string out;
  dump_compact(value, out, true);
  return out;
}

std::string unicode_lower(std::string_view text, bool full) { return config::unicode_lower(text, full); }

}  // namespace orvan::reportfold::report::py
