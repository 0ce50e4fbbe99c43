#include "orvan/taxsorter/mapped_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"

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

namespace {

// The live maps, for the fault handler: fixed slots read without a lock (the handler may run on any
// thread), each with the line that says its file changed. A slot is filled before its start is
// published and emptied by clearing its start first.
struct MapSlot {
  std::atomic<std::uintptr_t> start{0};
  std::size_t size = 0;
  std::size_t length = 0;
  char line[1024];
};
constexpr std::size_t kSlots = 32;
MapSlot map_slots[kSlots];
std::mutex slots_guard;
std::map<std::pair<dev_t, ino_t>, std::string>& shown_names() {
  static std::map<std::pair<dev_t, ino_t>, std::string> names;
  return names;
}

int take_map_slot(const void* data, std::size_t size, const struct stat& st, const std::string& path) {
  const std::lock_guard<std::mutex> hold(slots_guard);
  for (std::size_t i = 0; i < kSlots; ++i) {
    MapSlot& s = map_slots[i];
    if (s.start.load(std::memory_order_relaxed) != 0) continue;
    const auto named = shown_names().find({st.st_dev, st.st_ino});
    const std::string shown = named != shown_names().end() ? named->second : base::utf8::decode_lossy(path);
    std::string line = "\ntaxsorter: " + shown +
                       " a été raccourci pendant la classification (lu au-delà de sa nouvelle fin) : "
                       "classification abandonnée\n";
    if (line.size() > sizeof s.line) line = line.substr(0, sizeof s.line - 1) + "\n";
    std::memcpy(s.line, line.data(), line.size());
    s.length = line.size();
    s.size = size;
    s.start.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;  // more maps than slots: this one faults as it would without the handler
}

void on_fault(int signal, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (const MapSlot& s : map_slots) {
    const std::uintptr_t start = s.start.load(std::memory_order_acquire);
    if (start == 0 || at < start || at - start >= s.size) continue;
    // Workers reading the cut table fault side by side: the first says why and ends the process,
    // the others wait for that end (one line per failure).
    static std::atomic<bool> said_once{false};
    if (said_once.exchange(true))
      for (;;) ::pause();
    [[maybe_unused]] const ssize_t said = ::write(2, s.line, s.length);
    base::remove_pending_outputs();
    ::_exit(2);
  }
  // No map of ours: returning faults again, with the default action.
  ::signal(signal, SIG_DFL);
}

}  // namespace

void report_faults_in_mapped_files() {
  struct sigaction action {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, nullptr);
}

void name_mapped_file(dev_t dev, ino_t ino, const std::string& shown) {
  const std::lock_guard<std::mutex> hold(slots_guard);
  shown_names()[{dev, ino}] = shown;
}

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
    m.slot_ = take_map_slot(p, m.size_, st, path);
  }
  return m;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      slot_(std::exchange(other.slot_, -1)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() noexcept {
  if (slot_ >= 0) map_slots[slot_].start.store(0, std::memory_order_release);
  slot_ = -1;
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
