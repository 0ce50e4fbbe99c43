// Nx/Lx, NGx/LGx and the area under the Nx curve, on contig lengths given largest first.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace orvan::asmqual {

struct NxLx {
  std::optional<std::uint64_t> nx;
  std::optional<std::uint64_t> lx;  // both present or both absent
};

// Throws base::Error "percentage out of range [0, 100]: <x>" for x outside 0..100 or NaN.
NxLx n_and_l(const std::vector<std::uint64_t>& lengths, double x);
NxLx ng_and_lg(const std::vector<std::uint64_t>& lengths, std::uint64_t reference_length, double x);
std::optional<double> au_metric(const std::vector<std::uint64_t>& lengths, std::optional<std::uint64_t> total);

}  // namespace orvan::asmqual
