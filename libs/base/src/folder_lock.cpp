#include "orvan/base/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace orvan::base {

FolderLock::FolderLock(const std::filesystem::path& file, Kind kind) {
  const std::filesystem::path folder = file.parent_path();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const int operation = kind == Kind::shared ? LOCK_SH : kind == Kind::exclusive ? LOCK_EX : LOCK_EX | LOCK_NB;
  int done;
  do {
    done = ::flock(fd, operation);
  } while (done != 0 && errno == EINTR);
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
