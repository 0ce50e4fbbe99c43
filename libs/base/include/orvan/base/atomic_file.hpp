// Whole-file writes that never leave a half-written file under the final name.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvan::base {

// Writes `data` to `temp` (default: "<path>.tmp" beside the target), flushes it to disk,
// renames it over `path` and syncs the folder. On failure the temporary file is removed
// and base::Error is thrown; `path` keeps its previous content.
void write_file_atomic(const std::filesystem::path& path, std::string_view data,
                       const std::filesystem::path& temp = {});

// Writes all of `data` to `fd`, resuming after signals and short writes. Returns 0, or the
// errno of the write that failed.
int write_all(int fd, std::string_view data);

// Reads a whole (uncompressed) file; throws base::Error naming the path on failure.
std::string read_file(const std::filesystem::path& path);

}  // namespace orvan::base
