// A cache hint for a line that is about to be written.
#pragma once

namespace orvan::graphasm::core_types {

// Without a target flag GCC turns `__builtin_prefetch(p, 1)` into a plain read hint, which leaves a
// line another core has read shared: the write that follows then waits for the other copy to be
// invalidated, and so does every locked instruction (a holder count) behind that write. PREFETCHW
// takes the line for writing (x86-64 processors have had it for about a decade).
inline void indiquer_ecriture(const void* p) {
#if defined(__x86_64__)
  asm volatile("prefetchw (%0)" : : "r"(p));
#else
  __builtin_prefetch(p, 1);
#endif
}

}  // namespace orvan::graphasm::core_types
