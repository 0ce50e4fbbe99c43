// Creating a folder with its missing parents, failing with the system's text.
#pragma once

#include <filesystem>

namespace orvan::engine::platform {

// Creates `folder` and every missing folder above it; an existing folder is fine. Throws
// base::Error "<folder>: <system text>".
void create_folders(const std::filesystem::path& folder);

}  // namespace orvan::engine::platform
