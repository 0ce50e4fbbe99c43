// Title and query-definition field readers, and the strict number readers.
#include "orvan/cardmatch/fields.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "core/text_io.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::cardmatch {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Drops the first Unicode character of a text.
std::string_view drop_first_char(std::string_view s) {
  if (s.empty()) return s;
  // A length of 0 counts as one byte, so a text that is not empty loses at least one. A length
  // reaching the end gives an empty view, since substr past the end would throw.
  std::size_t n = base::utf8::sequence_length(s, 0);
  if (n == 0) n = 1;
  return n >= s.size() ? std::string_view() : s.substr(n);
}

// Decimal real without the special words: sign, digits[.digits] or .digits, optional exponent.
std::optional<double> parse_decimal(std::string_view t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // The number proper starts after the sign: from_chars takes no leading plus, and the minus is
  // put back at the end.
  std::size_t body = i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++int_digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++frac_digits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "+" do not.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  // The scan must use up the whole text, so "1.5x" or a trailing blank gives no value. Checking
  // the shape here also keeps words such as "inf", which from_chars would accept, out of this
  // reader.
  if (i != t.size()) return std::nullopt;
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(t.data() + body, t.data() + t.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports overflow and underflow alike; tell them apart by the exponent sign.
    std::string copy(t.substr(body));
    // strtod needs the terminated copy and still yields a value: infinity for "1e999", zero for
    // "1e-999". Out-of-range numbers are therefore kept, not refused.
    value = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc() || ptr != t.data() + t.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Matches inf, infinity and nan in any ASCII case with an optional sign. The sign counts for
// infinity only; "-nan" gives the same NaN as "nan".
std::optional<double> special_word(std::string_view t) {
  std::string l = lower_ascii(t);
  bool negative = false;
  std::string_view w = l;
  if (!w.empty() && (w[0] == '+' || w[0] == '-')) {
    negative = w[0] == '-';
    w.remove_prefix(1);
  }
  if (w == "inf" || w == "infinity")
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (w == "nan") return std::numeric_limits<double>::quiet_NaN();
  return std::nullopt;
}

}  // namespace

// Whole-text integer with an optional sign. Blanks, a lone sign, a second sign and values outside
// the int64 range give nullopt, so callers trim first where blanks may occur.
std::optional<std::int64_t> parse_signed(std::string_view t) {
  if (t.empty()) return std::nullopt;
  std::size_t i = 0;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') negative = t[i++] == '-';
  if (i == t.size()) return std::nullopt;
  for (std::size_t k = i; k < t.size(); ++k)
    if (!is_digit(t[k])) return std::nullopt;
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(t.data() + i, t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  if (negative) {
    // The negative side reaches one further than the positive. For "-9223372036854775808" v is
    // 2^63, which passes; 0 - v wraps in unsigned arithmetic and the cast gives the lowest int64,
    // with no signed overflow on the way.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - v);
  }
  if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

// Accepts a leading plus but no minus, so even "-0" gives nullopt; a value above
// 18446744073709551615 does too.
std::optional<std::uint64_t> parse_unsigned(std::string_view t) {
  std::size_t i = 0;
  if (!t.empty() && t[0] == '+') i = 1;
  if (i == t.size()) return std::nullopt;
  for (std::size_t k = i; k < t.size(); ++k)
    if (!is_digit(t[k])) return std::nullopt;
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(t.data() + i, t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

// The words go first because parse_decimal refuses them. Nothing is trimmed: " 5" gives nullopt.
std::optional<double> parse_real(std::string_view t) {
  if (auto w = special_word(t)) return w;
  return parse_decimal(t);
}

// Only the stars at the ends go: "**MK*L*" gives "MK*L", and a text of stars alone gives an empty
// one.
std::string strip_stars(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == '*') ++b;
  while (e > b && text[e - 1] == '*') --e;
  return std::string(text.substr(b, e - b));
}

// The result is a view into text and lives no longer than it does. Without the separator the whole
// text comes back.
std::string_view cut_before(std::string_view text, std::string_view sep) {
  std::size_t p = text.find(sep);
  return p == std::string_view::npos ? text : text.substr(0, p);
}

std::int64_t ungapped_length(std::string_view aligned) {
  std::int64_t n = 0;
  for (char c : aligned)
    if (c != '-') ++n;
  return n;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
// once. The text is not validated.
std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Field n is the piece n + 3 between bars; a missing piece reads as empty text. The value follows
// the field's first colon, or is the whole field without one, and loses one character, normally
// the blank. With n = 0, "a|b|c|d: 500 |e" gives " 500 ", then "500", an integer.
BarField extract_nth_bar(std::string_view title, std::size_t n) {
  auto pieces = split_text(title, "|");
  std::string_view field = n + 3 < pieces.size() ? pieces[n + 3] : std::string_view();
  std::string_view value;
  std::size_t colon = field.find(':');
  if (colon != std::string_view::npos) {
    value = drop_first_char(field.substr(colon + 1));
  } else {
    value = drop_first_char(field);
  }
  value = trim_end(value);
  if (!value.empty()) {
    bool digits = true;
    for (char c : value) digits = digits && is_digit(c);
    // Only plain digits become an integer. "-5" goes on to the decimal reader and gives the float
    // -5.0, as do digits too long for int64.
    if (digits) {
      if (auto v = parse_signed(value)) return BarField::of_int(*v);
    }
  }
  std::string_view trimmed = trim(value);
  if (!trimmed.empty()) {
    std::string l = lower_ascii(trimmed);
    if (l == "inf" || l == "+inf" || l == "infinity" || l == "+infinity")
      return BarField::of_float(std::numeric_limits<double>::infinity());
    if (l == "-inf" || l == "-infinity") return BarField::of_float(-std::numeric_limits<double>::infinity());
    if (l == "nan" || l == "+nan" || l == "-nan") return BarField::of_float(std::numeric_limits<double>::quiet_NaN());
    if (auto v = parse_decimal(trimmed)) return BarField::of_float(*v);
  }
  // Text keeps any leading blanks left after the one dropped; the trimmed form serves the number
  // tests only.
  return BarField::of_text(std::string(value));
}

HashField extract_nth_hash(std::string_view text, std::size_t n) {
  HashField out;
  // A text without any '#' returns the default field, which callers can tell from OutOfRange, the
  // answer when there are too few pieces.
  if (text.find('#') == std::string_view::npos) return out;
  auto pieces = split_text(text, "#");
  if (n >= pieces.size()) {
    out.kind = HashField::Kind::OutOfRange;
    return out;
  }
  std::string_view piece = pieces[n];
  // Pieces 1 and 2 are read as integers. In "c_1 # 3 # 98 # -1 # x", n = 1 gives 3 and n = 2 gives
  // 98; a piece that is no integer falls through to the text return below, untrimmed.
  if (n == 1 || n == 2) {
    if (auto v = parse_signed(trim(piece))) {
      out.kind = HashField::Kind::Int;
      out.i = *v;
      return out;
    }
  } else if (n == 3) {
    auto v = parse_signed(trim(piece));
    out.kind = HashField::Kind::Text;
    // Only the number 1 gives "+"; -1, any other number and unreadable text give "-".
    out.text.assign(1, v && *v == 1 ? '+' : '-');
    return out;
  }
  out.kind = HashField::Kind::Text;
  out.text = std::string(piece);
  return out;
}

// Splits "q1 12_abc rest" into "q1", "12" and "abc". The second blank is required, and the
// underscore must come before it, so "q1 12_abc" and "q1 foo a_b" give nullopt.
std::optional<AlignTitle> parse_align_title(std::string_view title) {
  std::size_t blank = title.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::string_view rest = title.substr(blank + 1);
  std::size_t us = rest.find('_');
  std::size_t b2 = rest.find(' ');
  if (us == std::string_view::npos || b2 == std::string_view::npos || b2 < us) return std::nullopt;
  return AlignTitle{std::string(title.substr(0, blank)), std::string(rest.substr(0, us)),
                    std::string(rest.substr(us + 1, b2 - us - 1))};
}

std::string_view trim_after_last_underscore(std::string_view text) {
  std::size_t p = text.rfind('_');
  return p == std::string_view::npos ? text : text.substr(0, p);
}

// Counts the gaps met before the n-th residue, for n of at least 1: in "A--CG-T" n = 2 stops at C
// and gives 2. With fewer than n residues, all gaps are counted.
std::size_t find_num_dash(std::string_view aligned, std::size_t n) {
  std::size_t gaps = 0, other = 0;
  for (char c : aligned) {
    if (c == '-')
      ++gaps;
    else
      ++other;
    if (other == n) break;
  }
  return gaps;
}

}  // namespace orvan::cardmatch
