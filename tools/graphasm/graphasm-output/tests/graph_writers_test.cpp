/*
 * Checks edge names and the GFA and FASTG texts against small graphs built by hand. Whole outputs
 * are compared, so the order of the lines counts as much as their content. The expected coverages
 * can be worked out by hand as the raw count divided by the letters less K.
 */
#include "orvan/graphasm/output/graph_writers.hpp"

#include <gtest/gtest.h>

#include <string>

#include "graphe_exemple.hpp"

namespace out = orvan::graphasm::output;
namespace cg = orvan::graphasm::core_graph;

TEST(GraphNaming, NamesFollowTheCanonicalMemberOfEachPair) {
  out::test::GrapheExemple x;
  struct Cas {
    std::uint64_t arete;
    const char* orientation;
    const char* fastg;
  };
  // Edges 10 and 11 are one pair: 5 letters less K = 3 leave 2, and 5 / 2 is 2.5 for both. Edge 8
  // has 6 letters and raw count 7, hence 7 / 3.
  const Cas cas[] = {
      {10, "10\t+", "EDGE_10_length_5_cov_2.500000"},
      {11, "10\t-", "EDGE_10_length_5_cov_2.500000'"},
      {15, "14\t-", "EDGE_14_length_5_cov_0.500000'"},
      {8, "8\t+", "EDGE_8_length_6_cov_2.333333"},  // self-conjugate: never an apostrophe
  };
  for (const auto& c : cas) {
    EXPECT_EQ(out::graph_naming::edge_orientation_string(x.g, cg::EdgeId{c.arete}), c.orientation) << c.arete;
    EXPECT_EQ(out::graph_naming::fastg_orientation_string(x.g, cg::EdgeId{c.arete}, out::test::K), c.fastg) << c.arete;
  }
}

TEST(GfaWriter, SegmentsOfCanonicalEdgesAndLinksOfCanonicalVertices) {
  out::test::GrapheExemple x;
  out::EcrivainTexte w;
  // Edges 11, 13 and 15 get no S line. Where 15 leaves vertex 7, its link names it as 14 with a
  // minus sign.
  out::gfa_writer::write_segments_and_links(w, x.g, out::test::K);
  EXPECT_EQ(w.texte(),
            "H\tVN:Z:1.2\tga:Z:GraphAsm-4.0.0\n"
            "S\t8\tAACGTT\tDP:f:2.33333\tKC:i:7\n"
            "S\t10\tACGTA\tDP:f:2.5\tKC:i:5\n"
            "S\t12\tGTAAC\tDP:f:1.5\tKC:i:3\n"
            "S\t14\tGTACC\tDP:f:0.5\tKC:i:1\n"
            // vertex 3 has no way in; vertex 5: 10 in, 12 and 14 out; vertex 7: 12 in, 8 and 15 out
            "L\t10\t+\t12\t+\t3M\n"
            "L\t10\t+\t14\t+\t3M\n"
            "L\t12\t+\t8\t+\t3M\n"
            "L\t12\t+\t14\t-\t3M\n");
}

// Three letters with K = 3 leave a length of zero: the coverage is printed as 0, while KC keeps
// the raw count 9.
TEST(GfaWriter, EmptyEdgeHasZeroCoverage) {
  out::test::Coeur g{cg::TM{out::test::K}};
  g.hidden_add_vertex_with_id(cg::VertexId{3}, cg::VertexId{4}, 0);
  // The edge goes from vertex 3 back to itself, so it is both a way in and a way out and is linked
  // to itself.
  g.hidden_add_edge_pair_with_id(cg::VertexId{3}, cg::VertexId{3}, out::test::donnees("AAC", 9), cg::EdgeId{3},
                                 cg::EdgeId{4});
  out::EcrivainTexte w;
  // 7 differs from the graph's K on purpose of the check: the overlap printed in the link is the
  // argument's.
  out::gfa_writer::write_segments_and_links(w, g, 7);
  EXPECT_EQ(w.texte(),
            "H\tVN:Z:1.2\tga:Z:GraphAsm-4.0.0\n"
            "S\t3\tAAC\tDP:f:0\tKC:i:9\n"
            "L\t3\t+\t3\t+\t7M\n");
}

TEST(FastgWriter, EveryStrandWithItsSuccessorsInByteOrder) {
  out::test::GrapheExemple x;
  out::EcrivainTexte w;
  // Both strands have a record here: seven for four edge pairs, since edge 8 is its own conjugate.
  // Edges 8 and 14 both end at vertex 8, so both list edge 13, written as EDGE_12 with an
  // apostrophe.
  out::fastg_writer::write_segments_and_links(w, x.g, out::test::K);
  // Successors sort as texts: EDGE_14 comes before EDGE_8.
  EXPECT_EQ(w.texte(),
            ">EDGE_8_length_6_cov_2.333333:EDGE_12_length_5_cov_1.500000';\nAACGTT\n"
            ">EDGE_10_length_5_cov_2.500000:EDGE_12_length_5_cov_1.500000,EDGE_14_length_5_cov_0.500000;\nACGTA\n"
            ">EDGE_10_length_5_cov_2.500000';\nTACGT\n"
            ">EDGE_12_length_5_cov_1.500000:EDGE_14_length_5_cov_0.500000',EDGE_8_length_6_cov_2.333333;\nGTAAC\n"
            ">EDGE_12_length_5_cov_1.500000':EDGE_10_length_5_cov_2.500000';\nGTTAC\n"
            ">EDGE_14_length_5_cov_0.500000:EDGE_12_length_5_cov_1.500000';\nGTACC\n"
            ">EDGE_14_length_5_cov_0.500000':EDGE_10_length_5_cov_2.500000';\nGGTAC\n");
}

TEST(FastgWriter, LongSequenceWrappedAtSixtyLetters) {
  std::string s;
  // Mixed letters make a line break that drops, repeats or swaps text visible, which one repeated
  // letter would not always do.
  for (int i = 0; i < 130; ++i) s += "ACGT"[(i * 7 + i / 5) % 4];
  out::test::Coeur g{cg::TM{out::test::K}};
  g.hidden_add_vertex_with_id(cg::VertexId{3}, cg::VertexId{4}, 0);
  g.hidden_add_vertex_with_id(cg::VertexId{5}, cg::VertexId{6}, 0);
  // The count 254 is twice 130 - 3 = 127, so the coverage is exactly 2.
  g.hidden_add_edge_pair_with_id(cg::VertexId{3}, cg::VertexId{5}, out::test::donnees(s, 254), cg::EdgeId{3},
                                 cg::EdgeId{4});
  out::EcrivainTexte w;
  out::fastg_writer::write_segments_and_links(w, g, out::test::K);
  const std::string attendu =
      ">EDGE_3_length_130_cov_2.000000;\n" + s.substr(0, 60) + "\n" + s.substr(60, 60) + "\n" + s.substr(120) + "\n";
  // Only the start is compared, because the record of the conjugate edge 4 follows.
  EXPECT_EQ(w.texte().substr(0, attendu.size()), attendu);
}
