/*
 * Turns raw bytes into escaped text in the form an EscapeStyle selects. append_escaped does the
 * work: it copies runs that need no escape, passes bytes from 0x80 on to append_non_ascii, and
 * spells the rest with a short escape or the style's form for controls. escaped_text collects the
 * result in a new string, and quoted_text does that with kMessageStyle.
 */
#include "orvan/base/quoted.hpp"

#include "orvan/base/utf8.hpp"

namespace orvan::base {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_u4(std::string& out, unsigned value) {
  out += "\\u";
  // Four digits, highest first: 0x1b gives 001b. Bits above the sixteenth are lost, so a larger
  // value must be split beforehand.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 15u];
}

void append_braced(std::string& out, unsigned value) {
  out += "\\u{";
  if (value >= 0x10) out += kHexDigits[value >> 4];
  out += kHexDigits[value & 15u];
  out += '}';
}

// True for a byte the style copies as it is.
bool kept_as_is(unsigned char c, const EscapeStyle& style) {
  if (c < 0x20 || c == '"' || c == '\\') return false;
  if (c == 0x7F) return !style.del_is_control;
  if (c >= 0x80) return style.non_ascii == EscapeStyle::NonAscii::Kept;
  return true;
}

// Bytes from 0x80 on at `pos` (repaired or escaped); moves `pos` past them.
void append_non_ascii(std::string& out, std::string_view text, std::size_t& pos, const EscapeStyle& style) {
  if (style.non_ascii == EscapeStyle::NonAscii::Repaired) {
    const std::size_t n = utf8::sequence_length(text, pos);
    if (n > 0) {
      out.append(text.substr(pos, n));
      pos += n;
    } else {
      // Called only to move pos on; the loop in append_escaped relies on that to end.
      utf8::next_code_point(text, pos);
      out += utf8::kReplacement;
    }
    return;
  }
  const auto cp = utf8::next_code_point(text, pos);
  const auto value = static_cast<unsigned>(cp ? *cp : 0xFFFD);
  if (value < 0x10000) {
    append_u4(out, value);
  } else {
    // A surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits (0x3D) give d83d and
    // whose low ten (0x200) give de00.
    append_u4(out, 0xD800u + ((value - 0x10000u) >> 10));
    append_u4(out, 0xDC00u + (value & 0x3FFu));
  }
}

}  // namespace

void append_escaped(std::string& out, std::string_view text, const EscapeStyle& style) {
  if (style.quotes) out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Runs that need no escape are copied at once.
    std::size_t plain = pos;
    while (plain < text.size() && kept_as_is(static_cast<unsigned char>(text[plain]), style)) ++plain;
    out.append(text.substr(pos, plain - pos));
    pos = plain;
    // The text ended with a plain run, so there is no byte at pos to read.
    if (pos == text.size()) break;
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
      append_non_ascii(out, text, pos, style);
      continue;
    }
    ++pos;
    // In this switch, continue means the byte is written and goes on to the next one, while break
    // leaves it to the style's form for controls below.
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\b':
        if (style.short_bf) {
          out += "\\b";
          continue;
        }
        break;
      case '\f':
        if (style.short_bf) {
          out += "\\f";
          continue;
        }
        break;
      case '\0':
        if (style.short_nul) {
          out += "\\0";
          continue;
        }
        break;
      default:
        break;
    }
    switch (style.controls) {
      case EscapeStyle::Controls::Kept:
        out += static_cast<char>(c);
        break;
      case EscapeStyle::Controls::Json:
        append_u4(out, c);
        break;
      case EscapeStyle::Controls::Braced:
        append_braced(out, c);
        break;
    }
  }
  if (style.quotes) out += '"';
}

std::string escaped_text(std::string_view text, const EscapeStyle& style) {
  std::string out;
  out.reserve(text.size() + 2);
  append_escaped(out, text, style);
  return out;
}

std::string quoted_text(std::string_view text) { return escaped_text(text, kMessageStyle); }

}  // namespace orvan::base
