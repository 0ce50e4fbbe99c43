// The text form of a path shown to users, written in documents and put on command lines.
#pragma once

#include <filesystem>
#include <string>

namespace orvan::engine {

// The path's text, invalid sequences replaced. On this system "/" is the only separator: a
// backslash is a byte of a name and is kept (no verbatim prefix exists to drop). Never fails.
std::string display_path(const std::filesystem::path& path);

}  // namespace orvan::engine
