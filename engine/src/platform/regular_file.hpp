// Opening a file for reading without ever waiting on it: a named pipe without a writer holds a
// plain open for ever, and a pipe or a device that never ends holds every read after it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>

namespace orvan::engine::platform {

inline constexpr const char* kNotRegularFileText = "Entrée absente ou fichier non régulier";

// "tube nommé", "dossier", "socket" or "périphérique", for a file that is not regular.
const char* special_file_kind(mode_t mode);

// A descriptor (close-on-exec, blocking reads) of the file at `path`, opened without waiting
// and judged by what was opened, so that no rename in between can slip a pipe in. A named
// pipe, a device or a socket is closed again and refused with "Entrée absente ou fichier non
// régulier (<kind>)"; a folder is kept, its reads then fail with the system's text. A failed
// open throws base::Error with the system's text.
int open_for_reading(const std::filesystem::path& path);

// What tells one state of a file from another: where it lies (its volume and its number there),
// its size, the time of its last change and the time its inode last changed. A file renamed over
// the name, or written to, has another stamp, even when its modification time was put back
// (`touch -r`, `cp -p`): no user can set the change time.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp file_stamp(const struct stat& info);

}  // namespace orvan::engine::platform
