/*
 * Drains buffered text or a whole message to a descriptor, resuming after partial writes and
 * interrupts.
 */
#include "pipeline/writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace orvan::trnaseek {

namespace {
bool write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A zero return sets no errno, so EIO gives flush one to keep.
    if (w == 0) {
      errno = EIO;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}
}  // namespace

bool Writer::flush() {
  if (!buffer_.empty()) {
    // After one failure, later text is dropped and the first errno stays.
    if (!failed_ && !write_all(fd_, buffer_.data(), buffer_.size())) {
      failed_ = true;
      error_ = errno;
    }
    buffer_.clear();
  }
  return !failed_;
}

void write_error(std::string_view text) {
  // Keeps earlier stdio text ahead of this message.
  std::fflush(stderr);
  write_all(2, text.data(), text.size());
}

}  // namespace orvan::trnaseek
