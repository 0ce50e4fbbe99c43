// UTF-8 text: validation, lossy decoding (each maximal ill-formed subpart becomes one U+FFFD),
// and Unicode white space (the White_Space property) for trimming and splitting. The trimming
// and splitting functions accept any bytes: an ill-formed subpart counts as one character
// that is not white space.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::base::utf8 {

// U+FFFD REPLACEMENT CHARACTER, encoded.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length (1 to 4) of the well-formed sequence starting at s[i], or 0 when none starts there.
std::size_t sequence_length(std::string_view s, std::size_t i);
// Decodes the code point at `pos` and moves `pos` past it. Nothing for an ill-formed sequence:
// `pos` is then moved past its maximal subpart (at least one byte).
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& pos);
// True when the bytes are well-formed UTF-8.
bool is_valid(std::string_view s);
// The bytes with each maximal ill-formed subpart replaced by U+FFFD.
std::string decode_lossy(std::string_view s);
// Appends the UTF-8 encoding of `cp`; a value that is no Unicode scalar (a surrogate, or past
// U+10FFFF) is appended as U+FFFD, so the output is always well-formed.
void append_code_point(std::string& out, char32_t cp);

// True for the code points with the Unicode White_Space property.
bool is_space(char32_t cp);
// `s` without leading white space.
std::string_view trim_start(std::string_view s);
// `s` without trailing white space.
std::string_view trim_end(std::string_view s);
// `s` without white space at either end.
std::string_view trim(std::string_view s);
// The pieces of `s` between runs of white space, empty pieces dropped.
std::vector<std::string_view> split_whitespace(std::string_view s);

}  // namespace orvan::base::utf8
