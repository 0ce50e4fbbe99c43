/*
 * Collects the bytes of one record in a fixed memory buffer and moves them to an unnamed temporary
 * file once they no longer fit. The file holds the first spilled_ bytes and the buffer the fill_
 * bytes after them, so a flush has to precede any direct write. total_ and the last two bytes are
 * tracked even when only counting. A failed write blocks further writes until clear() succeeds,
 * which also readies the spool for the next record.
 */
#include "orvan/taxsorter/spool.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/taxsorter/pipeline_types.hpp"

namespace orvan::taxsorter {
namespace {

// Shared by all spools of the process, so two threads spilling in the same nanosecond still get
// different names.
std::atomic<std::uint64_t> g_name_counter{0};

std::string errno_text(int e) { return std::system_category().message(e); }

void write_fd(int fd, const char* data, std::size_t n) {
  if (const int e = base::write_all(fd, {data, n}); e != 0) throw PipelineError::io(errno_text(e));
}

// The folder given, or the system's temporary folder, looked up only when a spool first spills:
// a run that never spills does not depend on it.
std::filesystem::path spool_folder(const std::string& folder) {
  if (!folder.empty()) return folder;
  try {
    return base::temp_folder();
  } catch (const base::Error& e) {
    throw PipelineError::io(e.what());
  }
}

}  // namespace

// Empty stands for the system's temporary folder, resolved in spool_folder.
std::string Spool::default_folder() { return {}; }

Spool::Spool(std::string folder, std::size_t buffer_bytes, std::uint64_t limit)
    : folder_(std::move(folder)), capacity_(buffer_bytes), limit_(limit) {
  // With a capacity of 0, write_all would find the buffer full on every turn and never advance.
  if (buffer_bytes == 0) throw PipelineError::io("spool buffer must be positive");
  buffer_.reset(new (std::nothrow) char[buffer_bytes]);
  if (!buffer_) throw PipelineError::io("spool buffer");
}

// The source gives up its descriptor, so its destructor does not close the file now owned here. It
// also loses its buffer and may only be destroyed or assigned to afterwards.
Spool::Spool(Spool&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      folder_(std::move(o.folder_)),
      buffer_(std::move(o.buffer_)),
      capacity_(o.capacity_),
      fill_(o.fill_),
      spilled_(o.spilled_),
      total_(o.total_),
      limit_(o.limit_),
      failed_(o.failed_),
      count_only_(o.count_only_) {
  tail_[0] = o.tail_[0];
  tail_[1] = o.tail_[1];
}

Spool& Spool::operator=(Spool&& o) noexcept {
  // Without this test, self-assignment would close the spool's own file.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    folder_ = std::move(o.folder_);
    buffer_ = std::move(o.buffer_);
    capacity_ = o.capacity_;
    fill_ = o.fill_;
    spilled_ = o.spilled_;
    total_ = o.total_;
    limit_ = o.limit_;
    failed_ = o.failed_;
    count_only_ = o.count_only_;
    tail_[0] = o.tail_[0];
    tail_[1] = o.tail_[1];
  }
  return *this;
}

Spool::~Spool() {
  if (fd_ >= 0) ::close(fd_);
}

void Spool::create_file() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = now.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::uint64_t n = g_name_counter.fetch_add(1);
    const auto path = spool_folder(folder_) /
                      fmt::format("orvan-taxsorter-spool-{}-{}-{}.tmp", ::getpid(), static_cast<std::uint64_t>(ns), n);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // The name is taken: the next attempt draws a new counter value. Any other error ends the
      // search at once.
      if (errno == EEXIST) continue;
      throw PipelineError::io(path.string() + ": " + errno_text(errno));
    }
    // Private and self-deleting: the name goes at once, the open descriptor keeps the data.
    ::unlink(path.c_str());
    fd_ = fd;
    return;
  }
  throw PipelineError::io("no free spool file name");
}

// A null source flushes the buffer and ignores length; otherwise the given bytes go straight to
// the file, which is right only while the buffer is empty.
void Spool::to_disk(const char* source, std::size_t length) {
  if (fd_ < 0) create_file();
  if (source == nullptr) {
    write_fd(fd_, buffer_.get(), fill_);
    spilled_ += fill_;
    fill_ = 0;
  } else {
    write_fd(fd_, source, length);
    spilled_ += length;
  }
}

void Spool::write_all(std::string_view bytes) {
  if (failed_) throw PipelineError::io("spool failed for this record");
  const std::uint64_t len = bytes.size();
  // The first comparison catches a sum that wraps past 64 bits, which the limit test alone would
  // let through.
  if (total_ + len < total_ || total_ + len > limit_) {
    failed_ = true;
    throw PipelineError::io("spool record limit");
  }
  if (!count_only_) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    try {
      while (left > 0) {
        // Flushes only when more bytes are waiting, so a record that exactly fills the buffer
        // never touches the disk. With capacity 8 and 5 bytes held, a 20-byte write copies 3,
        // flushes 8, then sends the remaining 17 directly.
        if (fill_ == capacity_) {
          to_disk(nullptr, 0);
        } else if (left > capacity_ && fill_ == 0) {
          to_disk(p, left);
          left = 0;
        } else {
          const std::size_t n = std::min(left, capacity_ - fill_);
          std::memcpy(buffer_.get() + fill_, p, n);
          fill_ += n;
          p += n;
          left -= n;
        }
      }
    } catch (...) {
      // Some of the bytes may already be stored, so the content no longer matches total_.
      failed_ = true;
      throw;
    }
  }
  // A single byte shifts the pair, so "ab" followed by "c" leaves "bc"; an empty write leaves it
  // alone.
  if (bytes.size() == 1) {
    tail_[0] = tail_[1];
    tail_[1] = bytes[0];
  } else if (bytes.size() >= 2) {
    tail_[0] = bytes[bytes.size() - 2];
    tail_[1] = bytes[bytes.size() - 1];
  }
  total_ += len;
}

void Spool::clear() {
  fill_ = 0;
  total_ = 0;
  tail_[0] = tail_[1] = 0;
  // Stays set if the reset below throws, so a half-cleared file accepts no writes.
  failed_ = true;
  // The position test catches a write that failed partway: it moved the file offset but was never
  // added to spilled_. Truncating does not move the offset, hence the seek back to 0.
  if (fd_ >= 0 && (spilled_ > 0 || ::lseek(fd_, 0, SEEK_CUR) != 0)) {
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) throw PipelineError::io(errno_text(errno));
  }
  spilled_ = 0;
  failed_ = false;
}

// Reads at an explicit offset, so the position used by later writes stays put. Short reads
// continue where they stopped; reaching the end of the file early is an error.
void Spool::read_file_at(char* out, std::size_t length, std::uint64_t offset) const {
  while (length > 0) {
    const ssize_t r = ::pread(fd_, out, length, static_cast<off_t>(offset));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw PipelineError::io(errno_text(errno));
    }
    if (r == 0) throw PipelineError::io("failed to fill whole buffer");
    out += r;
    length -= static_cast<std::size_t>(r);
    offset += static_cast<std::uint64_t>(r);
  }
}

void Spool::copy_refused() const { throw PipelineError::io("spool copy on failed, discarded or short record"); }

std::string Spool::contents() const {
  std::string out;
  copy_prefix_to(total_, [&](std::string_view piece) { out.append(piece); });
  return out;
}

}  // namespace orvan::taxsorter
