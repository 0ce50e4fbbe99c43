// UTF-8 helpers of the report code: validation, lossy conversion and character counts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::search::cli::utf8 {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not valid.
std::size_t valid_sequence_length(std::string_view text, std::size_t i);
bool is_valid(std::string_view text);
// Every invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view text);
// Number of characters (code points) of valid text; invalid bytes count one each.
std::size_t char_count(std::string_view text);
// The longest prefix of at most `max_bytes` bytes that does not end inside a character.
std::string_view prefix_at_boundary(std::string_view text, std::size_t max_bytes);

// Length of the Unicode white-space character at text[i], or 0 when there is none.
std::size_t space_length_at(std::string_view text, std::size_t i);
// `text` without Unicode white space at either end.
std::string_view trim_space(std::string_view text);
// The pieces of `text` between runs of Unicode white space, empty pieces dropped.
std::vector<std::string_view> split_space(std::string_view text);

}  // namespace orvan::search::cli::utf8
