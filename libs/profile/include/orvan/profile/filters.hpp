// The MSV and Viterbi filters over the striped parts: saturated integer arithmetic, 16 and 32
// byte lanes for MSV, 8 and 16 word lanes for Viterbi. Scores are nats; -inf for an empty
// target or a model without nodes, +inf when the integer range overflowed.
#pragma once

#include <cstdint>
#include <span>

#include "orvan/profile/vector_profile.hpp"

namespace orvan::profile {

// The MSV filter's row of byte vectors, owned by the caller and reused between targets.
struct MsvWorkspace {
  AlignedArray<std::uint8_t> bytes;
};

// Which implementation runs a filter. `vector` is SSE for the narrow forms and AVX2 for the
// wide ones (the scalar twin when the processor lacks AVX2); `scalar` emulates the lanes one by
// one and gives the same results.
enum class FilterKernel { vector, scalar };

// True when the processor runs AVX2 code.
bool cpu_has_avx2();

float msv_filter(std::span<const std::uint8_t> dsq, int L, const MsvPart& part, MsvWorkspace& ws,
                 FilterKernel kernel = FilterKernel::vector);
float msv_filter_wide(std::span<const std::uint8_t> dsq, int L, const WideMsvPart& part, MsvWorkspace& ws,
                      FilterKernel kernel = FilterKernel::vector);
float viterbi_filter(std::span<const std::uint8_t> dsq, int L, const ViterbiPart& part,
                     FilterKernel kernel = FilterKernel::vector);
float viterbi_filter_wide(std::span<const std::uint8_t> dsq, int L, const WideViterbiPart& part,
                          FilterKernel kernel = FilterKernel::vector);

}  // namespace orvan::profile
