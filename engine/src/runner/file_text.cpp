/*
 * Reads whole files in chunks until read reports the end, so no size is asked beforehand;
 * read_utf8_file adds a check on the same bytes.
 */
#include "runner/file_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/regular_file.hpp"
#include "platform/system_error.hpp"

namespace orvan::engine {

std::string read_bytes_file(const std::filesystem::path& path) {
  int fd = -1;
  try {
    fd = platform::open_for_reading(path);
  } catch (const base::Error& e) {
    // The system's text alone does not say which of the run's files could not be opened.
    throw base::Error(path.string() + ": " + e.what());
  }
  std::string out;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any byte came; it is simply tried again.
      if (errno == EINTR) continue;
      // Saved before close, which may change errno.
      int e = errno;
      ::close(fd);
      throw base::Error(path.string() + ": " + platform::system_text(e));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string read_utf8_file(const std::filesystem::path& path) {
  std::string text = read_bytes_file(path);
  // This text carries no path, unlike the errors of read_bytes_file.
  if (!base::utf8::is_valid(text)) throw base::Error("stream did not contain valid UTF-8");
  return text;
}

}  // namespace orvan::engine
