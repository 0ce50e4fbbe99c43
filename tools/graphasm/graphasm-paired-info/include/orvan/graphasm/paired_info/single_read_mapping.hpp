// Single reads mapped on their own onto the graph become weighted edge paths: repeated edges
// dropped, gaps between consecutive edges closed by a short graph path when one exists, paths that
// stay broken dropped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/core_types/lectures.hpp"
#include "orvan/graphasm/paired_info/long_read_storage.hpp"
#include "orvan/graphasm/paired_info/sequence_mapper.hpp"

namespace orvan::graphasm::paired_info {

// Longest gap, in (K+1)-mers, that a graph path may close between two mapped edges.
inline constexpr std::uint64_t ECART_MAX_LECTURE_SEULE = 70;

// Consecutive repeats of one edge kept once.
std::vector<core_graph::EdgeId> supprimer_aretes_identiques(const std::vector<core_graph::EdgeId>& aretes);
// Consecutive edges that do not meet are joined by the first short path found between them.
std::vector<core_graph::EdgeId> reparer_chemin(const core_graph::GraphCore<core_graph::TM>& g,
                                               const std::vector<core_graph::EdgeId>& aretes);
bool est_contigu(const core_graph::GraphCore<core_graph::TM>& g, const std::vector<core_graph::EdgeId>& aretes);
// The read's path: empty when it does not map or cannot be made contiguous.
std::vector<std::uint64_t> extraire_chemin_de_lecture(const core_graph::GraphCore<core_graph::TM>& g,
                                                      const BasicSequenceMapper& mappeur, std::string_view lecture);

// Stream i's reads: blocks of 100 spread as evenly as possible, the first streams one more.
std::vector<std::pair<std::size_t, std::size_t>> portions_de_flux(std::size_t n, std::size_t flux);

// The progress lines of streams of the given read counts, each stream's buffer merged every
// 200,000 reads before a further one; returns the total.
std::uint64_t progression(std::span<const std::uint64_t> lectures_par_flux, std::vector<std::string>& journal);

// Every read of the source into the storage, with progress lines appended to the log. The streams
// are mapped side by side and merged in stream order, so the storage and the log do not depend on
// the number of workers.
void traiter_lectures_seules(const core_graph::GraphCore<core_graph::TM>& g, const BasicSequenceMapper& mappeur,
                             const core_types::Source& lectures, StockageDeCheminsLongs& stockage, std::size_t flux,
                             std::vector<std::string>& journal);

}  // namespace orvan::graphasm::paired_info
