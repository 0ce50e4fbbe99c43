// The edge sequences of the condensed de Bruijn graph, taken from a frozen extension index:
// every maximal unbranching path between junction k-mers, then every perfect loop, each once in
// the orientation not smaller than its reverse complement, in an order fixed by the index's keys.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_index/debruijn_extension_index.hpp"
#include "orvan/graphasm/core_types/sequence.hpp"

namespace orvan::graphasm::construction {

using core_index::DeBruijnExtensionIndex;
using core_types::RtSeq;
using core_types::Sequence;

struct StartEdge {
  RtSeq from, next;
};

class UnbranchingPathExtractor {
 public:
  UnbranchingPathExtractor(DeBruijnExtensionIndex& index, std::size_t k);

  // Paths then loops; every k-mer of the result ends with a cleared mask.
  std::vector<Sequence> extract_unbranching_paths_and_loops();
  // The paths and the number of junction keys met.
  // `trace` writes the walk diagnostics (GASM_WALK_DEBUG) to the error stream.
  std::pair<std::vector<Sequence>, std::size_t> extract_unbranching_paths(bool trace = false) const;
  // Must run after the masks of all path k-mers have been cleared.
  std::vector<Sequence> collect_loops();

  RtSeq find_minimal_kmer_in_loop(const RtSeq& start) const;
  std::vector<Sequence> construct_loop_from_vertex(const RtSeq& m) const;

 private:
  std::pair<std::vector<Sequence>, std::size_t> chemins(bool trace) const;
  // The paths of a frozen index, their masks cleared as they are found.
  std::vector<Sequence> chemins_marques();
  DeBruijnExtensionIndex* index_;
  std::size_t k_;
};

// The kept paths starting at the seed or its reverse complement; 1 when the seed is a junction.
std::size_t chemins_depuis(const DeBruijnExtensionIndex& index, std::size_t k, const RtSeq& graine,
                           std::vector<StartEdge>& departs, std::vector<Sequence>& sortie, bool trace = false);
void add_start_de_edges_for_vertex(const DeBruijnExtensionIndex& index, const RtSeq& kmer,
                                   std::vector<StartEdge>& departs);
Sequence construct_sequence_from_edge(const DeBruijnExtensionIndex& index, std::size_t k, const RtSeq& from,
                                      const RtSeq& next);
std::vector<Sequence> split_loop(const Sequence& s, const std::string& texte, std::size_t p, std::size_t k);

// Letters compared from the first nucleotide.
bool kmer_inferieur(const RtSeq& a, const RtSeq& b);

}  // namespace orvan::graphasm::construction
