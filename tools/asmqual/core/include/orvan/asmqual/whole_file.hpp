// A whole output file written by the shared output rules, its failure the system's own error
// (the charts and pages report the operating system's message, not a sentence of their own).
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace orvan::asmqual {

// Writes `data` to `path`, a name of the run's own in its output folder, through the output set: a
// temporary made exclusively beside it, flushed and renamed over the name, keeping the permissions
// of the file it replaces; whatever else is at the name (a symbolic link, a FIFO) is replaced, never
// written through, and a folder there is refused (EISDIR). On failure the temporary is removed, the
// name is as it was, and the system's error is returned. Under a base::PublishedTogether the rename
// waits for its publication (the file is read back by its held name until then).
std::error_code replace_whole_file(const std::filesystem::path& path, std::string_view data);

}  // namespace orvan::asmqual
