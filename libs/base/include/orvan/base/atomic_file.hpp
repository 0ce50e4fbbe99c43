// Whole-file writes that never leave a half-written file under the final name.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvan::base {

// Writes `data` to a temporary file beside the target (`temp` when given), flushes it to
// disk, renames it over the target and syncs the folder, by the rules of OutputSet: a
// symbolic link is followed (the file it names is replaced, the link stays), and a FIFO or
// a device is written into directly, never replaced. On failure the temporary file is
// removed and base::Error is thrown; the target keeps its previous content.
void write_file_atomic(const std::filesystem::path& path, std::string_view data,
                       const std::filesystem::path& temp = {});

// As write_file_atomic without `temp`, for a name the program chooses in a folder of its own (its
// reports, side files): whatever is at the name, a symbolic link or a FIFO among them, is replaced
// by the rename, never written through (OutputSet::add_own_output); a folder there is refused.
void write_own_file(const std::filesystem::path& path, std::string_view data);

// As write_file_atomic without `temp`, but neither the file nor its rename is forced to disk:
// for a scratch file that the writing process reads back and removes itself.
void write_scratch_file(const std::filesystem::path& path, std::string_view data);

// Forces the names made in `folder` (renames into it) to disk, so that they last through a power
// loss; "" is the working folder. Best effort: a folder that cannot be opened is left as it is.
void sync_folder(const std::filesystem::path& folder);

// Writes all of `data` to `fd`, resuming after signals and short writes. Returns 0, or the
// errno of the write that failed.
int write_all(int fd, std::string_view data);

// Reads a whole (uncompressed) file; throws base::Error naming the path on failure.
std::string read_file(const std::filesystem::path& path);

}  // namespace orvan::base
