// str.format() with one value and the format-specification mini-language.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/report/py.hpp"

namespace orvan::reportfold::report::py {
namespace {

// Renderings ask for at most this many digits after the point; more is refused as invalid.
constexpr std::uint64_t kMaxDigits = 65535;

// Encodes one code point as one to four UTF-8 bytes: the lead byte carries the length mark and the
// top bits, and each later byte adds six bits under 0x80. U+00E9 takes the second branch and gives
// C3 A9. No range is checked, so the value should come from scalars().
void put_utf8(std::string& out, char32_t cp) {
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

// Decodes into code points so that fill, width and precision count characters rather than bytes.
// Bytes that cannot be decoded become U+FFFD instead of an error.
std::vector<char32_t> scalars(std::string_view text) {
  std::vector<char32_t> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t before = pos;
    auto cp = base::utf8::next_code_point(text, pos);
    out.push_back(cp ? *cp : 0xFFFD);
    // A failed decode may leave pos where it was; without this step the loop would not end.
    if (!cp && pos == before) ++pos;
  }
  return out;
}

std::size_t count_code_points(std::string_view text) { return scalars(text).size(); }

// x (finite, not negative) with `digits` digits after the point, correctly rounded.
std::string fixed(double x, std::uint64_t digits) {
  // The largest finite double has 309 digits before the point, so 400 spare bytes hold them and
  // the point whatever the precision.
  std::string buf(400 + digits, '\0');
  const auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, static_cast<int>(digits));
  (void)ec;
  buf.resize(static_cast<std::size_t>(end - buf.data()));
  return buf;
}

// x in exponential notation with `digits` after the point, exponent as e+NN; also gives the exponent.
std::string exponential(double x, std::uint64_t digits, int& exponent) {
  std::string buf(64 + digits, '\0');
  const auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::scientific, static_cast<int>(digits));
  (void)ec;
  buf.resize(static_cast<std::size_t>(end - buf.data()));
  const std::size_t e_at = buf.find('e');
  // The exponent is read back from the rounded text, so it includes a carry: 9.99 with one digit
  // prints as 1.0e+01 and gives 1, not 0.
  exponent = std::atoi(buf.c_str() + e_at + 1);
  return buf;  // to_chars already writes "e", the sign and at least two digits
}

std::string strip_zeros(std::string text) {
  // Without a point the zeros belong to the whole number: "100" must stay, while "1.500" becomes
  // "1.5" and "2.000" becomes "2".
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool is_one_of(std::optional<char32_t> c, std::u32string_view set) {
  return c && set.find(*c) != std::u32string_view::npos;
}

// Reads the parts in their fixed order, each optional, by moving i over the code points.
// "*>+08,.2f" gives fill '*', align '>', sign '+', the zero flag, width 8, grouping ',', precision
// 2 and kind 'f'. Whatever stands in the kind position is stored as it is; the formatting
// functions decide whether they accept it.
Formatted<FormatSpec> parse_spec(std::string_view text) {
  const std::vector<char32_t> s = scalars(text);
  FormatSpec spec;
  std::size_t i = 0;
  const auto is_align = [](char32_t c) { return c == '<' || c == '>' || c == '=' || c == '^'; };
  // The two-character form is tried first because the fill may itself be an alignment character:
  // "<>5" fills with '<' and aligns right.
  if (s.size() >= 2 && is_align(s[1])) {
    spec.fill = s[0];
    spec.align = s[1];
    i = 2;
  } else if (!s.empty() && is_align(s[0])) {
    spec.align = s[0];
    i = 1;
  }
  if (i < s.size() && (s[i] == '+' || s[i] == '-' || s[i] == ' ')) spec.sign = s[i++];
  if (i < s.size() && s[i] == '#') spec.alternate = true, ++i;
  // One leading zero is a flag and not part of the width: "08" sets zero and then width 8.
  if (i < s.size() && s[i] == '0') spec.zero = true, ++i;
  const auto number = [&](std::uint64_t& out) {
    out = 0;
    std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      const std::uint64_t digit = s[i] - '0';
      // Tests before multiplying that out * 10 + digit still fits in 64 bits, so a huge number is
      // refused instead of wrapping round.
      if (out > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
      out = out * 10 + digit;
      ++i;
    }
    return i > start;
  };
  if (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (!number(spec.width)) return FormatError::Invalid;
  }
  if (i < s.size() && (s[i] == ',' || s[i] == '_')) spec.grouping = s[i++];
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::uint64_t p = 0;
    // A point must be followed by a digit; "5." is invalid.
    if (i >= s.size() || s[i] < '0' || s[i] > '9' || !number(p)) return FormatError::Invalid;
    spec.precision = p;
  }
  if (i < s.size()) spec.kind = s[i++];
  if (i < s.size()) return FormatError::Invalid;
  return spec;
}

// Formats an integer given as sign and magnitude, which covers the whole signed and unsigned
// 64-bit ranges. Without a kind, or with d or n, it prints exact digits and refuses a precision.
Formatted<std::string> format_integer(bool negative, std::uint64_t magnitude, double as_double,
                                      const FormatSpec& spec) {
  if (is_one_of(spec.kind, U"Xbcox")) return FormatError::Invalid;
  if (!spec.kind || is_one_of(spec.kind, U"dn")) {
    if (spec.precision) return FormatError::Invalid;
    return finish_number(negative, std::to_string(magnitude), spec);
  }
  // The other kinds go through the double: 5 with ".2f" gives "5.00". float_body() drops the sign,
  // which is why negative is passed on separately.
  auto body = float_body(as_double, spec);
  if (auto* e = std::get_if<FormatError>(&body)) return *e;
  return finish_number(negative, std::get<std::string>(std::move(body)), spec);
}

}  // namespace

// Renders x, finite and not negative, with p significant digits, choosing between plain and
// exponential form. A precision of 0 counts as 1. Trailing zeros go unless alternate is set.
std::string general(double x, std::uint64_t p, bool alternate, bool upper_case) {
  const std::uint64_t P = p == 0 ? 1 : p;
  if (x == 0) return alternate ? "0." + std::string(P - 1, '0') : "0";
  int e = 0;
  // The form is chosen by the exponent after rounding. 9.999 with three digits becomes 1.00e+01,
  // so e is 1 and the plain form below needs one decimal: "10.0", stripped to "10".
  std::string text = exponential(x, P - 1, e);
  const auto strip = [&](std::string t) { return alternate ? t : strip_zeros(std::move(t)); };
  if (e < -4 || static_cast<std::int64_t>(e) >= static_cast<std::int64_t>(P)) {
    const std::size_t e_at = text.find('e');
    std::string out = strip(text.substr(0, e_at)) + text.substr(e_at);
    return upper_case ? upper(out) : out;
  }
  // A negative e wraps when cast, and the unsigned subtraction wraps it back: with P = 3 and e =
  // -4 this is 3 - 1 + 4 = 6 decimals, so 0.0001234 gives "0.000123". The test above keeps e below
  // P, so the result is not negative.
  return strip(fixed(x, P - 1 - static_cast<std::uint64_t>(e)));
}

// Gives the text of |x| without a sign, padding or grouping. The caller takes the sign from its
// own value and adds it through finish_number().
Formatted<std::string> float_body(double x, const FormatSpec& spec) {
  x = std::fabs(x);
  const std::uint64_t P = spec.precision.value_or(6);
  const auto kind = spec.kind;
  // Settled before the precision check and the conversions below, which expect a finite value.
  if (std::isnan(x) || std::isinf(x)) {
    std::string word = std::isnan(x) ? "nan" : "inf";
    if (is_one_of(kind, U"EFG")) word = upper(word);
    if (kind == U'%') word += "%";
    return word;
  }
  // This limit bounds the buffers in fixed() and exponential() and keeps their casts to int in
  // range.
  if (P > kMaxDigits) return FormatError::Invalid;
  if (is_one_of(kind, U"fF")) return fixed(x, P);
  if (is_one_of(kind, U"eE")) {
    int e = 0;
    std::string text = exponential(x, P, e);
    return kind == U'E' ? upper(text) : text;
  }
  if (kind == U'%') return fixed(100 * x, P) + "%";
  if (is_one_of(kind, U"gnG")) return general(x, P, spec.alternate, kind == U'G');
  if (!kind && spec.precision) {
    std::string text = general(x, *spec.precision, spec.alternate, false);
    // Without a kind, a float must still look like one: 3.0 with ".3" comes back as "3" and
    // becomes "3.0", while "1e+02" stays as it is.
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
  }
  if (!kind) return py_repr_float(x);
  return FormatError::Invalid;
}

// Last step for a number: groups the digits, picks the sign, then pads with right alignment as the
// default.
std::string finish_number(bool negative, std::string body, const FormatSpec& spec) {
  if (spec.grouping) {
    std::size_t run = 0;
    while (run < body.size() && body[run] >= '0' && body[run] <= '9') ++run;
    std::string grouping;
    put_utf8(grouping, *spec.grouping);
    std::string digits;
    // Only the leading run of digits is grouped, so decimals and exponents are untouched. A
    // separator goes in where a multiple of three digits remains: 1234567 gets one at i = 1 and i
    // = 4, giving 1,234,567.
    for (std::size_t i = 0; i < run; ++i) {
      if (i > 0 && (run - i) % 3 == 0) digits += grouping;
      digits += body[i];
    }
    body = digits + body.substr(run);
  }
  std::string sign;
  if (negative)
    sign = "-";
  else if (spec.sign == U'+')
    sign = "+";
  else if (spec.sign == U' ')
    sign = " ";
  return pad(sign, body, spec, U'>');
}

// Widens sign and body to spec.width, counted in code points. The sign is kept apart so that
// filling can go between it and the digits. A text that is already wide enough is never cut.
std::string pad(std::string_view sign, std::string_view body, const FormatSpec& spec, char32_t default_align) {
  const std::size_t length = count_code_points(sign) + count_code_points(body);
  if (spec.width <= length) return std::string(sign) + std::string(body);
  const std::uint64_t n = spec.width - length;
  // Zeros go after the sign: -42 with "06" needs three and gives "-00042".
  if (spec.zero && !spec.align) return std::string(sign) + std::string(n, '0') + std::string(body);
  std::string fill_char;
  put_utf8(fill_char, spec.fill.value_or(U' '));
  const auto fills = [&](std::uint64_t count) {
    std::string out;
    out.reserve(count * fill_char.size());
    for (std::uint64_t i = 0; i < count; ++i) out += fill_char;
    return out;
  };
  const char32_t align = spec.align.value_or(default_align);
  const std::string s(sign), b(body);
  if (align == U'<') return s + b + fills(n);
  // With an odd number of fill characters the extra one goes to the right: 5 splits into 2 and 3.
  if (align == U'^') return fills(n / 2) + s + b + fills(n - n / 2);
  if (align == U'=') return s + fills(n) + b;
  return fills(n) + s + b;
}

// Formats one JSON value by its type. An empty spec gives the plain text form, so true is "True"
// there but counts as 1 once there is a spec.
Formatted<std::string> py_format_value(const Json& v, std::string_view spec_text) {
  if (v.is_array() || v.is_object()) return FormatError::Unsupported;
  if (v.is_null()) {
    if (spec_text.empty()) return std::string("None");
    return FormatError::Unsupported;
  }
  if (spec_text.empty()) {
    if (v.is_boolean()) return std::string(v.get<bool>() ? "True" : "False");
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number_float()) return py_repr_float(v.get<double>());
    return v.get<std::string>();
  }
  auto parsed = parse_spec(spec_text);
  if (auto* e = std::get_if<FormatError>(&parsed)) return *e;
  const FormatSpec spec = std::get<FormatSpec>(parsed);
  if (v.is_boolean()) {
    const bool b = v.get<bool>();
    return format_integer(false, b ? 1 : 0, b ? 1.0 : 0.0, spec);
  }
  // Must come before the is_number_integer() test, which also holds for unsigned numbers and would
  // read large ones as negative.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return format_integer(false, u, static_cast<double>(u), spec);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    // Negates in unsigned arithmetic, because the smallest int64 has no positive counterpart; it
    // gives 9223372036854775808.
    const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    return format_integer(n < 0, magnitude, static_cast<double>(n), spec);
  }
  if (v.is_number_float()) {
    if (is_one_of(spec.kind, U"Xbcdox")) return FormatError::Invalid;
    const double x = v.get<double>();
    auto body = float_body(x, spec);
    if (auto* e = std::get_if<FormatError>(&body)) return *e;
    return finish_number(std::signbit(x), std::get<std::string>(std::move(body)), spec);
  }
  // A text.
  if ((spec.kind && *spec.kind != U's') || spec.align == U'=' || spec.sign || spec.grouping || spec.alternate)
    return FormatError::Invalid;
  const std::string& text = v.get_ref<const std::string&>();
  std::string shown = text;
  if (spec.precision) {
    const auto cps = scalars(text);
    // Cuts by code point, so a multi-byte character is never split.
    if (*spec.precision < cps.size()) {
      shown.clear();
      for (std::size_t i = 0; i < *spec.precision; ++i) put_utf8(shown, cps[i]);
    }
  }
  return pad("", shown, spec, U'<');
}

// Copies the template and replaces at most one field, named "" or "0"; a second one is
// Unsupported. "{{" and "}}" give single braces. Scanning by bytes works because no byte of a
// multi-byte UTF-8 character equals a brace.
Formatted<std::string> py_format(std::string_view format, const Json& v) {
  std::string out;
  bool formatted = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '{') {
      if (i + 1 < format.size() && format[i + 1] == '{') {
        out += '{';
        ++i;
        continue;
      }
      // The field ends at the first closing brace, so a spec cannot contain one.
      const std::size_t close = format.find('}', i + 1);
      if (close == std::string_view::npos) return FormatError::Invalid;
      const std::string_view field = format.substr(i + 1, close - i - 1);
      const std::size_t colon = field.find(':');
      const std::string_view name = field.substr(0, colon);
      const std::string_view spec = colon == std::string_view::npos ? std::string_view() : field.substr(colon + 1);
      if ((!name.empty() && name != "0") || formatted) return FormatError::Unsupported;
      formatted = true;
      auto value = py_format_value(v, spec);
      if (auto* e = std::get_if<FormatError>(&value)) return *e;
      out += std::get<std::string>(value);
      // The loop's own ++i then steps past the closing brace.
      i = close;
    } else if (c == '}') {
      if (i + 1 < format.size() && format[i + 1] == '}') {
        out += '}';
        ++i;
        continue;
      }
      return FormatError::Invalid;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace orvan::reportfold::report::py
