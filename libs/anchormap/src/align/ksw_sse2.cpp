// The SSE2 copy of the kernel's vector pieces (every x86-64 processor has it).
#include "align/ksw_sse2.hpp"

#include "align/ksw_cells.hpp"

namespace orvan::anchormap::detail {
namespace {
constexpr Kernels kSse2 = kernels_of<Sse2Ops>();
}  // namespace

const Kernels& kernels_sse2() { return kSse2; }

}  // namespace orvan::anchormap::detail
