// Shared pieces of the path tests: a small graph built edge by edge, and checks of the path
// invariants computed from scratch.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/repeat_resolution/path.hpp"
#include "orvan/graphasm/repeat_resolution/path_container.hpp"

namespace orvan::graphasm::repeat_resolution::test {

inline constexpr std::uint64_t KA = 3;

struct Atelier {
  PathGraph g{core_graph::TM{KA}};
  unsigned n = 0;
  VertexId sommet() { return g.hidden_add_vertex(0); }
  // An edge of the given length whose letters differ from its conjugate's.
  EdgeId arete(VertexId a, VertexId b, std::uint64_t longueur, std::uint32_t cov = 0) {
    std::string s(KA + longueur, 'A');
    s[0] = 'C';
    s[1] = "ACG"[n++ % 3];
    return g.hidden_add_edge_pair(a, b, core_graph::TE{core_types::Sequence::depuis_texte(s), cov, 0});
  }
  // A chain of fresh vertices joined by edges of the given lengths.
  std::vector<EdgeId> chaine(const std::vector<std::uint64_t>& longueurs) {
    std::vector<EdgeId> r;
    VertexId v = sommet();
    for (auto l : longueurs) {
      const VertexId w = sommet();
      r.push_back(arete(v, w, l));
      v = w;
    }
    return r;
  }
  EdgeId conj(EdgeId e) const { return g.conjugate_edge(e); }
};

inline std::vector<EdgeId> aretes(const BidirectionalPath& p) {
  return {p.simple().edges.begin(), p.simple().edges.end()};
}

// Lengths recomputed from the edges and gaps, and the first gap bare.
inline void verifier_longueurs(const PathGraph& g, const BidirectionalPath& p) {
  std::uint64_t suffixe = 0;
  for (std::size_t i = p.size(); i-- > 0;) {
    suffixe += g.length_edge(p.at(i));
    ASSERT_EQ(p.length_at(i), suffixe) << "position " << i;
    suffixe += static_cast<std::uint64_t>(static_cast<std::int64_t>(p.gap_at(i).gap));
  }
  if (!p.is_empty()) {
    EXPECT_TRUE(p.gap_at(0).is_bare());
  }
}

// The conjugate reads the path's edges backwards on the other strand, junctions mirrored.
inline void verifier_conjugues(const PathGraph& g, const BidirectionalPath& p, const BidirectionalPath& c) {
  ASSERT_EQ(p.size(), c.size());
  const std::size_t n = p.size();
  for (std::size_t k = 0; k < n; ++k) {
    ASSERT_EQ(c.at(k), g.conjugate_edge(p.at(n - 1 - k))) << "position " << k;
    if (k > 0) {
      const Gap attendu = p.gap_at(n - k).conjugate();
      EXPECT_EQ(c.gap_at(k), attendu) << "position " << k;
      EXPECT_EQ(c.gap_at(k).seq, attendu.seq) << "position " << k;
    }
  }
  EXPECT_EQ(p.length(), c.length());
  EXPECT_EQ(p.cycle_overlapping(), c.cycle_overlapping());
  verifier_longueurs(g, p);
  verifier_longueurs(g, c);
}

}  // namespace orvan::graphasm::repeat_resolution::test
