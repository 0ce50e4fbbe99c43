// System figures (memory, cache, processors), the worker pool handle, and memory helpers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvan/base/thread_pool.hpp"

namespace orvan::protscan {

namespace system {
// Bytes; 0 when the figure cannot be read.
std::uint64_t current_rss();
std::uint64_t peak_rss();
std::uint64_t total_ram();
// Bytes of the level-3 cache; 8 MiB when unknown.
std::uint64_t l3_cache_size();
// Processors this process may use; 1 when unknown.
std::uint32_t hardware_concurrency();
// The value of the first line of a "Key: value kB" text that begins with `key`, in bytes.
std::uint64_t kilobytes_field(const std::string& text, const std::string& key);
// "8192K" gives 8388608; K, M and G multiply by 1024 each; nothing on any other text.
std::optional<std::uint64_t> size_with_suffix(const std::string& text);
// One information-level record "Current RSS: <MiB> MB" through the levelled logger named
// kSystemLogTarget (registered by the host, or made on first use with a standard error sink);
// nothing when that logger does not pass information-level records.
inline constexpr const char* kSystemLogTarget = "protscan_util::system";
void log_rss();
}  // namespace system

// A handle of a work-stealing pool; 0 threads means one per processor.
class SimpleThreadPool {
 public:
  explicit SimpleThreadPool(int threads);
  base::ThreadPool& pool() { return *pool_; }

 private:
  std::shared_ptr<base::ThreadPool> pool_;
};

// Regions handed out one after the other from one growing buffer; released with it.
class MonotonicBuffer {
 public:
  static MonotonicBuffer with_capacity(std::size_t n);
  // The region [start, start + size), start the cursor rounded up to `align` (a power of two).
  // The buffer grows as needed, which may move earlier regions.
  std::uint8_t* allocate(std::size_t size, std::size_t align);
  std::size_t cursor() const { return cursor_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t cursor_ = 0;
};

namespace memory {
// Size 0 gives a placeholder that must not be touched; a null address when memory runs out.
void* aligned_alloc(std::size_t size, std::size_t align);
void aligned_dealloc(void* p, std::size_t size, std::size_t align);
}  // namespace memory

}  // namespace orvan::protscan
