// Preloaded into a program by tests (LD_PRELOAD): renames one name over another just before the
// program's call that opens or makes a chosen path for the chosen time, so that a test swaps a
// file or a link between two steps of the program at an exact point, with nothing waited on.
//   ORVAN_RENAME_WHEN   a text: the calls counted are those whose path holds it
//   ORVAN_RENAME_AT     which of those calls (1 for the first; default 1)
//   ORVAN_RENAME_FROM   the name renamed ...
//   ORVAN_RENAME_TO     ... over this one (rename(2): a link is moved as the link); "@folder": the
//                       folder the call is made in (its descriptor's, or its path's folder)
//   ORVAN_RENAME_UP     with "@folder": that many folders above it instead (default 0)
//   ORVAN_RENAME_IN_PLACE  set: the bytes of FROM are written over TO's instead, in place, and TO's
//                       times put back as they were (as `cp -p` onto an existing file does)
//   ORVAN_RENAME_EXCHANGE  set: the two names are exchanged instead (renameat2 RENAME_EXCHANGE: a
//                       folder and a link change places at once), each folder TO holds first made
//                       empty in what FROM leads to, so that a path through TO leads on there
//   ORVAN_RENAME_DEEP   set, with ORVAN_RENAME_EXCHANGE: the folders below those too, at any depth
// Calls counted: open, open64, openat, openat64, openat2 (through syscall), mkdir and mkdirat.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<long> calls{0};

// The bytes of `from` written over those of `to` (its inode kept), its times put back. The
// rewrite waits for the clock the system stamps changes with to pass `to`'s change time, so
// that the change is seen by that time alone, whatever the clock's tick.
void rewrite_in_place(const char* from, const char* to) {
  struct stat before {};
  if (::stat(to, &before) != 0) return;
  timespec now{};
  do {
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  } while (now.tv_sec < before.st_ctim.tv_sec ||
           (now.tv_sec == before.st_ctim.tv_sec && now.tv_nsec <= before.st_ctim.tv_nsec));
  const int in = ::syscall(SYS_openat, AT_FDCWD, from, O_RDONLY | O_CLOEXEC);
  const int out = ::syscall(SYS_openat, AT_FDCWD, to, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (in >= 0 && out >= 0) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) {
      if (::write(out, buffer, static_cast<size_t>(n)) != n) break;
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ::futimens(out, times);
  }
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
}

// Each folder in `to` (at any depth when `deep`) made empty at the same place in `from`.
void mirror_folders(const std::string& from, const std::string& to, bool deep) {
  DIR* held = ::opendir(to.c_str());
  if (!held) return;
  while (const dirent* entry = ::readdir(held)) {
    if (entry->d_type != DT_DIR || !std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    const std::string mirrored = from + "/" + entry->d_name;
    ::syscall(SYS_mkdirat, AT_FDCWD, mirrored.c_str(), 0755);
    if (deep) mirror_folders(mirrored, to + "/" + entry->d_name, deep);
  }
  ::closedir(held);
}

void exchange_names(const char* from, const char* to) {
  mirror_folders(from, to, std::getenv("ORVAN_RENAME_DEEP") != nullptr);
  ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
}

// The folder a call on `path` relative to `dir` is made in, as a path.
std::string folder_of_call(int dir, const char* path) {
  std::string name = path;
  const size_t slash = name.rfind('/');
  std::string base;
  if (name.front() != '/') {
    char buffer[4096];
    const std::string link = dir == AT_FDCWD ? std::string("/proc/self/cwd") : "/proc/self/fd/" + std::to_string(dir);
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    base.assign(buffer, static_cast<size_t>(n));
    if (slash == std::string::npos) return base;
    base += '/';
  }
  return base + name.substr(0, slash == 0 ? 1 : slash);
}

void before_call(int dir, const char* path) {
  static const char* when = std::getenv("ORVAN_RENAME_WHEN");
  static const char* from = std::getenv("ORVAN_RENAME_FROM");
  static const char* given_to = std::getenv("ORVAN_RENAME_TO");
  static const long at = std::getenv("ORVAN_RENAME_AT") ? std::atol(std::getenv("ORVAN_RENAME_AT")) : 1;
  if (!when || !from || !path || !std::strstr(path, when)) return;
  if (!given_to || !path || !*path) return;
  if (calls.fetch_add(1) + 1 != at) return;
  std::string folder = std::strcmp(given_to, "@folder") == 0 ? folder_of_call(dir, path) : std::string(given_to);
  if (std::strcmp(given_to, "@folder") == 0 && std::getenv("ORVAN_RENAME_UP")) {
    for (long up = std::atol(std::getenv("ORVAN_RENAME_UP")); up > 0 && folder.rfind('/') != std::string::npos; --up) {
      folder.resize(folder.rfind('/'));
    }
  }
  const char* to = folder.c_str();
  if (std::getenv("ORVAN_RENAME_IN_PLACE")) {
    rewrite_in_place(from, to);
  } else if (std::getenv("ORVAN_RENAME_EXCHANGE")) {
    exchange_names(from, to);
  } else {
    ::rename(from, to);
  }
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

mode_t mode_of(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  before_call(AT_FDCWD, path);
  static auto real = next<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  before_call(AT_FDCWD, path);
  static auto real = next<int (*)(const char*, int, ...)>("open64");
  return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  before_call(dir, path);
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  before_call(dir, path);
  static auto real = next<int (*)(int, const char*, int, ...)>("openat64");
  return real(dir, path, flags, mode);
}

long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& value : a) value = va_arg(args, long);
  va_end(args);
  if (number == SYS_openat2) before_call(static_cast<int>(a[0]), reinterpret_cast<const char*>(a[1]));
  static auto real = next<long (*)(long, ...)>("syscall");
  return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

int mkdir(const char* path, mode_t mode) {
  before_call(AT_FDCWD, path);
  static auto real = next<int (*)(const char*, mode_t)>("mkdir");
  return real(path, mode);
}

int mkdirat(int dir, const char* path, mode_t mode) {
  before_call(dir, path);
  static auto real = next<int (*)(int, const char*, mode_t)>("mkdirat");
  return real(dir, path, mode);
}

}  // extern "C"
