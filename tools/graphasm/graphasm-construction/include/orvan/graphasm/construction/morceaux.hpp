// The cut of 0..n into consecutive ranges for the parallel passes over key positions.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace orvan::graphasm::construction {

// About `facteur` ranges per thread of the current pool, never more than n.
std::vector<std::pair<std::size_t, std::size_t>> morceaux(std::size_t n, std::size_t facteur);

}  // namespace orvan::graphasm::construction
