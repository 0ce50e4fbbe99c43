// Whole-file reads of the database tables and search outputs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::markerhunt {

// The file's bytes, or nullopt with `error` set to the system's text of the failure (a folder
// fails like an unreadable file).
std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::string& error);

// The pieces between every `delimiter`, empty pieces kept (n delimiters give n + 1 pieces).
std::vector<std::string_view> split_fields(std::string_view text, char delimiter);
// The lines between line feeds, a carriage return before a feed dropped (in a file with old Mac
// line ends, see base::LineEnds, a lone carriage return ends a line too); the last line needs no
// feed, and a text ending with a feed has no empty last line.
std::vector<std::string_view> text_lines(std::string_view text);

// True when the file system reports anything at the path (file, folder or other), links followed.
bool path_present(const std::filesystem::path& path);

}  // namespace orvan::markerhunt
