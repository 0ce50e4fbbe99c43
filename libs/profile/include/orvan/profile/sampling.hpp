// Paths drawn at random from a Forward matrix, and the grouping of the domains they contain.
#pragma once

#include <cstdint>
#include <vector>

#include "orvan/profile/forward.hpp"
#include "orvan/profile/generic_dp.hpp"

namespace orvan::profile {

// A linear congruential generator whose state is set afresh for every sampled region, so that
// the paths drawn never depend on thread scheduling or target order.
struct SamplerRng {
  std::uint32_t x = 42;
  // The state for a seed: the third word of a 96-bit integer mix of (seed, 87654321, 12345678).
  static SamplerRng seeded(std::uint32_t seed);
  // Uniform in [0, 1).
  double draw() {
    x = 69069u * x + 1u;
    return static_cast<double>(x) * (1.0 / 4294967296.0);
  }
};

struct SampledSegment {
  int sample = 0;
  int start = 0, end = 0;
  int model_start = 0, model_end = 0;
};

struct DomainCluster {
  int start = 0, end = 0;
  int model_start = 0, model_end = 0;
  float posterior = 0;
};

inline constexpr int kSamples = 200;

// One path from a full Forward matrix of a sequence of length L, in path order (S first).
// Each call takes the next number of a process-wide count; when PROFENG_DUMP_STEP holds that
// number, the call writes its steps and choices to standard error.
Trace stochastic_trace(SamplerRng& rng, int L, const ForwardPart& fp, const VectorDpMatrix& forward);
// How many paths the process has drawn so far (the number the next call takes).
std::uint64_t stochastic_trace_calls();

// Groups segments that describe the same stretch of target and model; one envelope per group
// that enough samples support, sorted by start.
std::vector<DomainCluster> cluster_sampled_domains(const std::vector<SampledSegment>& segments);

}  // namespace orvan::profile
