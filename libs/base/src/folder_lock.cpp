#include "orvan/base/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace orvan::base {

namespace {

// flock, taken again where a signal cut it short.
int lock(int fd, int operation) {
  int done;
  do {
    done = ::flock(fd, operation);
  } while (done != 0 && errno == EINTR);
  return done;
}

}  // namespace

FolderLock::FolderLock(const std::filesystem::path& file, Kind kind, std::string_view waiting) {
  const std::filesystem::path folder = file.parent_path();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const int operation = kind == Kind::shared ? LOCK_SH : LOCK_EX;
  // Tried without the wait first, so that a wait is said before it starts.
  int done = lock(fd, operation | LOCK_NB);
  if (done != 0 && errno == EWOULDBLOCK && kind != Kind::exclusive_if_free) {
    if (!waiting.empty()) {
      std::string line(waiting);
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
    }
    done = lock(fd, operation);
  }
  if (done != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

FolderLock::~FolderLock() {
  // Closing the descriptor releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace orvan::base
