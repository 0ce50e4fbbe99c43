#include "orvan/contigscreen/sink.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "orvan/base/error.hpp"

namespace orvan::contigscreen {

std::string system_error_text(int error_number) {
  return std::generic_category().message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

FdSink::FdSink(int fd, std::size_t capacity) : fd_(fd), buffer_(capacity == 0 ? 1 : capacity) {}

void FdSink::write(std::string_view bytes) {
  if (bytes.size() > buffer_.size() - used_) {
    flush();
    // A piece larger than the whole buffer goes straight through.
    if (bytes.size() >= buffer_.size()) {
      write_all(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void FdSink::flush() {
  if (used_ == 0) return;
  std::size_t pending = used_;
  used_ = 0;  // a failed flush drops the block: retrying would write its start twice
  write_all(buffer_.data(), pending);
}

void FdSink::write_all(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw base::Error(system_error_text(errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace orvan::contigscreen
