// File-level writers after repeat resolution: the contigs of the last K, each path container as
// "<base>.fasta" and "<base>.paths", and the final graph as GFA (with and without the scaffold
// paths) and FASTG. Every file is written under a temporary name and renamed when complete; I/O
// failures are thrown as base::Error naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "orvan/graphasm/repeat_resolution/scaffold.hpp"

namespace orvan::graphasm::output {
class Ecrivain;
}

namespace orvan::graphasm::bin {

using repeat_resolution::PathContainer;
using repeat_resolution::PathGraph;
using repeat_resolution::scaffold::ScaffoldInfo;

// The i-th contig (from 1) as ">NODE_<i>_length_<letters>_cov_<coverage, six decimals>" and its
// letters by 60, in the list's order.
void write_contigs(output::Ecrivain& w, const std::vector<std::pair<std::string, double>>& contigs);

// "<base>.fasta" (the sorted, numbered sequences) then "<base>.paths" (per sequence: its name, its
// path text, the name followed by "'", the conjugate's path text or an empty line). Returns the
// sequences written.
std::vector<ScaffoldInfo> ecrire_sortie_de_chemins(const PathGraph& g, std::uint64_t k, const PathContainer& paths,
                                                   const std::filesystem::path& base);

// "assembly_graph_after_simplification.gfa", "assembly_graph_with_scaffolds.gfa" (the scaffolds'
// jump and path lines after the graph) and "assembly_graph.fastg" in the folder.
void ecrire_graphes(const PathGraph& g, std::uint64_t k, const std::vector<ScaffoldInfo>& scaffolds,
                    const PathContainer& chemins_scaffolds, const std::filesystem::path& dossier);

}  // namespace orvan::graphasm::bin
