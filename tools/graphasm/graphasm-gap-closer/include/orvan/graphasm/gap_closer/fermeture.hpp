// Closing short gaps: the neighbourhoods of the tips (edges whose end leads nowhere), the index of
// their letters for read mapping, and the joining of a tip to a start (an edge coming from
// nowhere) whose letters overlap the tip's end by K - shift letters, through a new edge.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/gap_closer/appariement.hpp"
#include "orvan/graphasm/gap_closer/candidats.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"

namespace orvan::graphasm::gap_closer {

using Graphe = core_graph::ObservableGraph<core_graph::TM>;

inline constexpr std::uint64_t DISTANCE_VOISINAGE = 5000;
inline constexpr std::uint64_t INTERSECTION_MIN = 10;

// Mostly one letter: the largest count of A, C, G, T (either case) clearly above
// L x ((shift - 1) x 0.2 / (k - 11) + 0.8).
bool overlap_de_faible_complexite(std::string_view lettres, std::uint64_t shift, std::int64_t k);
// Differing positions, counting stops once `borne` is passed.
std::uint64_t distance_de_hamming_bornee(std::string_view a, std::string_view b, std::uint64_t borne);

// Each tip (ascending) with the edges behind it while the way is single and within 5000; an edge
// reached from two tips belongs to the first.
CarteTips prepare_tip_map(const Coeur& g);
std::uint64_t longueur_du_voisinage(const Coeur& g, const CarteTips& tips);
// The keys and their conjugates, ascending, once each.
std::vector<EdgeId> aretes_a_indexer(const Coeur& g, const CarteTips& tips);
// The map is put away while the index is built (CarteTips::ranger) and is whole on return.
// `pour_la_lecture`: the map is frozen before the build (CarteTips::figer), or where it cannot be,
// left put away for reading (CarteTips::alleger), instead of whole, for a mapping that only asks
// it for tips. `textes_du_graphe`: the index reads the edges' texts from the graph instead of a
// copy of them (less room, a slower build); it must then go before the graph changes.
paired_info::EdgeIndex index_du_voisinage(const Coeur& g, std::uint64_t k, CarteTips& tips,
                                          bool pour_la_lecture = false, bool textes_du_graphe = false);

// The shift (1 .. K - 10) of the longest exact overlap of e1's end with e2's start, unless that
// overlap is of low complexity; nothing when the two may not be joined.
std::optional<std::uint64_t> process_pair_avec_borne(const Coeur& g, std::uint64_t k, EdgeId e1, EdgeId e2);
// The edge of K + shift letters from e1's end vertex to e2's start vertex, announced to the handlers.
EdgeId handle_simple_case(Graphe& g, std::uint64_t k, EdgeId e1, EdgeId e2, std::uint64_t shift);

struct Resume {
  std::uint64_t tips = 0;
  std::uint64_t candidats = 0;
  std::uint64_t verifies = 0;
  std::uint64_t combles = 0;
  friend bool operator==(const Resume&, const Resume&) = default;
};
// Every candidate in order, at most one closing per tip; prints the candidate counts under the label.
Resume close_short_gaps(Graphe& g, std::uint64_t k, const IndexPaireTips& index, std::string_view label);

}  // namespace orvan::graphasm::gap_closer
