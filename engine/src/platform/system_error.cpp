#include "platform/system_error.hpp"

#include <cstring>

#include "orvan/base/error.hpp"

namespace orvan::engine::platform {

std::string system_text(int errno_value) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in `buffer`.
  const char* text = strerror_r(errno_value, buffer, sizeof buffer);
  // Same form as the engine's other system texts: "<text> (os error <n>)".
  std::string out = text ? text : "Unknown error";
  out += " (os error " + std::to_string(errno_value) + ")";
  return out;
}

void throw_system(int errno_value) { throw base::Error(system_text(errno_value)); }

}  // namespace orvan::engine::platform
