/*
 * Builds one small graph and checks what is written from it: seed paths with their conjugate list,
 * and a FASTA dump of edges driven by an environment variable. The graph mixes two-edge cycles of
 * short and long edges with a tip, so the seed filter meets both outcomes. Output goes to a
 * temporary folder removed when its guard object goes out of scope, and stderr is captured to
 * compare messages.
 */
#include "orvan/graphasm/bin/chemins_p31.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace rr = orvan::graphasm::repeat_resolution;
namespace cg = orvan::graphasm::core_graph;
namespace bin = orvan::graphasm::bin;

namespace {
constexpr std::uint64_t KS = 21;

// A 20 -> <- B 22 (short cycle); C 24 (long) -> <- D 26 (short); E 28 (long) -> <- F 30, with G 32
// leaving E's end too; H 34 a tip. Vertex pairs (3, 4) to (15, 16).
struct GrapheGraines {
  rr::PathGraph g{cg::TM{KS}};
  GrapheGraines() {
    // Each odd id v gets v + 1 as its conjugate. The vertices come first because arete refers to
    // them by id.
    for (std::uint64_t v = 3; v <= 15; v += 2) g.hidden_add_vertex_with_id(cg::VertexId{v}, cg::VertexId{v + 1}, 0);
    arete(20, 3, 5, 5, 'C');
    arete(22, 5, 3, 5, 'G');
    arete(24, 7, 9, 1000, 'C');
    arete(26, 9, 7, 5, 'T');
    arete(28, 11, 13, 1000, 'G');
    arete(30, 13, 11, 5, 'C');
    arete(32, 13, 3, 5, 'T');
    arete(34, 5, 15, 7, 'G');
  }
  // Adds an edge and its conjugate under id and id + 1, so the tests expect even ids to be the
  // canonical ones. The text holds longueur + KS bases, e.g. 5 + 21 = 26, and id doubles as the
  // coverage the dump prints.
  void arete(std::uint64_t id, std::uint64_t de, std::uint64_t vers, std::uint64_t longueur, char c) {
    std::string s(longueur + KS, 'A');
    s[0] = c;
    g.hidden_add_edge_pair_with_id(
        cg::VertexId{de}, cg::VertexId{vers},
        cg::TE{orvan::graphasm::core_types::Sequence::depuis_texte(s), static_cast<std::uint32_t>(id), 0},
        cg::EdgeId{id}, cg::EdgeId{id + 1});
  }
};
std::string lire_p31(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
struct DossierP31 {
  fs::path p = fs::temp_directory_path() / ("graphasm_p31_" + std::to_string(::getpid()));
  DossierP31() { fs::create_directories(p); }
  ~DossierP31() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(p, ec);
  }
};
}  // namespace

TEST(CheminsP31, SeedsSkipTwoEdgeCyclesButKeepLongEdgesWithOneWayOn) {
  GrapheGraines x;
  struct Cas {
    std::uint64_t arete;
    bool cycle;
  };
  // 24 and 28 are both long edges with a short edge back. 24 is spared because 26 is the one way
  // on from vertex 9, while 28 ends at 13, which both 30 and 32 leave.
  const Cas cas[] = {{20, true}, {22, true}, {24, false}, {26, true}, {28, true}, {30, true}, {32, false}, {34, false}};
  for (const auto& c : cas) EXPECT_EQ(bin::in_two_edge_cycle(x.g, cg::EdgeId{c.arete}), c.cycle) << c.arete;
  EXPECT_TRUE(bin::is_canonical(x.g, cg::EdgeId{24}));
  EXPECT_FALSE(bin::is_canonical(x.g, cg::EdgeId{25}));

  DossierP31 d;
  testing::internal::CaptureStderr();
  const auto graines = bin::dumper_chemins_p31(x.g, KS, d.p);
  const std::string messages = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(graines.has_value());
  std::vector<std::uint64_t> premiers;
  for (const auto& pp : *graines) {
    ASSERT_EQ(pp.get().size(), 1U);
    EXPECT_EQ(pp.get_conjugate().at(0), x.g.conjugate_edge(pp.get().at(0)));
    premiers.push_back(pp.get().at(0).id);
  }
  // Of the eight canonical edges the five in cycles drop out, leaving lengths 1000, 7 and 5.
  EXPECT_EQ(premiers, (std::vector<std::uint64_t>{24, 34, 32}));  // longest first
  const fs::path pe = d.p / "K21" / "path_extend";
  EXPECT_EQ(messages,
            "  [p3.1] init_paths : 3 graines, 3 sequences ecrites\n"
            "  [p3.1] conjugate_edge_pairs_dump.info : 8 lignes\n");
  for (const char* f : {"init_paths.fasta", "init_paths.dat", "init_paths.dot"}) EXPECT_TRUE(fs::exists(pe / f)) << f;
  EXPECT_EQ(lire_p31(pe / "conjugate_edge_pairs_dump.info"),
            "20 21\n22 23\n24 25\n26 27\n28 29\n30 31\n32 33\n34 35\n");
}

TEST(CheminsP31, FolderThatCannotBeMadeSkipsTheStage) {
  GrapheGraines x;
  DossierP31 d;
  // A regular file stands where the parent folder should be, so no folder can be created under it.
  std::ofstream(d.p / "fichier") << "x";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(bin::dumper_chemins_p31(x.g, 55, d.p / "fichier").has_value());
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(messages.rfind("  [p3.1] repertoires non crees (", 0), 0U) << messages;
}

TEST(DumperAretes, CanonicalEdgesWhenTheVariableIsSet) {
  GrapheGraines x;
  DossierP31 d;
  ::unsetenv("GASM_DUMP_CONTIGS_DIR");
  bin::dumper_aretes(x.g, "K21_final_simplified");
  EXPECT_EQ(std::distance(fs::directory_iterator(d.p), fs::directory_iterator()), 0);

  ::setenv("GASM_DUMP_CONTIGS_DIR", (d.p / "aretes").c_str(), 1);
  bin::dumper_aretes(x.g, "K21_final_simplified");
  const std::string t = lire_p31(d.p / "aretes" / "K21_final_simplified.fasta");
  EXPECT_EQ(t.substr(0, t.find('\n')), ">K21_final_simplified_EDGE_20_length_26_cov_20");
  std::size_t lignes = 0;
  for (char c : t) lignes += c == '\n';
  // Eight canonical edges, each with a header and one unwrapped sequence line, give 16.
  EXPECT_EQ(lignes, 16U);
  EXPECT_NE(t.find(">K21_final_simplified_EDGE_24_length_1021_cov_24\nC" + std::string(1020, 'A') + "\n"),
            std::string::npos);

  // A regular file now sits at the target path; the dump must give up without a message.
  std::ofstream(d.p / "bloque") << "x";
  ::setenv("GASM_DUMP_CONTIGS_DIR", (d.p / "bloque").c_str(), 1);
  testing::internal::CaptureStderr();
  bin::dumper_aretes(x.g, "K21_avant_post");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // The byte 0xFF cannot occur in UTF-8; with such a path nothing may be created.
  const std::string pas_unicode = (d.p / "x\xFF").string();
  ::setenv("GASM_DUMP_CONTIGS_DIR", pas_unicode.c_str(), 1);
  bin::dumper_aretes(x.g, "K21_avant_post");
  EXPECT_FALSE(fs::exists(pas_unicode));
  ::unsetenv("GASM_DUMP_CONTIGS_DIR");
}
