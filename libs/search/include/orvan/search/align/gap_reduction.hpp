// Rewriting of finished edit scripts: gaps beside long match runs move, and small opposite
// gaps around a short substitution run merge into substitutions.
#pragma once

#include <cstdint>
#include <span>

#include "orvan/search/align/edit_script.hpp"

namespace orvan::search {

// Removes zero counts, merges equal neighbours and resolves opposite neighbouring gaps.
void rebuild_edit_script(GapEditScript& script);

// `query` and `subject` are the alignment's windows (from its starts); letters outside read
// as 255.
void reduce_gaps(GapEditScript& script, std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject);

}  // namespace orvan::search
