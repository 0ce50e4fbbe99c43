// Opening a text profile library for the programs: an 8192-byte read buffer, and the
// system's message when the file cannot be opened (a folder counts as such a failure).
#pragma once

#include <filesystem>
#include <fstream>

namespace orvan::profile {

inline constexpr std::size_t kLibraryBuffer = 8192;

// Opens `path` on `in` with `buffer` (kLibraryBuffer bytes) as its read buffer; throws
// base::Error "<path>: <system message>".
void open_library(std::ifstream& in, char* buffer, const std::filesystem::path& path);

}  // namespace orvan::profile
