// Text placed inside HTML or SVG markup.
#pragma once

#include <string>
#include <string_view>

namespace orvan::base {

// Escapes the five characters that could open markup or close an attribute (& < > " '),
// so that text from the command line or the data cannot inject markup into a page.
std::string html_escape(std::string_view text);

}  // namespace orvan::base
