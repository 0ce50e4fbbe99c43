// Whole-file reads of the database tables and search outputs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvan::markerhunt {

// The file's bytes, or nullopt with `error` set to the system's text of the failure (a folder
// fails like an unreadable file).
std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::string& error);

// True when the file system reports anything at the path (file, folder or other), links followed.
bool path_present(const std::filesystem::path& path);

}  // namespace orvan::markerhunt
