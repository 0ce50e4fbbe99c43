// UTF-8 checks and the lossy decoding used where the engine shows bytes as text.
#pragma once

#include <string>
#include <string_view>

namespace orvan::engine {

bool is_valid_utf8(std::string_view bytes);
// Every invalid sequence becomes U+FFFD (one per maximal invalid subpart).
std::string utf8_lossy(std::string_view bytes);

}  // namespace orvan::engine
