// Temporary files and folders made exclusively: a name another user (or an earlier run) left or
// planted before the run, a file, a folder or a symbolic link, is refused, never reused or followed.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace orvan::base {

// Creates `path` as a new file for writing (O_CREAT | O_EXCL | O_NOFOLLOW, `mode` less the umask)
// and returns its descriptor. Anything already at that name, a link included, is refused: throws
// base::Error "<path>: <the system's reason>".
int create_new_file(const std::filesystem::path& path, mode_t mode = 0666);

// As create_new_file, without throwing: -1 with errno set on failure.
int open_new_file(const std::filesystem::path& path, mode_t mode = 0666) noexcept;

// Creates a new file for writing beside `target` under a name no one can know before the run: the
// target's name followed by ".tmp" and random letters and digits, made as create_new_file makes
// it. Sets `made` and returns the descriptor, or -1 with errno set.
int open_temp_beside(const std::filesystem::path& target, std::filesystem::path& made, mode_t mode = 0666) noexcept;

// Creates the folder `path` (mode 0700, so that no other user can put anything in it), its missing
// parents first; the folder itself must not exist yet, nor anything else at its name (a link to a
// folder included). Throws base::Error "<path>: <the system's reason>". Files made inside such a
// folder may be opened normally: no one else could have put anything there.
void create_new_folder(const std::filesystem::path& path);

}  // namespace orvan::base
