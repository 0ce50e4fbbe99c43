// UTF-8 helpers of the program: validation, lossy decoding and Unicode white space.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::contigscreen::text {

// Decodes the next code point at `pos` and advances it; nothing for an invalid sequence
// (then `pos` is moved past the maximal invalid prefix, at least one byte).
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& pos);
bool is_valid_utf8(std::string_view s);
// Each maximal invalid subsequence replaced by U+FFFD.
std::string decode_lossy(std::string_view s);
// The Unicode White_Space property.
bool is_space(char32_t cp);

std::string_view trim_end(std::string_view s);
std::string_view trim_start(std::string_view s);
// Pieces separated by runs of white space, empty pieces dropped.
std::vector<std::string_view> split_whitespace(std::string_view s);
// Byte offset of the first white-space character and its encoded length; npos when none.
std::size_t find_space(std::string_view s, std::size_t* width = nullptr);

// The error text of a file that is not UTF-8.
inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

}  // namespace orvan::contigscreen::text
