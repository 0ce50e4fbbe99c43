// White-space trimming and splitting of database and query texts. Validation, lossy decoding
// and the white-space class are orvan/base/utf8.hpp's.
#pragma once

#include <string_view>
#include <vector>

namespace orvan::search::db::utf8 {

// These three read the text as well-formed UTF-8 (their callers check or decode it first). On
// ill-formed bytes they differ from orvan::base::utf8's trimming and splitting: they decode
// garbage code points (a stray 0x89 reads as a tab, C0 A0 as a space, 0x80 takes the next byte
// with it), so they are kept here rather than changing what an unchecked text gives.

// Text without leading and trailing Unicode white space; `text` must be valid UTF-8.
std::string_view trim(std::string_view text);
// The pieces of `text` separated by runs of Unicode white space, empty pieces dropped.
std::vector<std::string_view> split_whitespace(std::string_view text);
// The first run of non-white-space characters after any leading white space.
std::string_view first_word(std::string_view text);

}  // namespace orvan::search::db::utf8
