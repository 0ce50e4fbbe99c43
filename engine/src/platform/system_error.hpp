// The system's own text for an errno value, as the engine reports system failures:
// "<text> (os error <n>)".
#pragma once

#include <string>

namespace orvan::engine::platform {

std::string system_text(int errno_value);
// Throws base::Error carrying system_text(errno_value).
[[noreturn]] void throw_system(int errno_value);

}  // namespace orvan::engine::platform
