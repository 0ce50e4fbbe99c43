// Text dumps of repeat resolution's path containers, kept in the "path_extend" folder of the last
// K: the sequences (".fasta"), the paths edge by edge (".dat") and the graph with the paths'
// positions on its edges (".dot"); and the list of conjugate edge pairs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/graphasm/repeat_resolution/scaffold.hpp"

namespace orvan::graphasm::repeat_resolution::debug_output {

// Six significant digits in %g style, trailing zeros dropped; "inf", "-inf" and "NaN".
std::string fmt_ostream_double(double x);

void write_graph_with_paths(const PathGraph& g, const PathContainer& paths, output::Ecrivain& w);
// "<folder>/<name>.fasta", ".dat" and ".dot"; the folder is created. I/O errors are thrown.
std::vector<scaffold::ScaffoldInfo> debug_output_paths(const PathGraph& g, std::uint64_t k, const PathContainer& paths,
                                                       const std::filesystem::path& folder, std::string_view name);
// "<id> <conjugate id>" for every canonical edge; returns the number of lines.
std::uint64_t make_conjugate_edge_pairs_dump(const PathGraph& g, const std::filesystem::path& file);

}  // namespace orvan::graphasm::repeat_resolution::debug_output
