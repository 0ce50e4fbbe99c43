// Temporary files, extension helpers and the file-backed stack.
#include "orvan/protscan/small_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "orvan/base/temp_files.hpp"

namespace orvan::protscan {

// Provides uniquely named temporary files, helpers that add a file extension, and a stack of text
// lines kept in a file. A temporary file takes its name from the process id and this counter,
// writes through an OutputFile, and is flushed and perhaps deleted when dropped, unless finalize()
// keeps it. The stack holds one entry per line: push appends, pop rewrites the file without its
// last line, and its public operations take one lock because they share a descriptor and its
// offset.
std::atomic<std::uint64_t> TEMP_COUNTER{0};

namespace {

// Reads errno itself, so it must run before any other call that could change it.
IoError sys_error(const std::string& what) { return IoError(IoError::Kind::Io, what + ": " + std::strerror(errno)); }

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void write_fully(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw sys_error(path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Splits file text into lines; a line feed ends a line and goes with one carriage return before it.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The pieces are views into text, which must outlive them. "a\r\nb\n" gives "a" and "b": a final
  // line feed adds no empty line, while "\n" alone gives one empty line.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t at = text.find('\n');
    std::string_view line = text.substr(0, at);
    if (at != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

}  // namespace

TempFile::TempFile(OutputFile file, bool remove_on_drop) : file_(std::move(file)), remove_on_drop_(remove_on_drop) {}

TempFile::TempFile(TempFile&& other) noexcept
    : file_(std::move(other.file_)), remove_on_drop_(std::exchange(other.remove_on_drop_, false)) {
  // Moving an optional leaves it engaged, so it is emptied here; the source's destructor then
  // returns at once.
  other.file_.reset();
}

TempFile TempFile::create(bool remove_on_drop) {
  const std::uint64_t n = TEMP_COUNTER.fetch_add(1);
  std::filesystem::path dir;
  try {
    dir = base::temp_folder();
  } catch (const base::Error& e) {
    throw IoError(IoError::Kind::FileOpen, e.what());
  }
  const std::string path =
      (dir / ("protscan_" + std::to_string(::getpid()) + "_" + std::to_string(n) + ".tmp")).string();
  // A predictable name in a shared folder: claim it exclusively, so an existing file or a link
  // planted there is refused rather than written through.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw IoError(IoError::Kind::FileOpen, path + ": " + std::strerror(errno));
  return TempFile(OutputFile::adopt(path, fd), remove_on_drop);
}

// A destructor must not throw, so a failed flush is swallowed here; finalize() is the way to see
// that error.
TempFile::~TempFile() {
  if (!file_) return;
  try {
    file_->flush();
  } catch (const std::exception&) {
  }
  if (remove_on_drop_) ::unlink(file_->path().c_str());
}

std::string TempFile::finalize(TempFile temp) {
  // Cleared before the flush, so the file stays on disk even if the flush throws.
  temp.remove_on_drop_ = false;
  const std::string path = temp.path();
  temp.file_->flush();
  return path;
}

void auto_append_extension(std::string& path, std::string_view extension) {
  if (!path.ends_with(extension)) path.append(extension);
}

// With extension ".gz", "db" stays "db" if that file exists, becomes "db.gz" if only that one
// does, and comes back unchanged if neither is there.
std::string auto_append_extension_if_exists(const std::string& path, std::string_view extension) {
  if (path.ends_with(extension) || exists(path)) return path;
  std::string extended = path + std::string(extension);
  return exists(extended) ? extended : path;
}

FileStack::FileStack(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw IoError(IoError::Kind::FileOpen, path_ + ": " + std::strerror(errno));
}

FileStack::~FileStack() {
  if (fd_ >= 0) ::close(fd_);
}

// Takes no lock itself, since pop() and size() already hold it, and moves the shared offset to the
// end of the file.
std::string FileStack::read_all() {
  std::string text;
  char buf[4096];
  if (::lseek(fd_, 0, SEEK_SET) < 0) throw sys_error(path_);
  while (true) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw sys_error(path_);
    }
    if (n == 0) return text;
    text.append(buf, static_cast<std::size_t>(n));
  }
}

// An entry should hold no line feed: "a\nb" would count as two entries. The seek is needed because
// the descriptor is not opened for appending and other calls move its offset.
void FileStack::push(std::string_view entry) {
  std::lock_guard guard(lock_);
  if (::lseek(fd_, 0, SEEK_END) < 0) throw sys_error(path_);
  std::string line(entry);
  line.push_back('\n');
  write_fully(fd_, line, path_);
}

// For "a\nb\nc\n" the file becomes "a\nb\n" and "c" is returned. An empty file gives nullopt and
// is not rewritten.
std::optional<std::string> FileStack::pop() {
  std::lock_guard guard(lock_);
  const std::string text = read_all();
  const auto lines = lines_of(text);
  if (lines.empty()) return std::nullopt;
  std::string rest;
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) rest.append(lines[k]).push_back('\n');
  // The remaining entries go to a second file that replaces the first, so a failed rewrite
  // leaves the stack as it was.
  const std::string next = path_ + ".rewrite";
  const int fd = ::open(next.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw sys_error(next);
  try {
    write_fully(fd, rest, next);
    // Forces the new contents to disk before the rename makes them the stack.
    if (::fsync(fd) != 0) throw sys_error(next);
  } catch (...) {
    ::close(fd);
    ::unlink(next.c_str());
    throw;
  }
  if (::rename(next.c_str(), path_.c_str()) != 0) {
    // Built first, because the cleanup calls below may change errno.
    const IoError error = sys_error(path_);
    ::close(fd);
    ::unlink(next.c_str());
    throw error;
  }
  ::close(fd_);
  // The old descriptor still refers to the replaced file, so later calls must use the new one.
  fd_ = fd;
  return std::string(lines.back());
}

std::size_t FileStack::size() {
  std::lock_guard guard(lock_);
  return lines_of(read_all()).size();
}

void FileStack::clear() {
  std::lock_guard guard(lock_);
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0) throw sys_error(path_);
}

}  // namespace orvan::protscan
