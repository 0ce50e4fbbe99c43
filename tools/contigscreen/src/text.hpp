// Text helpers of the program; validation, lossy decoding, trimming and splitting are
// orvan/base/utf8.hpp's.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvan::contigscreen::text {

// Byte offset of the first Unicode white-space character and its encoded length; npos when
// none. Ill-formed bytes are not white space.
std::size_t find_space(std::string_view s, std::size_t* width = nullptr);

// The error text of a file that is not UTF-8.
inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

}  // namespace orvan::contigscreen::text
