/*
 * Turns the raw text of tool reports into lines, fields, words, numbers and JSON cells. The
 * splitters and trimmers return views into the caller's text, so that text must outlive them.
 * strict_int and strict_float accept a number only when the whole text is one; coerce_cell and
 * typed_row build on them, and float_json keeps infinities and NaN out of the JSON. The case
 * functions work code point by code point on UTF-8 and pass on bytes they can't decode. The last
 * two functions read the shared configuration and hold its shared lock while they do.
 */
#include "reportfold/modules/tool_text.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/report/py.hpp"

namespace orvan::reportfold::modules {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool equals_nocase(std::string_view a, std::string_view b) {
  // The casts to unsigned char are needed because std::tolower is undefined for a negative char,
  // which a byte beyond ASCII may be.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Digits with an optional point (digits on one side at least) and an optional exponent.
bool decimal_syntax(std::string_view t) {
  std::size_t i = 0, int_digits = 0, frac_digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++int_digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++frac_digits;
  }
  // "5." and ".5" pass, while "." and "e5" stop here for want of a digit.
  if (int_digits + frac_digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
    // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
    if (exp_digits == 0) return false;
  }
  // Anything left over, as the "x" in "12x", makes the whole text no number.
  return i == t.size();
}

// The white-space characters beyond ASCII, in UTF-8.
constexpr std::string_view kUnicodeSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// Wider than is_space by the four separators 0x1C-0x1F, so the trimmers remove them while
// split_white_space keeps them inside words.
bool is_unicode_space_byte(char c) { return is_space(c) || (c >= '\x1c' && c <= '\x1f'); }

// Gives the byte length of the white-space character at the end, or 0 when there is none, which
// ends the loop in trim_unicode_end. Each entry of the table starts with a lead byte, so in valid
// UTF-8 a match is a whole character and no other character loses its tail.
std::size_t space_suffix(std::string_view text) {
  if (!text.empty() && is_unicode_space_byte(text.back())) return 1;
  for (std::string_view s : kUnicodeSpaces)
    if (text.ends_with(s)) return s.size();
  return 0;
}

std::size_t space_prefix(std::string_view text) {
  if (!text.empty() && is_unicode_space_byte(text.front())) return 1;
  for (std::string_view s : kUnicodeSpaces)
    if (text.starts_with(s)) return s.size();
  return 0;
}

}  // namespace

std::string_view trim_unicode_end(std::string_view text) {
  while (std::size_t n = space_suffix(text)) text.remove_suffix(n);
  return text;
}

std::string_view trim_unicode(std::string_view text) {
  while (std::size_t n = space_prefix(text)) text.remove_prefix(n);
  return trim_unicode_end(text);
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  // The White_Space characters: ASCII's six and those beyond ASCII (not the separators 0x1C-0x1F).
  auto space_at = [&](std::size_t i) -> std::size_t {
    // ASCII is tested first; a longer space gives its size in bytes, so the loop below steps over
    // all of it.
    if (is_space(text[i])) return 1;
    for (std::string_view s : kUnicodeSpaces)
      if (text.substr(i).starts_with(s)) return s.size();
    return 0;
  };
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = space_at(i)) {
      // The test drops empty words: in "a  b" the second space is met with i equal to start, so
      // the result is "a" and "b".
      if (i > start) words.push_back(text.substr(start, i - start));
      i += n;
      start = i;
    } else {
      // Going on by single bytes is enough, since a continuation byte can't begin an entry of
      // kUnicodeSpaces.
      ++i;
    }
  }
  if (start < text.size()) words.push_back(text.substr(start));
  return words;
}

// A final newline opens no further line: "a\r\nb\n" gives "a" and "b", and empty text gives no
// lines. Empty lines in the middle are kept.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The "\r" goes only as part of "\r\n"; a last line without a newline keeps it.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Empty fields are kept, so positions match the columns: "a,,b" split at a comma gives three
// fields and "" gives one empty field. Callers may therefore read the first field without a size
// check.
std::vector<std::string_view> split_at(std::string_view text, char sep) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t at = text.find(sep);
    fields.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return fields;
    text.remove_prefix(at + 1);
  }
}

// Runs of ASCII white space part the words and none is empty, unlike the fields of split_at. A
// no-break space stays inside its word.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// ASCII's six white-space characters only; trim_unicode is the one for the wider set.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string unicode_lower(std::string_view text) { return report::py::unicode_lower(text, false); }

namespace {

// The upper-case mappings of more than one character (the unconditional ones), by code point.
struct SpecialUpper {
  char32_t from;
  // Mappings of two characters leave the last slot zero, and unicode_upper_char skips it.
  char32_t to[3];
};
constexpr SpecialUpper kSpecialUpper[] = {
    {0x00DF, {0x0053, 0x0053}},         {0x0149, {0x02BC, 0x004E}},         {0x01F0, {0x004A, 0x030C}},
    {0x0390, {0x0399, 0x0308, 0x0301}}, {0x03B0, {0x03A5, 0x0308, 0x0301}}, {0x0587, {0x0535, 0x0552}},
    {0x1E96, {0x0048, 0x0331}},         {0x1E97, {0x0054, 0x0308}},         {0x1E98, {0x0057, 0x030A}},
    {0x1E99, {0x0059, 0x030A}},         {0x1E9A, {0x0041, 0x02BE}},         {0x1F50, {0x03A5, 0x0313}},
    {0x1F52, {0x03A5, 0x0313, 0x0300}}, {0x1F54, {0x03A5, 0x0313, 0x0301}}, {0x1F56, {0x03A5, 0x0313, 0x0342}},
    {0x1FB2, {0x1FBA, 0x0399}},         {0x1FB3, {0x0391, 0x0399}},         {0x1FB4, {0x0386, 0x0399}},
    {0x1FB6, {0x0391, 0x0342}},         {0x1FB7, {0x0391, 0x0342, 0x0399}}, {0x1FBC, {0x0391, 0x0399}},
    {0x1FC2, {0x1FCA, 0x0399}},         {0x1FC3, {0x0397, 0x0399}},         {0x1FC4, {0x0389, 0x0399}},
    {0x1FC6, {0x0397, 0x0342}},         {0x1FC7, {0x0397, 0x0342, 0x0399}}, {0x1FCC, {0x0397, 0x0399}},
    {0x1FD2, {0x0399, 0x0308, 0x0300}}, {0x1FD3, {0x0399, 0x0308, 0x0301}}, {0x1FD6, {0x0399, 0x0342}},
    {0x1FD7, {0x0399, 0x0308, 0x0342}}, {0x1FE2, {0x03A5, 0x0308, 0x0300}}, {0x1FE3, {0x03A5, 0x0308, 0x0301}},
    {0x1FE4, {0x03A1, 0x0313}},         {0x1FE6, {0x03A5, 0x0342}},         {0x1FE7, {0x03A5, 0x0308, 0x0342}},
    {0x1FF2, {0x1FFA, 0x0399}},         {0x1FF3, {0x03A9, 0x0399}},         {0x1FF4, {0x038F, 0x0399}},
    {0x1FF6, {0x03A9, 0x0342}},         {0x1FF7, {0x03A9, 0x0342, 0x0399}}, {0x1FFC, {0x03A9, 0x0399}},
    {0xFB00, {0x0046, 0x0046}},         {0xFB01, {0x0046, 0x0049}},         {0xFB02, {0x0046, 0x004C}},
    {0xFB03, {0x0046, 0x0046, 0x0049}}, {0xFB04, {0x0046, 0x0046, 0x004C}}, {0xFB05, {0x0053, 0x0054}},
    {0xFB06, {0x0053, 0x0054}},         {0xFB13, {0x0544, 0x0546}},         {0xFB14, {0x0544, 0x0535}},
    {0xFB15, {0x0544, 0x053B}},         {0xFB16, {0x054E, 0x0546}},         {0xFB17, {0x0544, 0x053D}},
};

}  // namespace

// Tries the iota letters, then the table of longer mappings, then ASCII, and last the locale's
// one-to-one table. The longer mappings must come before the locale, because towupper_l can return
// only one character. Surrogates and values past 0x10FFFF give nothing.
std::optional<std::string> unicode_upper_char(char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  std::string out;
  // The Greek letters with a iota below: the capital without it, then a capital iota.
  if (cp >= 0x1F80 && cp <= 0x1FAF) {
    static constexpr char32_t kBase[] = {0x1F08, 0x1F28, 0x1F68};
    // Each block of sixteen holds eight small letters and their eight capitals, and the low three
    // bits pick the letter in both halves. For 0x1F93 the block is 0x13 / 16 = 1 and the letter 3,
    // giving 0x1F28 + 3 = 0x1F2B.
    base::utf8::append_code_point(out, kBase[(cp - 0x1F80) / 16] + (cp & 7));
    base::utf8::append_code_point(out, 0x0399);
    return out;
  }
  for (const SpecialUpper& s : kSpecialUpper) {
    if (s.from != cp) continue;
    for (char32_t c : s.to)
      if (c != 0) base::utf8::append_code_point(out, c);
    return out;
  }
  if (cp < 0x80) {
    out += static_cast<char>(std::toupper(static_cast<int>(cp)));
    return out;
  }
  // The C.UTF-8 locale's table, whatever locale the program runs in; unchanged without it.
  static const locale_t utf8_ctype = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  base::utf8::append_code_point(
      out, utf8_ctype ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8_ctype)) : cp);
  return out;
}

std::string unicode_upper(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    // The loop ends only because next_code_point moves pos on. When there is no upper form to be
    // had, the bytes from at to pos are copied as they stand.
    const auto cp = base::utf8::next_code_point(text, pos);
    const auto upper = cp ? unicode_upper_char(*cp) : std::nullopt;
    if (upper)
      out += *upper;
    else
      out.append(text.substr(at, pos - at));
  }
  return out;
}

// Only the first character changes, and the rest is not lowered: "aBC" becomes "ABC". It may grow,
// as "ß" becomes "SS"; a first character that can't be decoded leaves the word alone.
std::string capitalise_word(std::string_view word) {
  if (word.empty()) return "";
  std::size_t pos = 0;
  const auto first = base::utf8::next_code_point(word, pos);
  const auto upper = first ? unicode_upper_char(*first) : std::nullopt;
  if (!upper) return std::string(word);
  return *upper + std::string(word.substr(pos));
}

std::optional<std::int64_t> strict_int(std::string_view text) {
  std::string_view digits = text;
  const bool plus = !digits.empty() && digits.front() == '+';
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Just one sign was taken off, so "+-5" fails here, as do "-", "" and " 5".
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
  if (plus) text.remove_prefix(1);  // from_chars takes no "+"
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // A value past 64 bits, such as "9223372036854775808", gives nothing instead of a clamped
  // number.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// The sign is taken off first and put back at the end, as from_chars refuses a "+". Unlike
// strict_int, it answers a number out of range with a value.
std::optional<double> strict_float(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_nocase(body, "inf") || equals_nocase(body, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  // The sign of "-nan" is dropped.
  if (equals_nocase(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // From here on the body has only digits, a point and an exponent; hexadecimal forms and spaces
  // have been refused.
  if (!decimal_syntax(body)) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // from_chars leaves value untouched here, so the text is read again by strtod, from a copy
  // because it needs a closing null: "1e999" gives infinity and "1e-999" gives 0.
  if (ec == std::errc::result_out_of_range) {
    // Too large gives infinity and too small zero, as the decimal value rounds.
    value = std::strtod(std::string(body).c_str(), nullptr);
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// JSON has no form for infinity or NaN, so they become null.
Json float_json(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

std::string shortest_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The shortest digits that read back, laid out without an exponent: a large value ends in
  // zeros (1e23 is "100000000000000000000000", not the binary value's 99999999999999991611392).
  char buffer[40];
  // Even the longest output, such as "-1.7976931348623157e+308", is 24 characters, so the buffer
  // can't run short.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  const std::string_view form(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = form.find('e');
  std::string_view mantissa = form.substr(0, e);
  std::string out;
  if (mantissa.starts_with('-')) {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  int exponent = 0;
  // from_chars takes a "-" but no "+", so only the "+" is stepped over.
  std::from_chars(form.data() + e + (form[e + 1] == '+' ? 2 : 1), form.data() + form.size(), exponent);
  const int whole = exponent + 1;  // digits before the point
  // 0.00123 is "1.23e-03": digits "123", exponent -3 and whole -2, so two zeros go between "0."
  // and the digits. 1234.5 is "1.2345e+03": whole is 4, and the last branch puts the point after
  // "1234". 1e23 has one digit and whole 24, so the middle branch adds 23 zeros.
  if (whole <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-whole), '0');
    out += digits;
  } else if (static_cast<std::size_t>(whole) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(whole) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(whole));
    out += '.';
    out.append(digits, static_cast<std::size_t>(whole));
  }
  return out;
}

// The integer reading goes first so that "12" stays an integer. One too large for 64 bits falls
// through to a double, and "nan" or "inf" becomes null. Nothing is trimmed, so " 12" stays text.
Json coerce_cell(std::string_view text) {
  if (text.empty()) return Json("");
  if (auto i = strict_int(text)) return Json(*i);
  if (auto f = strict_float(text)) return float_json(*f);
  return Json(std::string(text));
}

// Pairs names with cells up to the end of the shorter list. Numbers are stored as doubles, even
// "12", and "nan" is stored as null, while an empty cell leaves its key out. Of two equal names,
// the later filled cell wins.
Json typed_row(const std::vector<std::string_view>& names, const std::vector<std::string_view>& cells) {
  Json row = Json::object();
  for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) {
    const std::string_view cell = base::utf8::trim(cells[i]);
    if (auto number = strict_float(cell)) {
      row[std::string(names[i])] = float_json(*number);
    } else if (!cell.empty()) {
      row[std::string(names[i])] = std::string(cell);
    }
  }
  return row;
}

std::string text_entry(const Json& record, const char* key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  // A missing key, a value that is no string and an empty string all give "", so the caller can't
  // tell them apart.
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::int64_t> json_int(const Json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(key);
  if (it == value.end()) return std::nullopt;
  // The unsigned case goes first so that a value above the signed maximum gives nothing instead of
  // turning negative. A floating-point value, even 3.0, gives nothing too.
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

SampleValues sample_values(const SampleData& data) {
  SampleValues out;
  for (const auto& [sample, record] : data) {
    // The row is made before the record is looked at, so a sample whose record is no object still
    // appears, with no values.
    auto& row = out[sample];
    if (!record.is_object()) continue;
    for (auto it = record.begin(); it != record.end(); ++it) row[it.key()] = *it;
  }
  return out;
}

CountSettings read_count_settings() {
  // The lock lasts until the result has been built, so the three settings come from one state of
  // the configuration.
  std::shared_lock lock(config::CONFIG().lock);
  const auto& c = config::CONFIG().value;
  return {c.read_count_prefix, c.read_count_desc, c.read_count_multiplier};
}

CountSettings base_count_settings() {
  // Locked in the same way as read_count_settings.
  std::shared_lock lock(config::CONFIG().lock);
  const auto& c = config::CONFIG().value;
  return {c.base_count_prefix, c.base_count_desc, c.base_count_multiplier};
}

}  // namespace orvan::reportfold::modules
