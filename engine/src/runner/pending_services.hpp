// The answer of a command whose wing is not part of this engine yet.
#pragma once

#include <string>

namespace orvan::engine {

// Throws base::Error "Fonction non disponible dans ce moteur : <what>".
[[noreturn]] void missing_capability(const std::string& what);

}  // namespace orvan::engine
