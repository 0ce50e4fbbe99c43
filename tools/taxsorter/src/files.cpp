#include "orvan/taxsorter/files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/gzip_inflate.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/taxsorter/pipeline_types.hpp"

namespace orvan::taxsorter {
namespace {

std::string errno_text(int e) { return std::system_category().message(e); }

class FileSource final : public ByteSource {
 public:
  explicit FileSource(int fd, std::string name = {}) : fd_(fd), name_(std::move(name)) {}
  ~FileSource() override { ::close(fd_); }
  std::size_t read(char* buffer, std::size_t n) override {
    for (;;) {
      const ssize_t r = ::read(fd_, buffer, n);
      if (r >= 0) return static_cast<std::size_t>(r);
      if (errno != EINTR) throw PipelineError::io(name_.empty() ? errno_text(errno) : name_ + ": " + errno_text(errno));
    }
  }

 private:
  int fd_;
  std::string name_;
};

// Every member of a gzip file in turn, its end by the shared rule (zero padding after the last
// member taken, other bytes there refused); a malformed header, a truncated stream or trailing
// bytes are an input error at the read that meets it.
class GzipSource final : public ByteSource {
 public:
  GzipSource(int fd, std::string name) : file_(fd, name), name_(std::move(name)), in_(new unsigned char[kIn]) {}

  std::size_t read(char* buffer, std::size_t n) override {
    if (n == 0 || ended_) return 0;
    z_.next_out = reinterpret_cast<unsigned char*>(buffer);
    z_.avail_out = n;
    while (z_.next_out == reinterpret_cast<unsigned char*>(buffer)) {
      if (z_.avail_in == 0 && !eof_) {
        z_.avail_in = file_.read(reinterpret_cast<char*>(in_.get()), kIn);
        z_.next_in = in_.get();
        if (z_.avail_in == 0) eof_ = true;
        if (eof_ && !started_) {
          ended_ = true;  // an empty file holds no member, and no read
          return 0;
        }
        started_ = true;
      }
      const base::GzipMembers::Result rc = z_.run(eof_);
      if (rc == base::GzipMembers::Result::end) {
        ended_ = true;
        break;
      }
      if (rc == base::GzipMembers::Result::failed) {
        if (z_.failure() == base::GzipMembers::Failure::truncated)
          throw PipelineError::io(name_ + ": unexpected end of gzip stream");
        throw PipelineError::io(fmt::format("{}: invalid gzip data: {}", name_, z_.message()));
      }
    }
    return static_cast<std::size_t>(z_.next_out - reinterpret_cast<unsigned char*>(buffer));
  }

 private:
  static constexpr std::size_t kIn = 32768;
  FileSource file_;
  std::string name_;
  std::unique_ptr<unsigned char[]> in_;
  base::GzipMembers z_;
  bool eof_ = false, started_ = false, ended_ = false;
};

int open_read(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

// The name a temporary that could not be made is refused by (errno tells why): its own when
// something is already there, which is what stops the run (the final name may not even exist);
// the output's otherwise (a missing or closed folder).
const std::string& refused_name(const std::string& temp, const std::string& final_path) {
  return errno == EEXIST ? temp : final_path;
}

}  // namespace

InputCompression detect_input_compression(bool gzip_flag, bool bzip2_flag, const std::string& path) {
  const Sortie bzip2("taxsorter: bzip2 n'est pas porté", 2);
  if (bzip2_flag) throw bzip2;
  if (gzip_flag) return InputCompression::gzip;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return InputCompression::plain;
  const int fd = open_read(path);
  if (fd < 0) throw Sortie(fmt::format("taxsorter: {}: {}", path, errno_text(errno)), 2);
  unsigned char head[2];
  ssize_t got;
  do {
    got = ::read(fd, head, 2);
  } while (got < 0 && errno == EINTR);
  const int e = errno;
  ::close(fd);
  if (got < 0) {
    if (e == EPIPE) return InputCompression::plain;
    throw Sortie(fmt::format("taxsorter: {}: {}", path, errno_text(e)), 2);
  }
  if (got < 2) return InputCompression::plain;
  if (head[0] == 'B' && head[1] == 'Z') throw bzip2;
  if (head[0] == 0x1f && head[1] == 0x8b) return InputCompression::gzip;
  return InputCompression::plain;
}

void refuse_special_input(const std::string& path) {
  try {
    base::check_input(path);
  } catch (const base::InputError& e) {
    throw Sortie(fmt::format("taxsorter: {}: {}", path, e.reason), 2);
  }
}

std::unique_ptr<Reader> open_input_reader(const std::string& path, InputCompression compression) {
  int fd;
  try {
    fd = base::open_input_descriptor(path);
  } catch (const base::InputError& e) {
    throw Sortie(fmt::format("taxsorter: {}: {}", path, e.reason), 2);
  }
  std::unique_ptr<ByteSource> source;
  if (compression == InputCompression::gzip)
    source = std::make_unique<GzipSource>(fd, path);
  else
    source = std::make_unique<FileSource>(fd, path);
  auto reader = std::make_unique<Reader>(std::move(source), 16384);
  reader->name = path;
  return reader;
}

std::string temporary_name(const std::string& final_path) {
  const std::filesystem::path p(final_path);
  const std::string name = p.filename().string();
  return (p.parent_path() / ("." + name + ".orvan-partial-" + std::to_string(::getpid()))).string();
}

namespace {
// What a run killed before it published `target` left at its temporary's name goes with this run.
void clear_ended_runs_temporaries(const std::string& target) {
  const std::filesystem::path p(target);
  base::remove_ended_processes_files(p.parent_path() / ("." + p.filename().string() + ".orvan-partial-"));
}
}  // namespace

// ---- Destination ----

Destination::Destination(Kind kind, std::string final_path) : kind_(kind), final_(std::move(final_path)) {}

Destination::Destination(Destination&& o) noexcept
    : kind_(o.kind_),
      final_(std::move(o.final_)),
      temp_(std::move(o.temp_)),
      target_(std::move(o.target_)),
      fd_(std::exchange(o.fd_, -1)),
      started_(o.started_),
      buffer_(std::move(o.buffer_)) {}

Destination::~Destination() {
  if (kind_ == Kind::standard && started_) {
    try {
      write_out();
    } catch (...) {
    }
  }
  if (fd_ >= 0) {
    ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
}

void Destination::write_out() {
  if (buffer_.empty()) return;
  const int fd = kind_ == Kind::standard ? 1 : fd_;
  const int e = base::write_all(fd, buffer_);
  buffer_.clear();
  if (e != 0) throw PipelineError::io(errno_text(e));
}

void Destination::write_all(std::string_view bytes) {
  if (bytes.empty() || kind_ == Kind::nothing) return;
  if (kind_ == Kind::standard) {
    started_ = true;
  } else if (fd_ < 0) {
    // A link is followed and a FIFO or device written into; only a regular file is
    // replaced, by a temporary beside the file itself.
    base::OutputNode node;
    try {
      node = base::resolve_output(final_);
    } catch (const base::Error& e) {
      throw PipelineError::io(fmt::format("{}: {}", final_, e.what()));
    }
    if (node.through) {
      const int fd = base::open_through(node);
      if (fd < 0) throw PipelineError::io(fmt::format("{}: {}", final_, errno_text(errno)));
      fd_ = fd;
    } else {
      // Made anew, never a file or a link left at its name.
      clear_ended_runs_temporaries(node.target.string());
      const std::string temp = temporary_name(node.target.string());
      const int fd = base::open_new_file(temp);
      if (fd < 0) throw PipelineError::io(fmt::format("{}: {}", refused_name(temp, final_), errno_text(errno)));
      fd_ = fd;
      temp_ = temp;
      target_ = node.target.string();
    }
  }
  constexpr std::size_t kBuffer = 8192;
  if (buffer_.capacity() < kBuffer) buffer_.reserve(kBuffer);
  if (buffer_.size() + bytes.size() > kBuffer) write_out();
  if (bytes.size() >= kBuffer) {
    const int e = base::write_all(kind_ == Kind::standard ? 1 : fd_, bytes);
    if (e != 0) throw PipelineError::io(errno_text(e));
    return;
  }
  buffer_.append(bytes);
}

void Destination::flush() {
  if (kind_ == Kind::nothing) return;
  if (kind_ == Kind::standard && !started_) return;
  if (kind_ == Kind::file && fd_ < 0) return;
  write_out();
}

void Destination::publish() {
  if (kind_ == Kind::nothing) return;
  if (kind_ == Kind::standard) {
    if (!started_) return;
    try {
      write_out();
    } catch (const PipelineError& e) {
      throw Sortie(std::string("taxsorter: ") + e.text(), 2);
    }
    return;
  }
  if (fd_ < 0) return;  // nothing was written: no file, an existing one untouched
  try {
    write_out();
  } catch (const PipelineError& e) {
    throw Sortie(std::string("taxsorter: ") + e.text(), 2);
  }
  const int fd = std::exchange(fd_, -1);
  int e = 0;
  if (!temp_.empty() && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && !temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) e = errno;
  if (e != 0) {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    throw Sortie(fmt::format("taxsorter: {}: {}", final_, errno_text(e)), 2);
  }
}

// ---- Publication ----

Publication::~Publication() {
  for (const auto& p : pending_)
    if (!p.temp.empty()) ::unlink(p.temp.c_str());
}

void Publication::prepare(const std::string& final_path, std::string_view contents) {
  base::OutputNode node;
  try {
    node = base::resolve_output(final_path);
  } catch (const base::Error& e) {
    throw Sortie(fmt::format("taxsorter: {}: {}", final_path, e.what()), 2);
  }
  // A descriptor that was not open at the start is none to write through (its number may be a file
  // of the run's own by publication time).
  if (node.closed_at_start) throw Sortie(fmt::format("taxsorter: {}: {}", final_path, errno_text(EBADF)), 2);
  if (node.through) {
    // A FIFO or a device gets the report when the others are published, never replaced.
    pending_.push_back({{}, final_path, node.target.string(), std::string(contents), node.descriptor});
    return;
  }
  clear_ended_runs_temporaries(node.target.string());
  const std::string temp = temporary_name(node.target.string());
  const int fd = base::open_new_file(temp);
  if (fd < 0) throw Sortie(fmt::format("taxsorter: {}: {}", refused_name(temp, final_path), errno_text(errno)), 2);
  pending_.push_back({temp, final_path, node.target.string(), {}});
  int e = base::write_all(fd, contents);
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e != 0) throw Sortie(fmt::format("taxsorter: {}: {}", final_path, errno_text(e)), 2);
}

void Publication::publish() {
  while (!pending_.empty()) {
    const Pending& p = pending_.front();
    if (p.temp.empty()) {
      const int fd = base::open_through({p.target, true, p.descriptor});
      int e = fd < 0 ? errno : base::write_all(fd, p.contents);
      if (fd >= 0 && ::close(fd) != 0 && e == 0) e = errno;
      if (e != 0) throw Sortie(fmt::format("taxsorter: {}: {}", p.final_path, errno_text(e)), 2);
    } else if (::rename(p.temp.c_str(), p.target.c_str()) != 0) {
      throw Sortie(fmt::format("taxsorter: {}: {}", p.final_path, errno_text(errno)), 2);
    }
    pending_.erase(pending_.begin());
  }
}

}  // namespace orvan::taxsorter
