// Whole-file reads as the engine's documents need them.
#pragma once

#include <filesystem>
#include <string>

namespace orvan::engine {

// The whole file, which must be valid UTF-8. Throws base::Error "<path>: <the system's text>"
// (the path as given), or "stream did not contain valid UTF-8".
std::string read_utf8_file(const std::filesystem::path& path);
// The whole file as bytes. Throws base::Error "<path>: <the system's text>" (the path as given).
std::string read_bytes_file(const std::filesystem::path& path);

}  // namespace orvan::engine
