// Graphs of the gap closer tests (K = 21) built from letters.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "orvan/graphasm/gap_closer/fermeture.hpp"

namespace orvan::graphasm::gap_closer::test {

inline constexpr std::uint64_t KG = 21;

inline std::string hasard(std::uint64_t graine, std::size_t n) {
  std::mt19937_64 a(graine);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "ACGT"[a() % 4];
  return s;
}

struct BancGap {
  Graphe g{core_graph::TM{KG}};
  VertexId sommet() { return g.add_vertex(0); }
  EdgeId arete(VertexId de, VertexId vers, const std::string& s, std::uint32_t brute = 0) {
    return g.add_edge(de, vers, core_graph::TE{core_types::Sequence::depuis_texte(s), brute, 0});
  }
  // An edge of `longueur` k-mers between two new vertices, or from/to the given ones.
  EdgeId longue(std::uint64_t longueur, std::uint64_t graine) {
    return arete(sommet(), sommet(), hasard(graine, longueur + KG));
  }
  const Coeur& c() const { return g.core(); }
};

}  // namespace orvan::graphasm::gap_closer::test
