// Contigs as maximal paths of the graph (best-covered edge first) and their merge by overlaps.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "orvan/graphasm/bin/run_k.hpp"

namespace orvan::graphasm::bin {

std::string reverse_complement(const std::string& s);
// Longest end-of-a / start-of-b overlap of at least `minimum`, against b or its reverse
// complement r; (length, reversed). The reverse strand wins only with a strictly longer overlap.
std::pair<std::size_t, bool> find_overlap(const std::string& a, const std::string& b, const std::string& r,
                                          std::size_t minimum);
std::vector<Contig> extract_maximal_paths(const Graphe& g, std::uint64_t K);
// Merges contigs whose ends overlap by more than `minimum` (at most 200 rounds).
std::vector<Contig> merge_contigs_olc(std::vector<Contig> contigs, std::uint64_t K, std::size_t minimum);

}  // namespace orvan::graphasm::bin
