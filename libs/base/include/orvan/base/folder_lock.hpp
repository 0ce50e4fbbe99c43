// Readers and writers of a database made of several files, in several processes.
//
// A writer replaces the files one rename at a time; a reader that opened some of them before a
// switch and the rest after it would take a mix of two databases (refused as damaged at best).
// So the writer holds the lock of the files' folder exclusively while it renames its files into
// place, and each reader holds it shared while it opens the set. The lock is the system's own
// (flock) on the folder itself: no file is made for it, a database on read-only storage needs
// none, and a holder that dies releases it. Where the folder cannot be opened, or its file system
// keeps no such locks, the files are used as they are, without it.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvan::base {

class FolderLock {
 public:
  // `exclusive_if_free` is the exclusive lock without the wait: not held while anyone else holds
  // the folder's lock.
  enum class Kind { shared, exclusive, exclusive_if_free };
  // Locks the folder that holds `file` ("" or a bare name: the working folder), waiting while a
  // holder of the other kind has it (except for `exclusive_if_free`). A wait is not silent: where
  // the lock is not granted at once, `waiting` (one line, naming what is waited for; the line end
  // is added) goes to standard error before the wait, once.
  FolderLock(const std::filesystem::path& file, Kind kind, std::string_view waiting = {});
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Whether the lock is held (false where the folder could not be locked).
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace orvan::base
