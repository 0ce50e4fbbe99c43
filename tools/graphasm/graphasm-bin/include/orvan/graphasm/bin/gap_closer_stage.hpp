// The gap closer stage of one K: tips joined to the starts that read pairs place after them, then
// the graph compressed. Run early and late for K of at least 55 and for the last K.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orvan/graphasm/core_types/lectures.hpp"
#include "orvan/graphasm/gap_closer/fermeture.hpp"

namespace orvan::graphasm::bin {

// `reads` holds the first mates as reads 0 .. pairs - 1 and the second mates after them; unless
// `mates_as_stored`, the second mates are reverse-complemented before mapping. Nothing when the
// stage does not apply (no paired library, no usable pairing, no tip); the graph is then untouched.
std::optional<gap_closer::Resume> executer_gap_closer(gap_closer::Graphe& g, std::uint64_t k,
                                                      const core_types::Source& reads, std::size_t pairs,
                                                      bool has_paired_library, bool mates_as_stored,
                                                      std::string_view label);

}  // namespace orvan::graphasm::bin
