// Stage p3.1 of repeat resolution: the "path_extend" folder of the last K, the one-edge seed
// paths of path growth with their dump, and the list of conjugate edge pairs; and the optional
// FASTA dump of the graph's edges at fixed points of the per-K pipeline.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "orvan/graphasm/repeat_resolution/path_container.hpp"

namespace orvan::graphasm::bin {

// Seeding canonical: id - 1 (wrapping) below the conjugate's id.
bool is_canonical(const repeat_resolution::PathGraph& g, core_graph::EdgeId e);
// The edge's end leads straight back to its start (a long edge with one way on never counts).
bool in_two_edge_cycle(const repeat_resolution::PathGraph& g, core_graph::EdgeId e);
repeat_resolution::PathContainer make_simple_seeds(const repeat_resolution::PathGraph& g);

// The seeds, longest first, after their dumps under "<folder>/K<k>/path_extend"; nothing when that
// folder cannot be created. Dump failures are reported on standard error and do not stop it.
std::optional<repeat_resolution::PathContainer> dumper_chemins_p31(const repeat_resolution::PathGraph& g,
                                                                   std::uint64_t k,
                                                                   const std::filesystem::path& folder);

// "<GASM_DUMP_CONTIGS_DIR>/<label>.fasta" of the canonical edges, when the variable is set; never
// fails and says nothing.
void dumper_aretes(const repeat_resolution::PathGraph& g, std::string_view label);

}  // namespace orvan::graphasm::bin
