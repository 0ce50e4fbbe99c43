/*
 * Wraps one descriptor whose flock lock lasts until it is closed, with -1 meaning no file.
 * Creating a file also waits for its lock, while opening an existing one leaves it unlocked until
 * try_lock succeeds. Moving hands the descriptor over, so a single object closes it.
 */
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/system_error.hpp"

namespace orvan::engine::platform {

FileLock FileLock::create_and_lock(const std::filesystem::path& path) {
  return create_and_lock_in(AT_FDCWD, path.string());
}

FileLock FileLock::create_and_lock_in(int folder, const std::string& name) {
  int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw_system(errno);
  // Takes ownership before the wait, so a throw below closes the descriptor; the new file stays on
  // disk.
  FileLock lock(fd);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) throw_system(errno);
  }
  return lock;
}

FileLock FileLock::open_existing(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw_system(errno);
  return FileLock(fd);
}

bool FileLock::try_lock() {
  if (fd_ < 0) return false;
  return ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() { close(); }

void FileLock::close() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace orvan::engine::platform
