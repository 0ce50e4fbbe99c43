#pragma once

// Unicode lower-casing of UTF-8 text, shared by the configuration's environment keys and the report's
// identifiers.

#include <string>
#include <string_view>

namespace orvan::reportfold::config {

// `text` lower-cased by the C.UTF-8 locale's case table (ASCII only without that locale); an
// ill-formed byte stays as it is. `full` adds what Unicode's full lower case does beyond one letter
// for one letter: U+0130 becomes "i" and a combining dot, and a capital sigma at the end of a word
// the final sigma.
std::string unicode_lower(std::string_view text, bool full);

}  // namespace orvan::reportfold::config
