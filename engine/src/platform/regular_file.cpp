/*
 * Opens first and judges the descriptor afterwards, and reduces a stat result to a stamp that can
 * be compared for equality.
 */
#include "platform/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "orvan/base/error.hpp"
#include "platform/system_error.hpp"

namespace orvan::engine::platform {

const char* special_file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "tube nommé";
  if (S_ISDIR(mode)) return "dossier";
  if (S_ISSOCK(mode)) return "socket";
  // Whatever is left gets this word, even a regular file or a link, so callers rule those out
  // beforehand.
  return "périphérique";
}

int open_for_reading(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw_system(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    throw_system(err);
  }
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw base::Error(std::string(kNotRegularFileText) + " (" + special_file_kind(info.st_mode) + ")");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

FileStamp file_stamp(const struct stat& info) {
  // The initializer is positional: its order must stay that of FileStamp's fields, as several
  // share a type and a swap would still compile.
  return {static_cast<std::uint64_t>(info.st_dev),         static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size),        static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::int64_t>(info.st_mtim.tv_nsec), static_cast<std::int64_t>(info.st_ctim.tv_sec),
          static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
}

}  // namespace orvan::engine::platform
