/*
 * Compares the text dumps of a graph and its paths with exact strings: number formatting, the dot
 * picture, the fasta and dat files and the list of conjugate edge pairs. BancDump fixes vertex and
 * edge ids, so the expected text can be spelled out, while path ids are taken from the container
 * at run time. One test renders the picture in memory; the last writes files to a temporary
 * directory and reads them back.
 */
#include "orvan/graphasm/repeat_resolution/debug_output.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "banc_sortie.hpp"
#include "orvan/graphasm/output/ecrivain.hpp"

namespace rr = orvan::graphasm::repeat_resolution;
namespace dbg = orvan::graphasm::repeat_resolution::debug_output;
namespace fs = std::filesystem;
using rr::test::BancSortie;

namespace {
// 10: 1 -> 3 (coverage 2) and 12: 3 -> 5 (coverage 0); vertices stored as 3 to 8.
struct BancDump : BancSortie {
  BancDump() {
    sommets({1, 3, 5});
    // Six letters less K = 3 give length 3, and the raw count 6 over that length gives coverage 2.
    arete(10, 1, 3, "ACGTTG", 6);
    arete(12, 3, 5, "TTGCCA", 0);
  }
};
// An empty file, or one that cannot be opened, reads as an empty string.
std::string lire_dump(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
const std::string ENTETE_DOT =
    "digraph graph_picture {\nnode[fontname=<Courier> penwidth=<1.8> ]\n"
    "vertex_3[label=\"3\" ,style=<filled> ,color=<black> ,fillcolor=<white> ]\n"
    "vertex_4[label=\"4\" ,style=<filled> ,color=<black> ,fillcolor=<white> ]\n"
    "vertex_5[label=\"5\" ,style=<filled> ,color=<black> ,fillcolor=<white> ]\n"
    "vertex_6[label=\"6\" ,style=<filled> ,color=<black> ,fillcolor=<white> ]\n"
    "vertex_7[label=\"7\" ,style=<filled> ,color=<black> ,fillcolor=<white> ]\n"
    "vertex_8[label=\"8\" ,style=<filled> ,color=<black> ,fillcolor=<white> ]\n";
}  // namespace

TEST(DebugOutput, NumbersAsADefaultStreamPrintsThem) {
  // Six significant digits are kept, so 1234567 becomes 1.23457e+06.
  const std::pair<double, const char*> cas[] = {{1.0, "1"},          {0.5, "0.5"},         {1234567.0, "1.23457e+06"},
                                                {-2.25, "-2.25"},    {1e-5, "1e-05"},      {HUGE_VAL, "inf"},
                                                {-HUGE_VAL, "-inf"}, {std::nan(""), "NaN"}};
  for (const auto& [x, t] : cas) EXPECT_EQ(dbg::fmt_ostream_double(x), t) << t;
}

TEST(DebugOutput, GraphPictureWithPathPositions) {
  BancDump b;
  const auto id = b.chemin({{10, {}}, {12, rr::Gap()}});
  orvan::graphasm::output::EcrivainTexte w;
  dbg::write_graph_with_paths(b.g, b.chemins, w);
  const auto p = id.id, c = id.id + 1;
  // The header stays outside fmt::format because its single braces would be parsed as a
  // replacement field. The conjugate path c walks 13 then 11, so edge 11 shows position 1 and edge
  // 13 position 0.
  EXPECT_EQ(
      w.texte(),
      ENTETE_DOT +
          fmt::format(
              "vertex_3->vertex_5[label=\"10 (3)\\n {{Cov:2.000000}}\\n({} : 0)\\nPositions: \" ,color=<black> ]\n"
              "vertex_6->vertex_4[label=\"11 (3)\\n {{Cov:2.000000}}\\n({} : 1)\\nPositions: \" ,color=<black> ]\n"
              "vertex_5->vertex_7[label=\"12 (3)\\n {{Cov:0.000000}}\\n({} : 1)\\nPositions: \" ,color=<black> ]\n"
              "vertex_8->vertex_6[label=\"13 (3)\\n {{Cov:0.000000}}\\n({} : 0)\\nPositions: \" ,color=<black> ]\n",
              p, c, p, c) +
          "}\n");
}

TEST(DebugOutput, ThreeFilesPerContainer) {
  // The process id keeps concurrent runs apart; the cleanup removes this parent level too.
  const fs::path d = fs::temp_directory_path() / ("graphasm_dump_" + std::to_string(::getpid())) / "path_extend";
  {
    BancDump b;
    const auto infos = dbg::debug_output_paths(b.g, rr::test::K, b.chemins, d, "vide");
    EXPECT_TRUE(infos.empty());
    EXPECT_EQ(lire_dump(d / "vide.fasta"), "");
    EXPECT_EQ(lire_dump(d / "vide.dat"), "");
    const std::string dot = lire_dump(d / "vide.dot");
    EXPECT_EQ(dot.substr(0, ENTETE_DOT.size()), ENTETE_DOT);
    // Without paths, no (path : position) line stands between coverage and Positions.
    EXPECT_NE(dot.find("vertex_5->vertex_7[label=\"12 (3)\\n {Cov:0.000000}\\nPositions: \" ,color=<black> ]\n"),
              std::string::npos);
  }
  {
    BancDump b;
    const auto id = b.chemin({{10, {}}, {12, rr::Gap::with_is_final(2, false)}});
    const auto infos = dbg::debug_output_paths(b.g, rr::test::K, b.chemins, d, "un");
    ASSERT_EQ(infos.size(), 1U);
    // Gap 2 with K = 3 leaves one shared letter: TTGCCA loses its first T and TGCCA is appended.
    // The length is 3 + 2 + 3 = 8, and edge 12 starts at 3 + 2 = 5.
    EXPECT_EQ(lire_dump(d / "un.fasta"), ">" + infos[0].name + "\nACGTTGTGCCA\n");
    EXPECT_EQ(lire_dump(d / "un.dat"), fmt::format("Path {}\nLength 8\nWeight 1\n"
                                                   "#, edge (length), gap info, total length, total length from start\n"
                                                   "0, 10 (3), [0, 0, 0], final: 1, 8, 0\n"
                                                   "1, 12 (3), [2, 0, 0], final: 0, 3, 5\n",
                                                   id.id));
    EXPECT_EQ(dbg::make_conjugate_edge_pairs_dump(b.g, d / "paires.info"), 2U);
    EXPECT_EQ(lire_dump(d / "paires.info"), "10 11\n12 13\n");
  }
  std::error_code ec;
  fs::remove_all(d.parent_path(), ec);
}
