// Whole-file reads and writes for database files, reporting the system's error code so that
// it can travel inside DbError::Io.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "orvan/search/db/db_error.hpp"

namespace orvan::search::db::file_io {

// Reads a whole file; on failure `ec` is set and the result is empty. A device or a socket is
// not opened (a device may never end): `ec` is then "no such device".
std::vector<std::uint8_t> read_whole(const std::filesystem::path& path, std::error_code& ec);

// Why a database file is refused unopened, naming it ("<path>: a character device, not a file (a
// device may never end)"): a device, a socket or a FIFO (its files are read more than once). Empty
// for any other file.
std::string special_file_refusal(const std::filesystem::path& path);

// The error of a failed read_whole of `path`: the refusal naming a special file, else the
// system's error.
DbError read_failure(const std::filesystem::path& path, std::error_code ec);

// Writes several files so that none is ever left half-written under its name and none is
// replaced unless all are: each content goes to a temporary beside its target, is flushed, and
// only when every one is complete are they renamed into place, under the exclusive lock of their
// folder (base::FolderLock, which a volume's readers take shared). Returns the failure's text
// (empty on success); the temporaries are then removed and the old files left as they were.
std::string write_all_replacing(std::span<const std::filesystem::path> paths,
                                std::span<const std::span<const std::uint8_t>> contents);

}  // namespace orvan::search::db::file_io
