#include "orvan/base/temp_files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "orvan/base/error.hpp"

namespace orvan::base {

namespace {
[[noreturn]] void refuse_temp_name(const std::filesystem::path& path, int err) {
  throw Error(path.string() + ": " + std::strerror(err));
}

// A folder for temporary files, refused before anything is made in it: a missing one, a file, one
// this process cannot write in or that is on a read-only volume. `given_by` names where it came
// from (none for "/tmp").
std::filesystem::path checked_temp_folder(const std::filesystem::path& folder, const char* given_by) {
  struct stat st {};
  int err = 0;
  if (::stat(folder.c_str(), &st) != 0) {
    err = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    err = ENOTDIR;
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    err = errno;
  }
  if (err == 0) return folder;
  std::string named = "temporary folder " + folder.string();
  if (given_by) named += std::string(" (") + given_by + ")";
  throw Error(named + " cannot be used: " + std::strerror(err));
}
}  // namespace

std::filesystem::path temp_folder() {
  const char* variable = nullptr;
  std::filesystem::path folder = "/tmp";
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      variable = name;
      folder = value;
      break;
    }
  }
  return checked_temp_folder(folder, variable);
}

std::filesystem::path usable_temp_folder(const std::filesystem::path& folder, const std::string& given_by) {
  return checked_temp_folder(folder, given_by.c_str());
}

int open_scratch_file(const std::filesystem::path& folder) noexcept {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A volume without unnamed files says EOPNOTSUPP; a kernel that predates them opens the folder
  // itself, which cannot be opened for writing (EISDIR).
  if (errno != EOPNOTSUPP && errno != EISDIR) return -1;
  return open_removed_file(folder);
}

int open_removed_file(const std::filesystem::path& folder) noexcept {
  try {
    std::string name = (folder / "scratch-XXXXXX").string();
    // mkostemp makes the name exclusively (O_EXCL), never through a link put there.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (::unlink(name.c_str()) != 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
    return fd;
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
}

std::FILE* create_scratch_stream(const std::filesystem::path& folder) {
  const int fd = open_scratch_file(folder);
  std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "w+b");
  if (!f) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    throw Error("scratch file in " + folder.string() + ": " + std::strerror(err));
  }
  return f;
}

int open_new_file(const std::filesystem::path& path, mode_t mode) noexcept {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int create_new_file(const std::filesystem::path& path, mode_t mode) {
  const int fd = open_new_file(path, mode);
  if (fd < 0) refuse_temp_name(path, errno);
  return fd;
}

int open_temp_beside(const std::filesystem::path& target, std::filesystem::path& made, mode_t mode) noexcept {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // What runs killed before their rename left beside the target goes with this one.
  remove_ended_processes_files(target.string() + ".tmp", 8);
  try {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::uint64_t bits = 0;
      if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) return -1;
      // The process's id tells a later run whether the file's maker has ended.
      std::string name = target.string() + ".tmp" + std::to_string(::getpid()) + "-";
      for (int i = 0; i < 8; ++i, bits /= 62) name += kAlphabet[bits % 62];
      const int fd = open_new_file(name, mode);
      if (fd >= 0) {
        made = std::move(name);
        return fd;
      }
      if (errno != EEXIST) return -1;
    }
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
  errno = EEXIST;
  return -1;
}

void create_new_folder(const std::filesystem::path& path) {
  // The parents may already be there (the system's temporary folder): only the last step must
  // be new.
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) refuse_temp_name(parent, ec.value());
  }
  if (make_new_folder(path) != 0) refuse_temp_name(path, errno);
}

int make_new_folder(const std::filesystem::path& path) noexcept { return ::mkdir(path.c_str(), 0700); }

namespace {

// Calls `remove` on each entry in the folder of `stem` named as remove_ended_processes_files says,
// of a process that is gone.
template <typename Remove>
void for_each_ended_processes_name(const std::filesystem::path& stem, std::size_t random_tail, Remove remove) noexcept {
  try {
    const std::string start = stem.filename().string();
    const std::filesystem::path folder = stem.parent_path().empty() ? "." : stem.parent_path();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const std::size_t tail = random_tail ? random_tail + 1 : 0;
      if (name.size() <= start.size() + tail || name.size() > start.size() + 9 + tail || !name.starts_with(start))
        continue;
      const std::string digits = name.substr(start.size(), name.size() - start.size() - tail);
      if (tail && (name[name.size() - tail] != '-' ||
                   !std::all_of(name.end() - static_cast<std::ptrdiff_t>(random_tail), name.end(),
                                [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })))
        continue;
      if (digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      const long pid = std::stol(digits);
      if (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
      remove(it->path());
    }
  } catch (...) {
    // Nothing is removed that cannot be looked at.
  }
}

}  // namespace

void remove_ended_processes_files(const std::filesystem::path& stem, std::size_t random_tail) noexcept {
  for_each_ended_processes_name(stem, random_tail, [](const std::filesystem::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(p.c_str());
  });
}

void remove_ended_processes_folders(const std::filesystem::path& stem, std::size_t random_tail) noexcept {
  for_each_ended_processes_name(stem, random_tail, [](const std::filesystem::path& p) {
    struct stat st {};
    // A folder itself, never one reached through a link; links inside it go as links.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    std::error_code ec;
    std::filesystem::remove_all(p, ec);
  });
}

int clear_own_name(const std::filesystem::path& path) noexcept {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : -1;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  // unlink removes a link itself; gone meanwhile is as good as removed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  return 0;
}

int make_own_folder(const std::filesystem::path& path, mode_t mode) noexcept {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return 0;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  } else if (errno != ENOENT) {
    return -1;
  }
  // mkdir makes the folder itself, never one at the end of a link put there meanwhile.
  return ::mkdir(path.c_str(), mode);
}

}  // namespace orvan::base
