#pragma once

// The Markdown converter of module descriptions and help texts: one fixed grammar (paragraphs,
// headers, rules, lists, indented code, block quotes; code spans, escapes, links, images, line
// breaks, raw HTML, entities, emphasis), no options.

#include <string>
#include <string_view>

namespace orvan::reportfold::report::py_markdown {

// One Markdown text to one HTML fragment; never fails.
std::string markdown(std::string_view text);
// The module API's form: empty stays empty, else the stripped conversion of the dedented text.
std::string autoformat(std::string_view text);
// Removes the common leading margin of spaces and tabs.
std::string dedent(std::string_view text);
// Without leading and trailing white space of the converter's set.
std::string py_strip(std::string_view text);
bool py_is_space(char32_t c);

}  // namespace orvan::reportfold::report::py_markdown
