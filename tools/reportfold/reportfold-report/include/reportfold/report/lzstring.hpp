#pragma once

// The page's plot-data packing: LZ-String's compressToBase64 over the text's UTF-16 code units,
// which the page script unpacks; and the unpacking, for checking.

#include <optional>
#include <string>
#include <string_view>

namespace orvan::reportfold::report::lzstring {

std::u16string utf16(std::string_view text);
std::string compress_to_base64(std::string_view text);
// Nothing for a text that is no packing.
std::optional<std::u16string> decompress_from_base64(std::string_view input);

}  // namespace orvan::reportfold::report::lzstring
