/*
 * Creates folders, and holds one by an O_PATH descriptor paired with the path the system reports
 * for it. New folders are made relative to the descriptor, then device and inode numbers are
 * compared to confirm that the stored path reaches the same folder. When an open or a comparison
 * fails, base::Error is thrown with the path in front, and the HeldFolder being built closes its
 * descriptor as the exception unwinds.
 */
#include "platform/folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "orvan/base/error.hpp"
#include "platform/system_error.hpp"

namespace orvan::engine::platform {

void create_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw base::Error(folder.string() + ": " + system_text(ec.value()));
}

namespace {

[[noreturn]] void folder_failure(const std::filesystem::path& folder, int errno_value) {
  throw base::Error(folder.string() + ": " + system_text(errno_value));
}

// Inode numbers are unique only within one device, so both fields must match.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

HeldFolder HeldFolder::open(const std::filesystem::path& folder) {
  HeldFolder held;
  held.fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held.fd_ < 0) folder_failure(folder, errno);
  // What the descriptor holds, named by the system: the name given may lead elsewhere by now.
  const std::string link = "/proc/self/fd/" + std::to_string(held.fd_);
  std::error_code ec;
  held.path_ = std::filesystem::read_symlink(link, ec);
  if (ec) folder_failure(folder, ec.value());
  // A folder removed since has no path; one out of this process's sight has another's.
  struct stat by_path {
  }, by_fd{};
  if (::fstat(held.fd_, &by_fd) != 0) folder_failure(folder, errno);
  // For a removed folder Linux adds " (deleted)" to the link text, so this lookup normally fails
  // with ENOENT.
  if (::stat(held.path_.c_str(), &by_path) != 0) folder_failure(folder, errno);
  if (!same_file(by_path, by_fd)) folder_failure(folder, ENOENT);
  return held;
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

HeldFolder::~HeldFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path HeldFolder::make_folder(const std::string& name, mode_t mode) const {
  const std::filesystem::path made = path_ / name;
  if (::mkdirat(fd_, name.c_str(), mode) != 0) folder_failure(made, errno);
  // The rest of the work names it by its path: that path must lead to the folder just made.
  struct stat by_fd {
  }, by_path{};
  // A failed lookup counts as a move too. The removal goes through the descriptor because the path
  // may lead to another folder by now, and AT_REMOVEDIR takes away only an empty one.
  if (::fstatat(fd_, name.c_str(), &by_fd, AT_SYMLINK_NOFOLLOW) != 0 || ::stat(made.c_str(), &by_path) != 0 ||
      !same_file(by_fd, by_path)) {
    ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR);
    throw base::Error(made.string() + ": " + kMovedFolder);
  }
  return made;
}

HeldFolder HeldFolder::make_held_folder(const std::string& name, mode_t mode) const {
  HeldFolder made;
  made.path_ = make_folder(name, mode);
  // O_NOFOLLOW refuses a link put in place since the creation; the check after it compares the
  // opened folder with the path.
  made.fd_ = ::openat(fd_, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (made.fd_ < 0) folder_failure(made.path_, errno);
  made.check_still_at_its_path();
  return made;
}

HeldFolder HeldFolder::hold_folder(const std::string& name, mode_t mode) const {
  // EEXIST is accepted whatever bears the name, since the open below refuses anything but a
  // folder. An existing folder keeps its permissions: mode applies only to one made here.
  if (::mkdirat(fd_, name.c_str(), mode) != 0 && errno != EEXIST) folder_failure(path_ / name, errno);
  HeldFolder held;
  held.path_ = path_ / name;
  held.fd_ = ::openat(fd_, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (held.fd_ < 0) folder_failure(held.path_, errno);
  held.check_still_at_its_path();
  return held;
}

void HeldFolder::check_still_at_its_path() const {
  struct stat by_fd {
  }, by_path{};
  // Also throws when no folder is held, because fstat fails on -1.
  if (::fstat(fd_, &by_fd) != 0 || ::stat(path_.c_str(), &by_path) != 0 || !same_file(by_fd, by_path)) {
    throw base::Error(path_.string() + ": " + kReplacedFolder);
  }
}

}  // namespace orvan::engine::platform
