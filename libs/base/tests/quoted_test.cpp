#include "orvan/base/quoted.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(QuotedText, EscapesWhatCouldChangeTheMessage) {
  struct Case {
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
