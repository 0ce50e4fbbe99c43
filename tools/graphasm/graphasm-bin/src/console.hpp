// Small helpers the program's stages share: console lines on standard error and switches read
// from the environment.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace orvan::graphasm::bin::console {

// Writes the text as it stands (the caller ends its lines).
inline void dire(const std::string& s) { std::fputs(s.c_str(), stderr); }

// The variable is set to anything but "0".
inline bool allume(const char* nom) {
  const char* v = std::getenv(nom);
  return v != nullptr && std::string_view(v) != "0";
}

// The variable is set to exactly "0".
inline bool vaut_zero(const char* nom) {
  const char* v = std::getenv(nom);
  return v != nullptr && std::string_view(v) == "0";
}

}  // namespace orvan::graphasm::bin::console
