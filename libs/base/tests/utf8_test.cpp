#include "orvan/base/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace utf8 = orvan::base::utf8;

namespace {

// Bytes with each U+FFFD written as "?" (the inputs below use no "?").
std::string shown(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, 3, utf8::kReplacement) == 0) {
      out += '?';
      i += 3;
    } else {
      out += s[i++];
    }
  }
  return out;
}

}  // namespace

TEST(Utf8, ValidityAndLossyDecodingByMaximalSubpart) {
  struct Case {
    std::string_view bytes;
    bool valid;
    std::string_view lossy;  // "?" marks a U+FFFD
  };
  const Case cases[] = {
      {"", true, ""},
      {"plain ascii\t\n", true, "plain ascii\t\n"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", true, "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},
      // Overlong forms: the lead alone is the maximal subpart.
      {"\xC0\x80", false, "??"},
      {"\xC1\xBF" "a", false, "??a"},
      {"\xE0\x80\xAF", false, "???"},
      {"\xF0\x8F\xBF\xBF", false, "????"},
      // Surrogates and code points beyond U+10FFFF.
      {"\xED\xA0\x80", false, "???"},
      {"\xF4\x90\x80\x80", false, "????"},
      {"\xF5\x80\x80\x80", false, "????"},
      {"\xFF\xFE", false, "??"},
      // Stray continuation bytes.
      {"a\x80\xBF" "b", false, "a??b"},
      // Sequences cut short: one replacement each, also at the very end.
      {"\xE2\x82" "a", false, "?a"},
      {"\xF0\x9F\x98" "a\xF0\x9F", false, "?a?"},
      {"x\xE2", false, "x?"},
      {"\xE0\xA0", false, "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(utf8::is_valid(c.bytes), c.valid);
    EXPECT_EQ(shown(utf8::decode_lossy(c.bytes)), c.lossy);
  }
}

TEST(Utf8, NextCodePointDecodesAndSkipsTheMaximalSubpart) {
  const std::string_view s = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF0\x9F" "B\xE0\x80";
  std::size_t pos = 0;
  std::vector<std::optional<char32_t>> got;
  std::vector<std::size_t> ends;
  while (pos < s.size()) {
    got.push_back(utf8::next_code_point(s, pos));
    ends.push_back(pos);
  }
  const std::vector<std::optional<char32_t>> want = {U'A', U'\u00E9', U'\u20AC', U'\U0001F600', std::nullopt,
                                                     U'B', std::nullopt, std::nullopt};
  EXPECT_EQ(got, want);
  EXPECT_EQ(ends, (std::vector<std::size_t>{1, 3, 6, 10, 12, 13, 14, 15}));
  EXPECT_EQ(utf8::sequence_length(s, 3), 3u);
  EXPECT_EQ(utf8::sequence_length(s, 10), 0u);
  EXPECT_EQ(utf8::sequence_length(s, 4), 0u);
}

// Every scalar at the edges of the four encoding lengths decodes back to itself; what is no
// scalar becomes U+FFFD.
TEST(Utf8, AppendCodePointRoundTripsEveryLengthAndReplacesNonScalars) {
  const char32_t scalars[] = {0x00, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
  for (const char32_t cp : scalars) {
    std::string out;
    utf8::append_code_point(out, cp);
    std::size_t pos = 0;
    EXPECT_EQ(utf8::next_code_point(out, pos), std::optional<char32_t>(cp)) << std::hex << static_cast<unsigned>(cp);
    EXPECT_EQ(pos, out.size());
  }
  for (const char32_t cp : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string out = "x";
    utf8::append_code_point(out, cp);
    EXPECT_EQ(out, std::string("x") + std::string(utf8::kReplacement)) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(Utf8, WhiteSpaceIsTheUnicodeProperty) {
  const char32_t spaces[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000,
                             0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (const char32_t cp : spaces) EXPECT_TRUE(utf8::is_space(cp)) << std::hex << static_cast<unsigned>(cp);
  const char32_t others[] = {0x00, 0x08, 0x0E, 0x1C, 0x1F, 'a', 0x180E, 0x200B, 0x2060, 0xFEFF, 0xFFFD, 0x110000};
  for (const char32_t cp : others) EXPECT_FALSE(utf8::is_space(cp)) << std::hex << static_cast<unsigned>(cp);
}

TEST(Utf8, TrimAndSplitOnUnicodeWhiteSpace) {
  const std::string_view s = "\xE2\x80\x83 a\xC2\xA0" "b\xE3\x80\x80\t";
  EXPECT_EQ(utf8::trim(s), "a\xC2\xA0" "b");
  EXPECT_EQ(utf8::trim_start(s), "a\xC2\xA0" "b\xE3\x80\x80\t");
  EXPECT_EQ(utf8::trim_end(s), "\xE2\x80\x83 a\xC2\xA0" "b");
  EXPECT_EQ(utf8::split_whitespace(s), (std::vector<std::string_view>{"a", "b"}));
  // The results are views into the text.
  EXPECT_EQ(utf8::trim(s).data(), s.data() + 4);
  // All white space: empty, positioned where the leading run ends.
  const std::string_view blank = " \xE2\x80\xA8\n";
  EXPECT_TRUE(utf8::trim(blank).empty());
  EXPECT_EQ(utf8::trim_start(blank).data(), blank.data() + blank.size());
  EXPECT_TRUE(utf8::split_whitespace(blank).empty());
  EXPECT_TRUE(utf8::split_whitespace("").empty());
}

TEST(Utf8, TrimEndAgreesWithAForwardDecodeOfTheWholeText) {
  // trim_end reads from the back; the reference decodes every character from the start.
  const auto forward = [](std::string_view s) {
    std::size_t pos = 0, keep = 0;
    while (pos < s.size()) {
      const auto cp = utf8::next_code_point(s, pos);
      if (!cp || !utf8::is_space(*cp)) keep = pos;
    }
    return s.substr(0, keep);
  };
  const std::string cases[] = {"", "a", " ", "Hsp_evalue", " 12 ", "\t\r\n x \v\f", "\x1c" "12\x1f",
                               "x\xc2\xa0", "\xc2\xa0x", "\xe2\x80\x83mot\xe3\x80\x80", "a\xe2\x80\x83" "b",
                               "\xff", "x\xff", "\xe2\x80x", "x\xe2\x80", "\xc2\x85 ", "\xe2\x80\xa8", "caf\xc3\xa9",
                               // a space's bytes after a broken lead, and a lead cut off by an ASCII space
                               "x\xe2\xe2\x80\x83", "x\xe2 \x80\x83", "\xc2\xa0 \xe3\x80\x80 \xc2\xa0",
                               "a\xf0\x90\x80\x80\xc2\xa0\xc2", "\x80\x80 ", "\xed\xa0\x80 \xc2\xa0"};
  for (const std::string& c : cases) {
    EXPECT_EQ(utf8::trim_end(c), forward(c)) << testing::PrintToString(c);
    EXPECT_EQ(utf8::trim_end(c).data(), c.data()) << testing::PrintToString(c);
  }
}

TEST(Utf8, IllFormedBytesAreNeverWhiteSpace) {
  // C0 A0 is an overlong space and 0x89 a stray byte whose low bits are a tab: neither splits.
  const std::string_view s = " \xC0\xA0x\x89 \xE2\x80 \xE3\x80";
  EXPECT_EQ(utf8::split_whitespace(s), (std::vector<std::string_view>{"\xC0\xA0x\x89", "\xE2\x80", "\xE3\x80"}));
  EXPECT_EQ(utf8::trim(s), "\xC0\xA0x\x89 \xE2\x80 \xE3\x80");
  EXPECT_EQ(utf8::trim_end("a\xE2\x80\x83\xE2\x80"), "a\xE2\x80\x83\xE2\x80");
}
