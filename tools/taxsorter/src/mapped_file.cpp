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

MappedFile MappedFile::open(const std::string& path) {
  const int fd = open_database_file(path);
  try {
    MappedFile m = map_fd(fd, path);
    ::close(fd);
    return m;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

MappedFile MappedFile::map_fd(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw std::system_error(errno, std::generic_category(), path);
  if (S_ISDIR(st.st_mode)) throw std::system_error(EISDIR, std::generic_category(), path);
  MappedFile m;
  m.size_ = static_cast<std::size_t>(st.st_size);
  if (m.size_ > 0) {
    void* p = ::mmap(nullptr, m.size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) throw std::system_error(errno, std::generic_category(), path);
    m.data_ = static_cast<const std::uint8_t*>(p);
    m.mapped_ = m.size_;
  }
  return m;
}

MappedFile MappedFile::read_private(const std::string& path) {
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  const int fd = open_database_file(path);
  MappedFile m;
  try {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw std::system_error(errno, std::generic_category(), path);
    if (S_ISDIR(st.st_mode)) throw std::system_error(EISDIR, std::generic_category(), path);
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size > 0) {
      // One large page more than the rounded size, so that the map can start on a large page.
      const std::size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
      void* raw = ::mmap(nullptr, rounded + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (raw == MAP_FAILED) throw std::system_error(errno, std::generic_category(), path);
      const auto at = reinterpret_cast<std::uintptr_t>(raw);
      const std::uintptr_t start = (at + kLargePage - 1) / kLargePage * kLargePage;
      if (start > at) ::munmap(raw, start - at);
      if (const std::size_t tail = at + rounded + kLargePage - (start + rounded); tail > 0)
        ::munmap(reinterpret_cast<void*>(start + rounded), tail);
      auto* data = reinterpret_cast<std::uint8_t*>(start);
      m.data_ = data;
      m.size_ = size;
      m.mapped_ = rounded;
      // Advice only: without large pages the table is read all the same.
      ::madvise(data, rounded, MADV_HUGEPAGE);
      for (std::size_t done = 0; done < size;) {
        const ::ssize_t got = ::pread(fd, data + done, size - done, static_cast<::off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::system_error(errno, std::generic_category(), path);
        // The file grew shorter since its size was taken.
        if (got == 0) throw std::system_error(EIO, std::generic_category(), path);
        done += static_cast<std::size_t>(got);
      }
      if (::mprotect(data, rounded, PROT_READ) != 0) throw std::system_error(errno, std::generic_category(), path);
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return m;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() noexcept {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), mapped_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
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
