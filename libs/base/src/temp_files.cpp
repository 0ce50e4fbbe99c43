#include "orvan/base/temp_files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "leftover_names.hpp"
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

namespace detail {

namespace {

bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether `name` may be one made of a process id by the clearings' makers: "<stem><pid>",
// "<stem><pid>-<letters and digits>" or ".<name>.<pid>.<letters and digits>.part|.old".
bool may_be_leftover(std::string_view name) {
  if (name.empty()) return false;
  if (digit(name.back())) return true;
  const std::size_t dash = name.rfind('-');
  if (dash != std::string_view::npos && dash > 0 && dash + 1 < name.size() && digit(name[dash - 1]) &&
      std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 1, name.end(), alnum))
    return true;
  return name.front() == '.' && (name.ends_with(".part") || name.ends_with(".old"));
}

struct Listed {
  dev_t dev = 0;
  ino_t ino = 0;
  long long born_sec = 0;
  unsigned born_nsec = 0;
  std::vector<std::string> names;
};

std::mutex& listed_mutex() {
  static std::mutex m;
  return m;
}
// A run writes into few folders: a short list, searched in order.
std::vector<Listed>& listed() {
  static std::vector<Listed> folders;
  return folders;
}

}  // namespace

void for_each_leftover_name(const std::filesystem::path& folder, const std::function<void(const std::string&)>& visit) {
  struct statx sx {};
  if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_INO | STATX_BTIME, &sx) != 0) return;
  Listed key;
  key.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  key.ino = sx.stx_ino;
  if (sx.stx_mask & STATX_BTIME) {
    key.born_sec = sx.stx_btime.tv_sec;
    key.born_nsec = sx.stx_btime.tv_nsec;
  }
  std::lock_guard lock(listed_mutex());
  Listed* found = nullptr;
  for (auto& l : listed()) {
    if (l.dev == key.dev && l.ino == key.ino && l.born_sec == key.born_sec && l.born_nsec == key.born_nsec) found = &l;
  }
  if (!found) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return;
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (may_be_leftover(name)) key.names.push_back(std::move(name));
    }
    // A listing cut short by an error is not kept: the next clearing lists the folder again.
    if (ec) {
      for (const auto& name : key.names) visit(name);
      return;
    }
    listed().push_back(std::move(key));
    found = &listed().back();
  }
  for (const auto& name : found->names) visit(name);
}

}  // namespace detail

namespace {

// Calls `remove` on each entry in the folder of `stem` named as remove_ended_processes_files says,
// of a process that is gone.
template <typename Remove>
void for_each_ended_processes_name(const std::filesystem::path& stem, std::size_t random_tail, Remove remove) noexcept {
  try {
    const std::string start = stem.filename().string();
    const std::filesystem::path folder = stem.parent_path().empty() ? "." : stem.parent_path();
    detail::for_each_leftover_name(folder, [&](const std::string& name) {
      const std::size_t tail = random_tail ? random_tail + 1 : 0;
      if (name.size() <= start.size() + tail || name.size() > start.size() + 9 + tail || !name.starts_with(start))
        return;
      const std::string digits = name.substr(start.size(), name.size() - start.size() - tail);
      if (tail && (name[name.size() - tail] != '-' ||
                   !std::all_of(name.end() - static_cast<std::ptrdiff_t>(random_tail), name.end(),
                                [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })))
        return;
      if (digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos) return;
      const long pid = std::stol(digits);
      if (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return;
      remove(folder / name);
    });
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
