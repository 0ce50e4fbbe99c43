// Mismatch correction of the final graph: at the positions where simplification folded a
// (K+1)-mer onto a nearly identical one, the nucleotides that the reads show are counted, and an
// edge nucleotide much less supported than another is replaced (by gluing a 2K+1 piece around it
// onto a corrected copy, so that coverage and the k-mer map follow like for any other glue).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_types/rtseq.hpp"
#include "orvan/graphasm/simplification/graphe.hpp"

namespace orvan::graphasm::paired_info {
class EdgeIndex;
}

namespace orvan::graphasm::core_types {
class Source;
}
namespace orvan::graphasm::paired_info {
class EdgeIndex;
class KmerMap;
class BasicSequenceMapper;
struct PairesDejaMappees;
}  // namespace orvan::graphasm::paired_info

namespace orvan::graphasm::simplification::mismatch_correction {

struct Correction {
  EdgeId arete;
  std::uint64_t position;
  char ancienne, nouvelle;
  friend bool operator==(const Correction&, const Correction&) = default;
};

struct BilanMismatch {
  std::vector<Correction> corrections;
  std::uint64_t kmers = 0;
  std::uint64_t kmers_fin = 0;
  std::uint64_t aretes_candidates = 0;
  std::uint64_t positions_candidates = 0;
  std::uint64_t aretes_total = 0;
  std::uint64_t lectures = 0;
  std::uint64_t nucleotides_corriges = 0;
  std::uint64_t index_collisions = 0;
  std::uint64_t index_invalidees = 0;
};

// Edge id -> candidate positions; edge id -> position -> counts of A, C, G, T.
using Candidats = std::unordered_map<std::uint64_t, std::unordered_set<std::uint32_t>>;
using Comptes = std::array<std::uint64_t, 4>;
using StatsArete = std::unordered_map<std::uint32_t, Comptes>;
using Statistiques = std::unordered_map<std::uint64_t, StatsArete>;

// One element of a read's mapping: the read range and the edge range, in (K+1)-mer positions.
struct Alignement {
  EdgeId arete;
  std::uint64_t debut_lecture, fin_lecture, debut_arete, fin_arete;
};

// Where an indexed (K+1)-mer lies: (edge, position of its first nucleotide).
using Localiser = std::function<std::optional<std::pair<EdgeId, std::uint64_t>>(const core_types::RtSeq&)>;

// Candidates from the (replaced, replacement) pairs of the k-mer map: a replacement that differs
// from what it replaced in a few interior nucleotides marks those nucleotides.
Candidats collecter_candidats(std::span<const std::pair<core_types::RtSeq, core_types::RtSeq>> paires,
                              const Localiser& localiser);
// The same over every (replaced, replacement) pair of the map, located through the index.
Candidats collecter_candidats(const paired_info::EdgeIndex& index, const paired_info::KmerMap& carte);
// Counts the read's nucleotides at candidate positions when it maps without gap onto one edge
// with at most K/3 mismatches.
void traiter_lecture(std::string_view lecture, std::span<const Alignement> chemin, const Coeur& g,
                     const Candidats& candidats, Statistiques& stats, std::uint64_t K);
// The read mapped first; only a single ungapped stretch on one edge is counted.
void traiter_lecture(std::string_view lecture, const paired_info::BasicSequenceMapper& mappeur, const Coeur& g,
                     const Candidats& candidats, Statistiques& stats, std::uint64_t K);
// Every read of the source and its reverse complement, counted by ranges on the worker pool.
// With `paires`, the mates of its pairs are mapped whole as well, into its list in pair order (the
// same counts: a read's count depends only on its mapping).
Statistiques collecter_statistiques(const core_types::Source& source, const paired_info::BasicSequenceMapper& mappeur,
                                    const Coeur& g, const Candidats& candidats, std::uint64_t K,
                                    paired_info::PairesDejaMappees* paires = nullptr);
Statistiques& fusionner(Statistiques& a, const Statistiques& b);
// (position, better code) pairs, ascending, more than K apart.
std::vector<std::pair<std::uint64_t, unsigned>> trouver_mismatches(const Coeur& g, EdgeId e, const StatsArete* stats,
                                                                   std::uint64_t K);
EdgeId corriger_nucleotide(Graphe& g, EdgeId c, std::uint64_t p, unsigned m, std::uint64_t K);
EdgeId corriger_nucleotides(Graphe& g, EdgeId e, const std::vector<std::pair<std::uint64_t, unsigned>>& liste,
                            std::uint64_t K, BilanMismatch& bilan, bool trace, const StatsArete* stats);
std::uint64_t corriger_toutes_les_aretes(Graphe& g, std::uint64_t K, const Statistiques& stats, BilanMismatch& bilan);
std::string format_g6(double x);

// The whole correction of the final graph against the reads of the source. With `index_final`,
// the index of the graph's windows is handed back there when no nucleotide was corrected and no
// window was seen twice (a later stage over the same graph may keep it; see
// EdgeIndex::reutilisable); otherwise it is dropped as before.
// With `paires` as well (the pairs' layout set), the pairs are mapped through that index and the
// graph's k-mer map while the reads are counted, and kept there when the index is handed back;
// otherwise it is emptied.
BilanMismatch corriger_mismatches(Graphe& g, std::uint64_t K, const core_types::Source& source,
                                  std::unique_ptr<paired_info::EdgeIndex>* index_final = nullptr,
                                  std::unique_ptr<paired_info::PairesDejaMappees>* paires = nullptr);

}  // namespace orvan::graphasm::simplification::mismatch_correction
