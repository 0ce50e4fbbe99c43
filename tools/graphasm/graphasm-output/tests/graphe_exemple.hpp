// A small hand-built graph (K = 3) shared by the writer tests. Vertex pairs (3, 4), (5, 6),
// (7, 8); edge pairs 10/11: 3 -> 5, 12/13: 5 -> 7, 14/15: 5 -> 8 (the other strand of 7), and
// the self-conjugate edge 8: 7 -> 8, whose letters read the same on both strands.
#pragma once

#include <cstdint>
#include <string>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"

namespace orvan::graphasm::output::test {

inline constexpr std::uint64_t K = 3;
using Coeur = core_graph::GraphCore<core_graph::TM>;

inline core_graph::TE donnees(const std::string& s, std::uint32_t brute) {
  return core_graph::TE{core_types::Sequence::depuis_texte(s), brute, 0};
}

struct GrapheExemple {
  Coeur g{core_graph::TM{K}};
  GrapheExemple() {
    using core_graph::EdgeId;
    using core_graph::VertexId;
    for (std::uint64_t v : {3, 5, 7}) g.hidden_add_vertex_with_id(VertexId{v}, VertexId{v + 1}, 0);
    g.hidden_add_edge_pair_with_id(VertexId{3}, VertexId{5}, donnees("ACGTA", 5), EdgeId{10}, EdgeId{11});
    g.hidden_add_edge_pair_with_id(VertexId{5}, VertexId{7}, donnees("GTAAC", 3), EdgeId{12}, EdgeId{13});
    g.hidden_add_edge_pair_with_id(VertexId{5}, VertexId{8}, donnees("GTACC", 1), EdgeId{14}, EdgeId{15});
    g.hidden_add_edge_pair_with_id(VertexId{7}, VertexId{8}, donnees("AACGTT", 7), EdgeId{8}, EdgeId{0});
  }
};

}  // namespace orvan::graphasm::output::test
