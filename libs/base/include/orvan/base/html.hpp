// Text placed inside HTML or SVG markup.
#pragma once

#include <string>
#include <string_view>

namespace orvan::base {

// Which quotes `html_escape` turns into references. Pages whose attributes are all in double
// quotes can keep apostrophes as they are (the form some page formats fix).
enum class HtmlQuotes { Both, DoubleOnly };

// How `html_escape` writes the double quote: &quot; or, as some template engines do, &#34;.
// The apostrophe is always &#39;.
enum class HtmlDoubleQuote { Named, Numeric };

// Escapes the characters that could open markup or close an attribute (& < > " and, unless
// asked otherwise, '), so that text from the command line or the data cannot inject markup
// into a page.
std::string html_escape(std::string_view text, HtmlQuotes quotes = HtmlQuotes::Both,
                        HtmlDoubleQuote double_quote = HtmlDoubleQuote::Named);

}  // namespace orvan::base
