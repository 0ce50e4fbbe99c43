#include "orvan/taxsorter/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include "orvan/base/stream.hpp"

namespace orvan::taxsorter {
int open_database_file(const std::string& path) {
  try {
    return base::open_input_descriptor(path, base::InputReads::repeatedly);
  } catch (const base::InputError& e) {
    if (e.special == base::SpecialFile::none) throw std::system_error(e.error_number, std::generic_category(), path);
    throw std::system_error(base::refused_input_code(e.special, base::InputReads::repeatedly), path);
  }
}

MappedFile MappedFile::open(const std::string& path, Use use) {
  const int fd = open_database_file(path);
  try {
    MappedFile m = map_fd(fd, path, use);
    ::close(fd);
    return m;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

// Maps `size` bytes of the file read-only at an address on a large-page boundary: the reserved
// range is one large page longer than the map, and what the map does not cover is given back.
void* map_on_large_page(int fd, std::size_t size) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t reserved = size + kLargePage;
  void* raw = ::mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return MAP_FAILED;
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (at + kLargePage - 1) / kLargePage * kLargePage;
  void* p = ::mmap(reinterpret_cast<void*>(start), size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
  if (p == MAP_FAILED) {
    const int e = errno;
    ::munmap(raw, reserved);
    errno = e;
    return MAP_FAILED;
  }
  if (start > at) ::munmap(raw, start - at);
  const std::uintptr_t end = start + (size + page - 1) / page * page;
  if (at + reserved > end) ::munmap(reinterpret_cast<void*>(end), at + reserved - end);
  return p;
}

}  // namespace

MappedFile MappedFile::map_fd(int fd, const std::string& path, Use use) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw std::system_error(errno, std::generic_category(), path);
  if (S_ISDIR(st.st_mode)) throw std::system_error(EISDIR, std::generic_category(), path);
  MappedFile m;
  m.size_ = static_cast<std::size_t>(st.st_size);
  if (m.size_ > 0) {
    const bool large = use == Use::lookups && m.size_ >= kLargePage;
    void* p = large ? map_on_large_page(fd, m.size_) : ::mmap(nullptr, m.size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) throw std::system_error(errno, std::generic_category(), path);
    // Advice only: a system without huge pages for file maps refuses it, and the map serves the
    // same.
    if (large) ::madvise(p, m.size_, MADV_HUGEPAGE);
    m.data_ = static_cast<const std::uint8_t*>(p);
  }
  return m;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() noexcept {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

std::string decimal_u128(unsigned __int128 v) {
  std::string out;
  do {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return out;
}

}  // namespace orvan::taxsorter
