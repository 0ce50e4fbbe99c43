// A whole output file written by the shared output rules, its failure the system's own error
// (the charts and pages report the operating system's message, not a sentence of their own).
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace orvan::asmqual {

// Writes `data` to `path`: a regular file under a temporary made exclusively beside it (never a
// file or a link left there), flushed and renamed over it, keeping the permissions of the file it
// replaces; a symbolic link followed (the file it names replaced, the link kept); a FIFO or a
// device written into. On failure the temporary is removed, the file is as it was, and the
// system's error is returned.
std::error_code replace_whole_file(const std::filesystem::path& path, std::string_view data);

}  // namespace orvan::asmqual
