/*
 * Reads the first bytes of a regular file and lets detect_compression judge them; whatever cannot
 * be examined, an empty file included, counts as uncompressed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "orvan/base/stream.hpp"

namespace orvan::base {

Compression file_compression(const std::filesystem::path& path) {
  struct stat st {};
  // Tested before the open, which on a FIFO would wait for a writer.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Compression::none;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Compression::none;
  unsigned char head[6];
  ssize_t n = 0;
  do {
    n = ::pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n > 0 ? detect_compression(head, static_cast<std::size_t>(n)) : Compression::none;
}

}  // namespace orvan::base
