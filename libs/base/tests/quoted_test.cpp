/*
 * Checks the escaping functions against tables that pair raw bytes with the exact text expected.
 * quoted_text takes the input alone, while escaped_text and append_escaped also take a style and
 * must agree with each other on each row. Inputs holding a NUL are built with an explicit length
 * or by joining std::strings, because a bare literal would end at the NUL.
 */
#include "orvan/base/quoted.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(QuotedText, EscapesWhatCouldChangeTheMessage) {
  struct Case {
    // The row "nul\0x" passes length 5; without it the string would be just "nul" and the NUL
    // escape would go untested.
    std::string in, out;
  } cases[] = {
      {"", "\"\""},
      {"plain name.fq", "\"plain name.fq\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u{1}\\u{1f}\\u{7f}\""},
      {std::string("nul\0x", 5), "\"nul\\u{0}x\""},
      {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},  // UTF-8 kept as it is
  };
  for (const auto& c : cases) EXPECT_EQ(orvan::base::quoted_text(c.in), c.out) << c.in;
}

// Each program's form of escaped text, one row per input and form: the forms differ in control
// characters, DEL, NUL, bytes past ASCII (kept, repaired, escaped) and the quotes around.
TEST(EscapedText, EachStyleWritesItsOwnForm) {
  using orvan::base::EscapeStyle;
  // Kept leaves 0x01, DEL and NUL raw, yet the quote, backslash, line feed, carriage return and
  // tab still get their escapes.
  constexpr EscapeStyle kKeptControls{.controls = EscapeStyle::Controls::Kept};
  // Only the surrounding quotes go; a quote inside the text is still escaped.
  constexpr EscapeStyle kBare{.quotes = false};
  constexpr EscapeStyle kAsciiKeepingDel{.short_bf = true, .non_ascii = EscapeStyle::NonAscii::Escaped};
  // The literal is split because a hex escape takes every hex digit after it, so "\xFFb" would be
  // read as one oversized escape.
  const std::string bad =
      "a\xFF"
      "b\xE2\x82";  // a stray byte, then a sequence cut short
  const std::string nul("\0", 1);
  struct Case {
    const char* style_name;
    EscapeStyle style;
    std::string in, out;
  } cases[] = {
      {"message", orvan::base::kMessageStyle, "q\"b\\/\b\f" + nul + "\x1f\x7f",
       "\"q\\\"b\\\\/\\u{8}\\u{c}\\u{0}\\u{1f}\\u{7f}\""},
      {"message", orvan::base::kMessageStyle, bad, "\"" + bad + "\""},
      {"message nul", orvan::base::kMessageNulStyle, "n\r\n\t" + nul + "\x01\x7f", "\"n\\r\\n\\t\\0\\u{1}\\u{7f}\""},
      {"kept controls", kKeptControls, "a\"\\\n\r\t\x01\x7f" + nul + "\xC3\xA9",
       "\"a\\\"\\\\\\n\\r\\t\x01\x7f" + nul + "\xC3\xA9\""},
      {"bare json", kBare, "id \"7\"\b\x1f\x7f\xC3\xA9\xFF", "id \\\"7\\\"\\u0008\\u001f\x7f\xC3\xA9\xFF"},
      {"json", orvan::base::kJsonStyle, "\b\f\n" + nul + "\x7f/\xC3\xA9", "\"\\b\\f\\n\\u0000\x7f/\xC3\xA9\""},
      {"json", orvan::base::kJsonStyle, bad,
       "\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\""},
      {"json ascii", orvan::base::kJsonAsciiStyle, "\x7f\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\"\\u007f\\u00e9\\u20ac\\ud83d\\ude00\""},
      {"json ascii", orvan::base::kJsonAsciiStyle, bad, "\"a\\ufffdb\\ufffd\""},
      {"json ascii keeping DEL", kAsciiKeepingDel, "\x7f\xC2\x85\b", "\"\x7f\\u0085\\b\""},
      {"json ascii keeping DEL", kAsciiKeepingDel, "", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orvan::base::escaped_text(c.in, c.style), c.out) << c.style_name;
    // Starting from "x" shows that append_escaped adds to the string and keeps what it held.
    std::string appended = "x";
    orvan::base::append_escaped(appended, c.in, c.style);
    EXPECT_EQ(appended, "x" + c.out) << c.style_name;
  }
}
