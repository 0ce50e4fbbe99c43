/*
 * Gives the whole pages inside an address range back to the system.
 */
#include "orvan/graphasm/core_graph/id_storage.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace orvan::graphasm::core_graph::detail {

void rendre_au_systeme(const void* debut, const void* fin) {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Rounding inwards spares pages shared with neighbouring data: with 4096-byte pages, 100 to 9000
  // releases only 4096 to 8192.
  const std::uintptr_t a = (reinterpret_cast<std::uintptr_t>(debut) + page - 1) / page * page;
  const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(fin) / page * page;
  if (b > a) ::madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
}

}  // namespace orvan::graphasm::core_graph::detail
