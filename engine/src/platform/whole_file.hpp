// Files that appear whole or not at all, written as new files: whatever is at the final name (a
// link, a file with other names elsewhere, a pipe) is replaced by a rename, never written
// through, and a failed write (a full disk, the file-size limit) leaves nothing behind.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvan::engine::platform {

// When a write failed past the file-size limit (EFBIG, written beyond "ulimit -f"; the engine
// ignores SIGXFSZ so that the write fails instead of killing it), that limit:
// " ; limite de taille de fichier du système atteinte (ulimit -f : N octets)"; "" otherwise.
std::string file_size_limit_note(int errno_value);

// "<path>: <system text>" followed by file_size_limit_note.
std::string write_failure_text(const std::filesystem::path& path, int errno_value);

// A file being written under a temporary name in the folder of its target, renamed to the target
// by commit(). The temporary is created exclusively, so no link or earlier file is written
// through: either a fresh name (".<target name>.<process id>-<n>.tmp"), or the `temporary`
// given, whose entry is removed first. Not committed, it is removed when the object goes. Every failure
// throws base::Error naming the target (write_failure_text).
class NewFile {
 public:
  // Created with mode 0644 (less the process's umask). With a `folder` descriptor (not AT_FDCWD,
  // -100), the two names are made in that folder by their last names, whatever its path leads
  // to meanwhile; the paths name them in messages.
  explicit NewFile(std::filesystem::path target, std::filesystem::path temporary = {}, int folder = -100);
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  void write(std::string_view data);
  void set_permissions(unsigned mode);
  // The temporary's path, for a check of the bytes written before they take the final name.
  const std::filesystem::path& temporary() const { return temporary_; }
  // Closes the file and renames it onto the target.
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int folder_ = -100;
  int fd_ = -1;
  bool committed_ = false;

  // The name to give the *at calls for `path` (its last name within a folder descriptor).
  std::string at(const std::filesystem::path& path) const;
};

// Throws base::Error when the entry at `path` is a symbolic link (the system's text for a link
// met where none may be) or is not a regular file ("Entrée absente ou fichier non régulier
// (<kind>)"); nothing when it is absent or regular. For the files of a run folder that another
// program may have put a pipe or a link in place of: the user is told rather than the entry
// silently replaced.
void refuse_link_or_special(const std::filesystem::path& path);

// Writes `data` as a new file at `path` (through NewFile, nothing forced to disk).
void replace_file(const std::filesystem::path& path, std::string_view data, const std::filesystem::path& temporary = {},
                  int folder = -100);

// Copies the bytes of the regular file `from` (opened with open_for_reading: a pipe or a
// device is refused, never waited on) into `to`, which keeps the permission bits of `from`.
// Read failures name `from`, write failures `to`.
void copy_file_into(const std::filesystem::path& from, NewFile& to);

// copy_file_into a NewFile of `to` (in the folder `folder` as NewFile has it), committed: `to`
// appears only once it holds every byte.
void copy_file_whole(const std::filesystem::path& from, const std::filesystem::path& to, int folder = -100);

}  // namespace orvan::engine::platform
