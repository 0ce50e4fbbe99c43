// System figures from /proc and /sys, the pool handle and the memory helpers.
#include "orvan/protscan/system.hpp"

#include <sched.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>

#include "orvan/base/utf8.hpp"
#include "orvan/protscan/text.hpp"

namespace orvan::protscan {

namespace {
// Reads process and machine figures from the kernel's text files, wraps a thread pool and hands
// out raw memory. A file that cannot be opened reads as empty text here, and the parsers turn
// missing or malformed text into zero or no value, so callers get a fallback instead of an error.
// The memory helpers instead check size and alignment and abort on a bad pair.
std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  if (in) s << in.rdbuf();
  return s.str();
}

std::optional<std::uint64_t> unsigned_decimal(std::string_view w) {
  if (!w.empty() && w[0] == '+') w.remove_prefix(1);
  if (w.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : w) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so v never wraps: 18446744073709551615 passes, while the same
    // number ending in 6 is refused.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

[[noreturn]] void invalid_layout() {
  std::fputs("invalid layout\n", stderr);
  std::abort();
}

// The alignment must be a power of two (8 & 7 is 0, 12 & 11 is 8), and the size, rounded up to it,
// must still fit in a signed 64-bit value.
bool valid_layout(std::size_t size, std::size_t align) {
  return align != 0 && (align & (align - 1)) == 0 &&
         size <= static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()) - (align - 1);
}
}  // namespace

// The first line that starts with key decides: "VmRSS:\t2048 kB" gives 2048 * 1024 = 2097152
// bytes. A missing field, a bad number and one too large to multiply all give 0, so 0 can also
// mean unknown.
std::uint64_t system::kilobytes_field(const std::string& text, const std::string& key) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (line.substr(0, key.size()) != key) continue;
    const auto words = base::utf8::split_whitespace(line.substr(key.size()));
    if (words.empty()) return 0;
    const auto v = unsigned_decimal(words.front());
    if (!v || *v > std::numeric_limits<std::uint64_t>::max() / 1024) return 0;
    return *v * 1024;
  }
  return 0;
}

std::uint64_t system::current_rss() { return kilobytes_field(read_text("/proc/self/status"), "VmRSS:"); }
// The process's peak memory as the status file names it (its address space at its largest).
std::uint64_t system::peak_rss() { return kilobytes_field(read_text("/proc/self/status"), "VmPeak:"); }
void system::log_rss() {
  std::shared_ptr<spdlog::logger> logger = spdlog::get(kSystemLogTarget);
  if (!logger) {
    // Standard error, so that a command writing its results to standard output stays clean; the
    // registry gives it the levels the host configured.
    try {
      logger = spdlog::stderr_logger_mt(kSystemLogTarget);
    } catch (const spdlog::spdlog_ex&) {
      logger = spdlog::get(kSystemLogTarget);  // another thread registered it first
    }
    if (!logger) return;
  }
  // Checked first, so that the status file is not read for a message that would be dropped.
  if (!logger->should_log(spdlog::level::info)) return;
  logger->info("Current RSS: {} MB", current_rss() / 1'048'576);
}

std::uint64_t system::total_ram() { return kilobytes_field(read_text("/proc/meminfo"), "MemTotal:"); }

std::optional<std::uint64_t> system::size_with_suffix(const std::string& text) {
  const auto v = interpret_number(text);
  if (const auto* n = std::get_if<std::uint64_t>(&v)) return *n;
  return std::nullopt;
}

// Text such as "8192K" parses to 8388608 bytes, which is also the fallback when the file is
// missing or unreadable as a size.
std::uint64_t system::l3_cache_size() {
  return size_with_suffix(read_text("/sys/devices/system/cpu/cpu0/cache/index3/size")).value_or(8388608);
}

// Counts the processors this process may run on, not those installed, so a process pinned to 2 of
// 16 gets 2. The result is at least 1.
std::uint32_t system::hardware_concurrency() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<std::uint32_t>(n) : 1;
}

SimpleThreadPool::SimpleThreadPool(int threads)
    : pool_(std::make_shared<base::ThreadPool>(threads > 0 ? threads
                                                           : static_cast<int>(system::hardware_concurrency()))) {}

// Sizes the storage instead of only reserving it, so allocations that fit in n do not resize and
// earlier pointers stay valid.
MonotonicBuffer MonotonicBuffer::with_capacity(std::size_t n) {
  MonotonicBuffer b;
  b.bytes_.assign(n, 0);
  return b;
}

// Rounds the offset up to a multiple of align, which must not be zero: with cursor_ 5, size 10 and
// align 8, the block is 8 to 18.
std::uint8_t* MonotonicBuffer::allocate(std::size_t size, std::size_t align) {
  const std::size_t start = (cursor_ + align - 1) / align * align;
  const std::size_t end = start + size;
  if (end > bytes_.size()) bytes_.resize(end, 0);
  cursor_ = end;
  return bytes_.data() + start;
}

void* memory::aligned_alloc(std::size_t size, std::size_t align) {
  // An empty request gets a non-null placeholder that was never allocated; aligned_dealloc()
  // returns early for size 0 to match, so both calls must be given the same size and alignment.
  if (size == 0) return reinterpret_cast<void*>(align == 0 ? 1 : align);  // never touched
  if (!valid_layout(size, align)) invalid_layout();
  // Returns null when memory runs out, so the caller has to check.
  return ::operator new(size, std::align_val_t(align), std::nothrow);
}

void memory::aligned_dealloc(void* p, std::size_t size, std::size_t align) {
  if (size == 0) return;
  if (!valid_layout(size, align)) invalid_layout();
  ::operator delete(p, std::align_val_t(align));
}

}  // namespace orvan::protscan
