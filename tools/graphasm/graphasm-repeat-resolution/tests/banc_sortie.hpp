// A small graph with chosen ids for the output tests (K = 3): vertex pairs (v, v + 1) and edge
// pairs (e, e + 1) made from letters, and paths built in a container from edges and junctions.
// Vertices are named from 1 in the tests and stored two higher (the graph's ids start at 3).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvan/graphasm/repeat_resolution/path_container.hpp"

namespace orvan::graphasm::repeat_resolution::test {

inline constexpr std::uint64_t K = 3;

struct BancSortie {
  PathGraph g{core_graph::TM{K}};
  PathContainer chemins;

  void sommets(std::initializer_list<std::uint64_t> ids) {
    for (auto v : ids) g.hidden_add_vertex_with_id(VertexId{v + 2}, VertexId{v + 3}, 0);
  }
  EdgeId arete(std::uint64_t id, std::uint64_t de, std::uint64_t vers, const std::string& s, std::uint32_t brute = 0) {
    return g.hidden_add_edge_pair_with_id(VertexId{de + 2}, VertexId{vers + 2},
                                          core_graph::TE{core_types::Sequence::depuis_texte(s), brute, 0}, EdgeId{id},
                                          EdgeId{id + 1});
  }
  static Gap trou(std::int32_t distance, std::uint32_t avant = 0, std::uint32_t apres = 0,
                  std::optional<std::string> seq = std::nullopt) {
    Gap g(distance);
    g.trash.previous = avant;
    g.trash.current = apres;
    g.seq = std::move(seq);
    return g;
  }
  // A path of the edges, each after its junction (the first junction is ignored).
  PathId chemin(const std::vector<std::pair<std::uint64_t, Gap>>& pas) {
    const PathId id = chemins.create_from_edge(g, EdgeId{pas.at(0).first});
    for (std::size_t i = 1; i < pas.size(); ++i) (void)chemins.push_back(g, id, EdgeId{pas[i].first}, pas[i].second);
    return id;
  }
  const BidirectionalPath& de(PathId id) const { return *chemins.get_by_id(id); }
};

}  // namespace orvan::graphasm::repeat_resolution::test
