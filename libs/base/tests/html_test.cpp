/*
 * Compares html_escape with a table of texts and their expected forms, then tries its optional
 * arguments, which choose the quotes escaped and how a double quote is spelled.
 */
#include "orvan/base/html.hpp"

#include <gtest/gtest.h>

namespace orvan::base {
namespace {

TEST(Html, EscapesMarkupAndQuotesOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"reads_1.fastq.gz", "reads_1.fastq.gz"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a&b \"c\" 'd'", "a&amp;b &quot;c&quot; &#39;d&#39;"},
      {"&amp;", "&amp;amp;"},
      {"é\xff", "é\xff"},
  };
  // An ampersand is escaped even where it already begins a reference, so escaping a text twice
  // changes it again.
  for (const auto& c : cases) EXPECT_EQ(html_escape(c.in), c.out) << c.in;
  EXPECT_EQ(html_escape("<a title=\"it's\">&", HtmlQuotes::DoubleOnly), "&lt;a title=&quot;it's&quot;&gt;&amp;");
  // The form some template engines write: the double quote as a numeric reference.
  EXPECT_EQ(html_escape("<a title=\"it's\">&", HtmlQuotes::Both, HtmlDoubleQuote::Numeric),
            "&lt;a title=&#34;it&#39;s&#34;&gt;&amp;");
}

}  // namespace
}  // namespace orvan::base
