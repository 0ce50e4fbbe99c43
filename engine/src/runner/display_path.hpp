// The text form of a path shown to users, written in documents and put on command lines.
#pragma once

#include <filesystem>
#include <string>

namespace orvan::engine {

// Drops a verbatim prefix ("\\?\", or "\\?\UNC\" which becomes "//") and turns every
// backslash into a forward slash; invalid text is replaced. Never fails.
std::string display_path(const std::filesystem::path& path);

}  // namespace orvan::engine
