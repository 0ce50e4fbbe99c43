// Temporary files and folders made exclusively: a name another user (or an earlier run) left or
// planted before the run, a file, a folder or a symbolic link, is refused, never reused or followed.
// A program's own names in a folder it owns are cleared of what its earlier runs left instead
// (clear_own_name, make_own_folder below), and never followed either.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace orvan::base {

// The folder a program puts its temporary files in: the first of TMPDIR, TMP, TEMP and TEMPDIR
// that is set and not empty (the order the standard library reads them in), "/tmp" when none is.
// A folder that cannot be used is refused before anything is made in it, naming it and the
// variable that gave it: a missing one, a file, one that this process cannot write in or that is
// on a read-only volume. Throws base::Error "temporary folder <folder> (<variable>) cannot be used:
// <the system's reason>" (without the variable for "/tmp").
std::filesystem::path temp_folder();

// A folder the caller was given for its temporary files (an option's value): `folder` itself,
// checked as temp_folder() checks TMPDIR's. Throws base::Error "temporary folder <folder>
// (<given_by>) cannot be used: <the system's reason>".
std::filesystem::path usable_temp_folder(const std::filesystem::path& folder, const std::string& given_by);

// Opens a new scratch file in `folder` for reading and writing that has no name (O_TMPFILE): no
// one can open it, plant anything at it or find it left behind, and the system frees it once it
// is closed, a killed run's too. On a volume that makes no such file, open_removed_file. Returns
// the descriptor (close-on-exec), or -1 with errno set.
int open_scratch_file(const std::filesystem::path& folder) noexcept;

// Creates a new file in `folder` under a name no one can know before the run, made exclusively
// (mode 0600, read-write) and removed at once: a scratch file that outlives no run, but for a
// moment has a name. Returns the descriptor (close-on-exec), or -1 with errno set.
int open_removed_file(const std::filesystem::path& folder) noexcept;

// open_scratch_file as a stdio stream open for update ("w+b"). Throws base::Error "scratch file
// in <folder>: <the system's reason>".
std::FILE* create_scratch_stream(const std::filesystem::path& folder);

// Creates `path` as a new file for writing (O_CREAT | O_EXCL | O_NOFOLLOW, `mode` less the umask)
// and returns its descriptor. Anything already at that name, a link included, is refused: throws
// base::Error "<path>: <the system's reason>".
int create_new_file(const std::filesystem::path& path, mode_t mode = 0666);

// As create_new_file, without throwing: -1 with errno set on failure.
int open_new_file(const std::filesystem::path& path, mode_t mode = 0666) noexcept;

// Creates a new file for writing beside `target` under a name no one can know before the run: the
// target's name followed by ".tmp", the process id, "-" and random letters and digits, made as
// create_new_file makes it; what processes that have ended left at such names beside the target is
// removed first. Sets `made` and returns the descriptor, or -1 with errno set.
int open_temp_beside(const std::filesystem::path& target, std::filesystem::path& made, mode_t mode = 0666) noexcept;

// Creates the folder `path` (mode 0700, so that no other user can put anything in it), its missing
// parents first; the folder itself must not exist yet, nor anything else at its name (a link to a
// folder included). Throws base::Error "<path>: <the system's reason>". Files made inside such a
// folder may be opened normally: no one else could have put anything there.
void create_new_folder(const std::filesystem::path& path);

// As create_new_folder, one level only (the parent must exist) and without throwing: 0, or -1
// with errno set (EEXIST whatever is at the name, a link included).
int make_new_folder(const std::filesystem::path& path) noexcept;

// A program's own names inside a folder it owns (the output folder it was given): what an earlier
// run of it left there when it failed is cleared, not refused, so that a rerun after a failed run
// works as a rerun after success does, while nothing outside the folder is ever reached through
// a name there.
//
// Readies `path` for a new file of the program's own: a file or a symbolic link at the name is
// removed (the link itself, never what it points to); a folder there is refused (EISDIR), as is
// anything that cannot be removed. 0, or -1 with errno set; the file is then made exclusively
// (open_new_file) by the caller.
int clear_own_name(const std::filesystem::path& path) noexcept;

// Removes what processes that have ended left at a program's own names made of a process id: the
// regular files in the folder of `stem` named its file name followed by a process id (and nothing
// after it, or with `random_tail`, "-" and that many letters and digits), of processes that are
// gone. A process whose id is in use may be writing its file.
void remove_ended_processes_files(const std::filesystem::path& stem, std::size_t random_tail = 0) noexcept;
// The same for the scratch folders of such names (folders themselves, never reached through a
// link), removed with all they hold: a process that is gone no longer works in them.
void remove_ended_processes_folders(const std::filesystem::path& stem, std::size_t random_tail = 0) noexcept;

// Makes `path` a folder of the program's own: a folder already at the name (an earlier run's) is
// kept as it is; a file or a symbolic link there (to a folder too) is removed and a new folder
// made (`mode` less the umask), never one reached through a link. 0, or -1 with errno set.
int make_own_folder(const std::filesystem::path& path, mode_t mode = 0777) noexcept;

}  // namespace orvan::base
