/*
 * Writes each file under a temporary name beside its target and renames it once the writing is
 * done. NewFile carries that sequence: the constructor creates the temporary, write and
 * set_permissions act on its open descriptor, commit closes and renames, and the destructor
 * removes whatever was not committed. The replace and copy functions are built on it, so an
 * exception on their way leaves the target as it was.
 */
#include "platform/whole_file.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "platform/regular_file.hpp"
#include "platform/system_error.hpp"

namespace orvan::engine::platform {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail_at(const fs::path& path, int errno_value) {
  throw base::Error(write_failure_text(path, errno_value));
}

void close_quietly(int& fd) {
  if (fd >= 0) ::close(fd);
  // Reset so that a second call on the same variable does nothing instead of closing a number that
  // may have been reused.
  fd = -1;
}

}  // namespace

std::string file_size_limit_note(int errno_value) {
  struct rlimit limit {};
  // EFBIG can also come from the file system's own maximum; without a finite limit in force there
  // is nothing to add.
  if (errno_value != EFBIG || ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
  return " ; limite de taille de fichier du système atteinte (ulimit -f : " +
         std::to_string(static_cast<std::uint64_t>(limit.rlim_cur)) + " octets)";
}

std::string write_failure_text(const fs::path& path, int errno_value) {
  return path.string() + ": " + system_text(errno_value) + file_size_limit_note(errno_value);
}

NewFile::NewFile(fs::path target, fs::path temporary, int folder)
    : target_(std::move(target)), temporary_(std::move(temporary)), folder_(folder) {
  // The header spells this value as -100 in its default argument; at() compares with AT_FDCWD and
  // needs the two to agree.
  static_assert(AT_FDCWD == -100);
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  if (temporary_.empty()) {
    // A name of this process's own; one left by an earlier process of the same number is passed by.
    static std::atomic<std::uint64_t> counter{0};
    for (int attempt = 0; fd_ < 0; ++attempt) {
      // For target "out/a.txt" in process 42 the first name is "out/.a.txt.42-0.tmp". Staying in
      // the target's folder lets the rename work within one file system.
      temporary_ = target_.parent_path() / ("." + target_.filename().string() + "." + std::to_string(::getpid()) + "-" +
                                            std::to_string(counter++) + ".tmp");
      fd_ = ::openat(folder_, at(temporary_).c_str(), kFlags, 0644);
      // Only a name already taken is tried again, and the 101st such failure is reported like
      // other errors.
      if (fd_ < 0 && (errno != EEXIST || attempt == 100)) fail_at(target_, errno);
    }
    return;
  }
  // Whatever holds the name (a link, a file with other names, a pipe) goes; only the new file
  // is written.
  if (::unlinkat(folder_, at(temporary_).c_str(), 0) != 0 && errno != ENOENT) fail_at(temporary_, errno);
  fd_ = ::openat(folder_, at(temporary_).c_str(), kFlags, 0644);
  if (fd_ < 0) fail_at(temporary_, errno);
}

std::string NewFile::at(const fs::path& path) const {
  return folder_ == AT_FDCWD ? path.string() : path.filename().string();
}

NewFile::~NewFile() {
  close_quietly(fd_);
  // After a commit the temporary name is no longer this object's, so it is left alone.
  if (!committed_) ::unlinkat(folder_, at(temporary_).c_str(), 0);
}

void NewFile::write(std::string_view data) {
  if (const int err = base::write_all(fd_, data); err != 0) fail_at(target_, err);
}

void NewFile::set_permissions(unsigned mode) {
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) fail_at(target_, errno);
}

void NewFile::commit() {
  const int fd = fd_;
  // Cleared before the close so that the destructor does not close the same number again when a
  // step below throws.
  fd_ = -1;
  if (::close(fd) != 0) fail_at(target_, errno);
  if (::renameat(folder_, at(temporary_).c_str(), folder_, at(target_).c_str()) != 0) fail_at(target_, errno);
  // Set only after the rename succeeded: until then the destructor still removes the temporary.
  committed_ = true;
}

void refuse_link_or_special(const fs::path& path) {
  struct stat info {};
  // A failed lstat of whatever cause returns quietly, not just an absent entry.
  if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return;
  if (S_ISLNK(info.st_mode)) throw_system(ELOOP);
  throw base::Error(std::string(kNotRegularFileText) + " (" + special_file_kind(info.st_mode) + ")");
}

void replace_file(const fs::path& path, std::string_view data, const fs::path& temporary, int folder) {
  NewFile file(path, temporary, folder);
  file.write(data);
  file.commit();
}

void copy_file_into(const fs::path& from, NewFile& to) {
  int in = -1;
  try {
    in = open_for_reading(from);
  } catch (const base::Error& e) {
    throw base::Error(from.string() + ": " + e.what());
  }
  struct stat info {};
  if (::fstat(in, &info) != 0) {
    const int err = errno;
    close_quietly(in);
    throw base::Error(from.string() + ": " + system_text(err));
  }
  // open_for_reading lets a folder through, so it is refused here, before its first read would
  // fail.
  if (S_ISDIR(info.st_mode)) {
    close_quietly(in);
    throw base::Error(from.string() + ": " + std::string(kNotRegularFileText) + " (" + special_file_kind(info.st_mode) +
                      ")");
  }
  try {
    // The descriptor is already open for writing, so even a read-only mode such as 0444 does not
    // stop the writes below. The mask drops the set-user-id, set-group-id and sticky bits.
    to.set_permissions(info.st_mode & 0777);
    std::vector<char> buffer(1 << 17);
    while (true) {
      const ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0) {
        // A signal interrupted the read before it got any data; it is simply repeated.
        if (errno == EINTR) continue;
        throw base::Error(from.string() + ": " + system_text(errno));
      }
      if (n == 0) break;
      to.write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
  } catch (...) {
    // `in` is a plain number with no owner, so it is closed here whether the read or the write
    // side threw.
    close_quietly(in);
    throw;
  }
  close_quietly(in);
}

void copy_file_whole(const fs::path& from, const fs::path& to, int folder) {
  NewFile file(to, {}, folder);
  copy_file_into(from, file);
  file.commit();
}

}  // namespace orvan::engine::platform
