// Advice that a buffer of several mebibytes be backed by large pages. Each first touch of a
// small page is a fault of its own, and on some virtual machines a costly one; a genome-sized
// buffer takes a few hundred times fewer faults on large pages. Advice only: a buffer works
// the same without.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace orvan::search::detail {

inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

// Advises the whole large pages inside [p, p + bytes); meant for memory not yet touched.
inline void advise_large_pages(const void* p, std::size_t bytes) {
  if (bytes < 2 * kLargePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Faults in, writable, the whole small pages inside [p, p + bytes) in one system call, where
// the system offers it: on some virtual machines a page faulted in by a first write costs
// ten times what it costs here. Advice only: memory not populated is faulted in as it is
// touched, and the content is not changed.
inline void populate_pages(void* p, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t kSmallPage = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (begin + kSmallPage - 1) & ~(kSmallPage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kSmallPage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace orvan::search::detail
