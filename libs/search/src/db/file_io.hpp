// Whole-file reads and writes for database files, reporting the system's error code so that
// it can travel inside DbError::Io.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

namespace orvan::search::db::file_io {

// Reads a whole file; on failure `ec` is set and the result is empty.
std::vector<std::uint8_t> read_whole(const std::filesystem::path& path, std::error_code& ec);

// Writes several files so that none is ever left half-written under its name: each content
// goes to "<path>.tmp", is flushed, and only when every temporary file is complete are they
// renamed into place. On failure the temporary files are removed and `ec` is set.
void write_all_replacing(std::span<const std::filesystem::path> paths,
                         std::span<const std::span<const std::uint8_t>> contents, std::error_code& ec);

}  // namespace orvan::search::db::file_io
