// Small hand-built graphs for the pair-information tests.
#pragma once

#include <string>

#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/paired_info/buffer_apparie.hpp"

namespace essai {

namespace cg = orvan::graphasm::core_graph;

// Owns the graph and numbers the edges it creates. A buffer built from conjugue() calls back into
// this object, so the object must outlive it and stay in place.
struct Graphe {
  explicit Graphe(std::uint64_t k = 21) : k(k), g(cg::TM{k}) {}
  std::uint64_t k;
  cg::ObservableGraph<cg::TM> g;
  int n = 0;
  cg::VertexId sommet() { return g.add_vertex(0); }
  // Sequences that never read the same on both strands; coverage per k-mer as asked.
  cg::EdgeId arete(cg::VertexId a, cg::VertexId b, std::uint64_t longueur, std::uint32_t couverture = 0) {
    // An edge of length L spells k + L letters. Starting with C and ending with A, its reverse
    // complement starts with T, so the two strands differ.
    std::string s(k + longueur, 'A');
    s[0] = 'C';
    s[1] = "ACG"[n++ % 3];
    // The graph takes total coverage, which must fit in 32 bits.
    return g.add_edge(a, b,
                      cg::TE{orvan::graphasm::core_types::Sequence::depuis_texte(s),
                             static_cast<std::uint32_t>(couverture * longueur), 0});
  }
  const cg::GraphCore<cg::TM>& core() const { return g.core(); }
  cg::EdgeId conj(cg::EdgeId e) const { return g.core().conjugate_edge(e); }
  std::uint64_t len(cg::EdgeId e) const { return g.core().length_edge(e); }
  orvan::graphasm::paired_info::BufferBrut::Conjugue conjugue() const {
    return [this](cg::EdgeId e) { return conj(e); };
  }
};

}  // namespace essai
