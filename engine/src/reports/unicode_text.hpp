// White space and line handling for UTF-8 texts as the engine's readers of tool outputs
// need them: Unicode white space (not only ASCII) counts as blank.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::engine {

// Length in bytes of the Unicode white-space character that starts `text` at `pos`, or 0
// when the character there is not white space (or not valid UTF-8).
std::size_t unicode_space_at(std::string_view text, std::size_t pos);

// Byte count of the leading Unicode white space.
std::size_t leading_unicode_space(std::string_view text);

// `text` without leading and trailing Unicode white space.
std::string_view trim_unicode(std::string_view text);

// The words of `text` separated by runs of Unicode white space.
std::vector<std::string_view> split_unicode_words(std::string_view text);

// The lines of a text: each ends at "\n" with a "\r" before it dropped; a final line break
// makes no empty last line.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace orvan::engine
