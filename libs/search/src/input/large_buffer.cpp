#include "input/large_buffer.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "core/large_pages.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/thread_pool.hpp"

namespace orvan::search::detail {
namespace {

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

std::size_t small_page() {
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

// Reads `n` bytes at `offset` in full; false on an error or an early end.
bool pread_all(int fd, std::uint8_t* to, std::size_t n, std::size_t offset) {
  while (n > 0) {
    const ssize_t k = ::pread(fd, to, n, static_cast<off_t>(offset));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    to += k;
    n -= static_cast<std::size_t>(k);
    offset += static_cast<std::size_t>(k);
  }
  return true;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

LargeBuffer::LargeBuffer(std::size_t capacity) { reserve(capacity); }

LargeBuffer::~LargeBuffer() { release(); }

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    release();
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void LargeBuffer::release() noexcept {
  if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
  mapping_ = nullptr;
  data_ = nullptr;
  mapped_ = size_ = capacity_ = 0;
}

void LargeBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  const bool large = capacity >= kLargeBufferMin;
  const std::size_t bytes = round_up(capacity, large ? kLargePage : small_page());
  // A large buffer is mapped one large page longer, so that its start can be moved onto a
  // large-page boundary; the unused ends are given back.
  const std::size_t extra = large ? kLargePage : 0;
  void* raw = ::mmap(nullptr, bytes + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  auto begin = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t start = begin;
  if (large) {
    start = (begin + kLargePage - 1) & ~(kLargePage - 1);
    if (start > begin) ::munmap(raw, start - begin);
    const std::uintptr_t end = begin + bytes + extra;
    if (end > start + bytes) ::munmap(reinterpret_cast<void*>(start + bytes), end - (start + bytes));
    ::madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);  // advice only
  }
  auto* data = reinterpret_cast<std::uint8_t*>(start);
  if (size_ > 0) std::memcpy(data, data_, size_);
  const std::size_t size = size_;
  release();
  mapping_ = data;
  mapped_ = bytes;
  data_ = data;
  size_ = size;
  capacity_ = bytes;
}

void LargeBuffer::resize(std::size_t size) {
  reserve(size);
  size_ = size;
}

LargeBuffer read_large_text(const std::filesystem::path& path) {
  auto in = base::open_input(path);
  // Sized from the file, so that a plain file is read in one go; compressed or piped input
  // grows from there.
  std::error_code ec;
  std::uintmax_t hint = path == "-" ? 0 : std::filesystem::file_size(path, ec);
  if (ec) hint = 0;
  LargeBuffer out(static_cast<std::size_t>(std::min<std::uintmax_t>(hint, std::uintmax_t{1} << 40)) + (1 << 16));
  for (;;) {
    if (out.size() == out.capacity()) out.reserve(std::max<std::size_t>(2 * out.capacity(), 1 << 16));
    const std::size_t room = out.capacity() - out.size();
    const std::size_t k = in->read(reinterpret_cast<char*>(out.data()) + out.size(), room);
    if (k == 0) break;
    out.resize(out.size() + k);
  }
  return out;
}

std::optional<LargeBuffer> read_plain_file_side_by_side(const std::filesystem::path& path, base::ThreadPool& pool) {
  if (path == "-") return std::nullopt;
  // Only a regular file is opened here: opening a named pipe would wait for its writer, and
  // closing it unread could fail that writer. Without blocking, in case the name changed
  // meanwhile.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::uintmax_t>(st.st_size) < kParallelReadMin)
    return std::nullopt;
  const auto size = static_cast<std::size_t>(st.st_size);
  unsigned char head[8];
  if (!pread_all(fd.get(), head, sizeof head, 0) ||
      base::detect_compression(head, sizeof head) != base::Compression::none)
    return std::nullopt;
  LargeBuffer out(size);
  out.resize(size);
  // One piece per large page: no two workers fault the same page in.
  const std::size_t pieces = (size + kLargePage - 1) / kLargePage;
  std::atomic<bool> short_read{false};
  pool.parallel_for(pieces, [&](std::size_t i) {
    const std::size_t from = i * kLargePage, to = std::min(size, from + kLargePage);
    if (!pread_all(fd.get(), out.data() + from, to - from, from)) short_read.store(true, std::memory_order_relaxed);
  });
  // A file that shrank or grew meanwhile is read again as a stream.
  unsigned char past_end = 0;
  if (short_read.load() || ::pread(fd.get(), &past_end, 1, static_cast<off_t>(size)) != 0) return std::nullopt;
  return out;
}

}  // namespace orvan::search::detail
