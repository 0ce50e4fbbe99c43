// Misuse and capacity overflow end the process with a short message on the error stream.
#pragma once

#include <string_view>

namespace orvan::graphasm::core_types {

[[noreturn]] void abandon(std::string_view message);
// The message followed by ": " and the attached error.
[[noreturn]] void abandon(std::string_view message, std::string_view erreur);

}  // namespace orvan::graphasm::core_types
