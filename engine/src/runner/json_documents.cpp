#include "runner/json_documents.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <orvan/base/json.hpp>
#include <ostream>
#include <streambuf>

#include "orvan/base/error.hpp"
#include "platform/system_error.hpp"
#include "platform/whole_file.hpp"
#include "records/json.hpp"
#include "records/request.hpp"
#include "records/run.hpp"
#include "runner/display_path.hpp"
#include "runner/run_lifecycle.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;
namespace {

// An output buffer of 8 KiB over a file descriptor; the first write error is kept.
class FdBuffer : public std::streambuf {
 public:
  explicit FdBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  int error() const { return error_; }
  bool drain() {
    char* p = pbase();
    while (p < pptr()) {
      ssize_t n = ::write(fd_, p, static_cast<size_t>(pptr() - p));
      if (n < 0) {
        if (errno == EINTR) continue;
        if (!error_) error_ = errno;
        break;
      }
      p += n;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
  }

 protected:
  int_type overflow(int_type ch) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  int fd_;
  int error_ = 0;
  char buffer_[8192];
};

// A system failure that names the file it concerns (and the file-size limit when that is it).
[[noreturn]] void throw_system_at(const fs::path& path, int errno_value) {
  throw base::Error(display_path(path) + ": " + platform::system_text(errno_value) +
                    platform::file_size_limit_note(errno_value));
}

}  // namespace

static_assert(kByPath == AT_FDCWD);

fs::path temporary_path_for(const fs::path& target) {
  fs::path tmp = target;
  std::string name = target.filename().string();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    tmp.replace_filename(name + ".json.tmp");
  } else {
    tmp.replace_filename(name.substr(0, dot) + ".json.tmp");
  }
  return tmp;
}

void write_document_once(const fs::path& target, const std::function<void(std::ostream&)>& serialise) {
  // A document in a folder the run holds, or below one, is made through its folder's descriptor:
  // a folder swapped for a link meanwhile does not take it elsewhere, and the swap is said once
  // it is written.
  const HeldParent parent(target);
  const int folder = parent.folder();
  if (folder != kByPath) check_held_folders_of(target);
  write_document_once_in(folder, target, serialise);
  if (folder != kByPath) check_held_folders_of(target);
}

void write_document_once_in(int folder, const fs::path& target, const std::function<void(std::ostream&)>& serialise) {
  // Through a folder's descriptor the names are its own entries; the paths name them in messages.
  const fs::path tmp = temporary_path_for(target);
  const std::string at_target = folder == AT_FDCWD ? target.string() : target.filename().string();
  const std::string at_tmp = folder == AT_FDCWD ? tmp.string() : tmp.filename().string();
  struct stat info {};
  if (::fstatat(folder, at_target.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) throw base::Error(kRefuseOverwrite);
  int fd = ::openat(folder, at_tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw_system_at(tmp, errno);
  // From here the temporary is ours: a failed write (a full disk) removes it, so that the
  // next writer of the same name is not refused by a leftover.
  int failure = 0;
  try {
    FdBuffer buffer(fd);
    std::ostream out(&buffer);
    serialise(out);
    out.put('\n');
    out.flush();
    if (buffer.error() || !buffer.drain()) failure = buffer.error() ? buffer.error() : EIO;
  } catch (...) {
    ::close(fd);
    ::unlinkat(folder, at_tmp.c_str(), 0);
    throw;
  }
  if (!failure && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && !failure) failure = errno;
  if (failure) {
    ::unlinkat(folder, at_tmp.c_str(), 0);
    throw_system_at(tmp, failure);
  }
  if (::renameat(folder, at_tmp.c_str(), folder, at_target.c_str()) != 0) {
    const int e = errno;
    ::unlinkat(folder, at_tmp.c_str(), 0);
    throw_system_at(target, e);
  }
}

void write_json_atomic(const fs::path& target, const nlohmann::json& value) {
  write_document_once(target, [&](std::ostream& out) { out << json::print_json(value, json::Layout::pretty); });
}

void write_request_document(const fs::path& target, const Request& request, int folder) {
  write_document_once_in(folder, target, [&](std::ostream& out) { out << request.to_json(json::Layout::pretty); });
}

void write_run_record(const fs::path& target, const Run& run, int folder) {
  write_document_once_in(folder, target, [&](std::ostream& out) { out << run.to_json(json::Layout::pretty); });
}

Request read_request_document(const fs::path& path) { return json::read_json_file<Request>(path); }

Run read_run_record(const fs::path& path) { return read_run_manifest(path); }

}  // namespace orvan::engine
