// The erroneous-connection coverage threshold estimated from the edges of a freshly built graph.
#pragma once

#include <cstdint>
#include <span>

namespace orvan::graphasm::coverage {

struct EdgeStats {
  std::uint64_t length = 0;
  double coverage = 0.0;  // raw coverage / length, 0 for an empty edge
  std::uint64_t start_out_degree = 0;
  std::uint64_t end_in_degree = 0;
};

// Length-weighted mean coverage of the edges; 0 without length.
double avg_coverage(std::span<const EdgeStats> aretes);
double detected_coverage_bound(std::span<const EdgeStats> aretes, std::uint64_t k);

}  // namespace orvan::graphasm::coverage
