/*
 * Cuts 0..n into ordered, gap-free ranges of one width, the last perhaps shorter, with boundaries
 * that depend on the calling arena's concurrency.
 */
#include "orvan/graphasm/construction/morceaux.hpp"

#include <tbb/task_arena.h>

#include <algorithm>

namespace orvan::graphasm::construction {

std::vector<std::pair<std::size_t, std::size_t>> morceaux(std::size_t n, std::size_t facteur) {
  std::vector<std::pair<std::size_t, std::size_t>> r;
  if (n == 0) return r;
  const auto fils = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  const std::size_t pieces = std::min(std::max<std::size_t>(facteur * fils, 1), n);
  // Rounding up can yield fewer ranges than pieces: n = 10 with 6 pieces gives width 2, so five
  // ranges.
  const std::size_t pas = (n + pieces - 1) / pieces;
  for (std::size_t i = 0; i * pas < n; ++i) r.emplace_back(i * pas, std::min((i + 1) * pas, n));
  return r;
}

}  // namespace orvan::graphasm::construction
