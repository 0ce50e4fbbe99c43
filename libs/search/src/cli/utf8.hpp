// UTF-8 helpers of the report code that no other part shares: the report rows' lossy
// conversion, character counts and cutting at a character boundary. Validation, trimming and
// splitting are orvan/base/utf8.hpp's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvan::search::cli::utf8 {

// Every invalid sequence replaced by U+FFFD. Unlike orvan::base::utf8::decode_lossy, a lead byte
// takes every continuation byte that follows, up to the length the lead announces, into one
// replacement, even when the second byte is out of the lead's range (overlong forms,
// surrogates, beyond U+10FFFF) and for the leads F5..FF; the report rows have always been
// written this way, so it is kept as it is.
std::string lossy(std::string_view text);
// Number of characters (code points) of valid text; invalid bytes count one each.
std::size_t char_count(std::string_view text);
// The longest prefix of at most `max_bytes` bytes that does not end inside a character.
std::string_view prefix_at_boundary(std::string_view text, std::size_t max_bytes);

}  // namespace orvan::search::cli::utf8
