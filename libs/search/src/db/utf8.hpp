// UTF-8 helpers for the texts of database and query files: lossy decoding (invalid
// sequences become U+FFFD), validation, and Unicode white space for trimming and splitting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::search::db::utf8 {

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence by U+FFFD.
std::string decode_lossy(std::string_view bytes);
// True when the bytes are well-formed UTF-8.
bool is_valid(std::string_view bytes);
// True for the Unicode white-space code points (White_Space property).
bool is_space(char32_t cp);
// Text without leading and trailing Unicode white space; `text` must be valid UTF-8.
std::string_view trim(std::string_view text);
// The pieces of `text` separated by runs of Unicode white space, empty pieces dropped.
std::vector<std::string_view> split_whitespace(std::string_view text);
// The first run of non-white-space characters after any leading white space.
std::string_view first_word(std::string_view text);

}  // namespace orvan::search::db::utf8
