// Path growth after the K loop: the paired-end extenders built from counted read pairs, single-read
// paths of one edge are left out, and the stage gives up when its folder cannot be made.
#include "orvan/graphasm/bin/croissance.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/graphasm/bin/chemins_p31.hpp"
#include "orvan/graphasm/core_graph/observable_graph.hpp"

namespace cg = orvan::graphasm::core_graph;
namespace ct = orvan::graphasm::core_types;
namespace pi = orvan::graphasm::paired_info;
namespace rr = orvan::graphasm::repeat_resolution;
namespace gb = orvan::graphasm::bin;
namespace fs = std::filesystem;
using cg::EdgeId;

namespace croissance_test {

// The folder name "K21" spelled out in the tests below matches this value, so the two change
// together.
constexpr std::size_t K = 21;
// 2500 exceeds the unique edge length of 2000 that the paired library test expects in the log, so
// each edge of the chain passes it.
constexpr std::size_t L = 2500;  // edge length, above the length at which edges count as unique

std::string complement_inverse(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  // The last branch turns G into C, but also any other letter, so the input must hold only
  // upper-case A, C, G and T.
  for (auto& c : r) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : 'C';
  return r;
}

// A genome cut into a chain of four edges, with read pairs of inserts around 300 (mate 2
// stored reverse-complemented).
struct Chaine {
  gb::Graphe g{cg::TM{K}};
  std::vector<EdgeId> aretes;
  ct::Stock lectures;
  // The process id keeps test programs running at the same time apart. Tests within one process
  // reuse the name, which works because the destructor removes the folder before the next chain is
  // built.
  fs::path dossier = fs::temp_directory_path() / ("graphasm_croissance_" + std::to_string(getpid()));
  explicit Chaine(std::size_t paires) {
    // A fixed seed gives the same genome on every run, since the generator's sequence is set by
    // the standard. The insert sizes come from normal_distribution, whose results may differ
    // between standard libraries.
    std::mt19937_64 alea(17);
    // The extra K bases let the last edge be as long as the others: 4 * 2500 + 21 = 10021, and
    // edge 3 takes bases 7500 to 10020.
    std::string genome(4 * L + K, 'A');
    for (auto& c : genome) c = "ACGT"[alea() % 4];
    std::vector<cg::VertexId> v;
    for (int i = 0; i < 5; ++i) v.push_back(g.add_vertex(0));
    // Edge i starts at base 2500 * i and is 2521 long, so neighbours share exactly K bases: edge 0
    // ends at base 2520 and edge 1 starts at 2500.
    for (std::size_t i = 0; i < 4; ++i)
      aretes.push_back(
          g.add_edge(v[i], v[i + 1], cg::TE{ct::Sequence::depuis_texte(genome.substr(L * i, L + K)), L * 30, 55 * 30}));
    std::normal_distribution<double> taille(300.0, 20.0);
    std::vector<std::string> secondes;
    for (std::size_t i = 0; i < paires; ++i) {
      // An insert must be at least 100 long, or the start of mate 2 could fall before that of mate
      // 1. With a mean of 300 and a deviation of 20, that is ten deviations away.
      const auto is = static_cast<std::size_t>(taille(alea));
      // Keeps o + is below the genome's length, so both mates are full 100-base reads.
      const std::size_t o = alea() % (genome.size() - is);
      lectures.push_back(genome.substr(o, 100));
      secondes.push_back(complement_inverse(genome.substr(o + is - 100, 100)));
    }
    // All first mates come before all second mates, in the same pair order; indices() relies on
    // this when it splits the store into two equal halves.
    lectures.insert(lectures.end(), secondes.begin(), secondes.end());
  }
  ~Chaine() { fs::remove_all(dossier); }
  gb::IndicesDeDistance indices(pi::TypeDeBibliotheque type) const {
    std::ostringstream o, e;
    const std::vector<std::uint64_t> tailles{lectures.size() / 2, lectures.size() / 2};
    return gb::compter_information_paire(g.core(), K, nullptr, ct::Source(lectures), tailles, {0, 100, 2, type}, false,
                                         o, e);
  }
  std::vector<std::uint64_t> ids(const rr::BidirectionalPath& p) const {
    std::vector<std::uint64_t> r;
    for (std::size_t i = 0; i < p.size(); ++i) r.push_back(p.at(i).id);
    return r;
  }
};

// The type given here should be the one the indices were counted with, as the paired library test
// does by passing 4 to both.
gb::EntreesCroissance entrees(std::uint8_t type) {
  gb::EntreesCroissance e;
  e.K = K;
  e.longueur_max = 100;
  e.type_bibliotheque = type;
  e.nucleotides = 4000 * 100;
  e.couverture_moyenne = 30;
  return e;
}

}  // namespace croissance_test
using namespace croissance_test;

// Between them the two calls show each of the three counts both at one, which takes the singular,
// and at another value, zero included, which takes the plural.
TEST(PathGrowthStage, UsingLinesNameLibrariesByCount) {
  EXPECT_EQ(gb::lignes_using(0, 1, 2),
            "Using 0 paired-end libraries\nUsing 1 paired-end scaffolding library\nUsing 2 single read libraries\n");
  EXPECT_EQ(gb::lignes_using(1, 0, 1),
            "Using 1 paired-end library\nUsing 0 paired-end scaffolding libraries\nUsing 1 single read library\n");
}

TEST(PathGrowthStage, PairedLibraryExtendersGrowEverySeed) {
  // With 3000 pairs over some 10000 bases, roughly 90 inserts of about 300 span each of the three
  // junctions between edges.
  Chaine c(3000);
  const auto indices = c.indices(4);
  const rr::PathContainer graines = gb::make_simple_seeds(c.g.core());
  std::ostringstream o, e;
  auto r = gb::croissance_p32b(c.g, entrees(4), indices, graines, c.dossier, o, e);
  ASSERT_TRUE(r.has_value()) << e.str();
  // Every seed edge lies on a grown path, on both strands.
  ASSERT_GE(r->chemins.size(), 1u);
  for (const EdgeId a : c.aretes) {
    EXPECT_TRUE(r->couverture->is_covered_edge(a));
    EXPECT_TRUE(r->couverture->is_covered_edge(c.g.core().conjugate_edge(a)));
  }
  EXPECT_NE(o.str().find("Creating main extenders, unique edge length = 2000\n"), std::string::npos);
  // The single library is counted twice, as paired-end and as scaffolding.
  EXPECT_NE(o.str().find("Using 1 paired-end library\nUsing 1 paired-end scaffolding library\nUsing 0 single read "
                         "libraries\nTotal number of extenders is 3\n"),
            std::string::npos)
      << o.str();
  // Both numbers are the count of paths, so each path must give one written sequence.
  EXPECT_NE(e.str().find(fmt::format("  [p3.2b] raw_paths : {} chemins, {} sequences ecrites (graines : {})\n",
                                     r->chemins.size(), r->chemins.size(), graines.size())),
            std::string::npos)
      << e.str();
  EXPECT_TRUE(fs::exists(c.dossier / "K21" / "path_extend" / "raw_paths.fasta"));
}

TEST(PathGrowthStage, SingleReadPathsOfOneEdgeAreLeftOut) {
  // No reads are drawn: the only evidence for growth is the paths stored by hand below.
  Chaine c(0);
  // The lambda refers to c, which is declared first and so outlives the buffers built with it.
  const auto conj = [&](EdgeId e) { return c.g.core().conjugate_edge(e); };
  gb::IndicesDeDistance indices{pi::BufferClusterise(conj),
                                pi::BufferClusterise(conj),
                                pi::ConteneurDeLecturesLongues::avec_bibliotheques(1),
                                {},
                                true};
  const auto& a = c.aretes;
  // Edge ids with a weight. Two of the five have one edge and are dropped, even the one with the
  // highest weight, 9, which leaves the 3 kept paths expected in the log.
  const std::vector<std::pair<std::vector<std::uint64_t>, std::uint64_t>> stockes{{{a[0].id, a[1].id}, 7},
                                                                                  {{a[1].id}, 3},
                                                                                  {{a[1].id, a[2].id, a[3].id}, 2},
                                                                                  {{a[3].id}, 9},
                                                                                  {{a[2].id, a[3].id}, 4}};
  for (const auto& [chemin, poids] : stockes) indices.lectures_seules[0].hidden_add_path(chemin, poids);
  const rr::PathContainer graines = gb::make_simple_seeds(c.g.core());
  std::ostringstream o, e;
  const auto r = gb::croissance_p32b(c.g, entrees(0), indices, graines, c.dossier, o, e);
  ASSERT_TRUE(r.has_value()) << e.str();
  EXPECT_NE(e.str().find("  [p3.2b] lectures seules : 3 chemins retenus sur 5 stockes, sur 1 bibliotheque(s)\n"),
            std::string::npos)
      << e.str();
  EXPECT_NE(o.str().find("filling path container\n"), std::string::npos);
  EXPECT_NE(o.str().find("Using 1 single read library\n"), std::string::npos) << o.str();
  EXPECT_NE(o.str().find("resolvable_repeat_length_bound set to "), std::string::npos) << o.str();
}

TEST(PathGrowthStage, AFolderThatCannotBeMadeGivesNoResult) {
  Chaine c(0);
  // The folder itself must exist first, or the file that blocks K21 could not be written.
  fs::create_directories(c.dossier);
  { std::ofstream(c.dossier / "K21") << "a file where the K folder should go"; }
  const auto conj = [&](EdgeId e) { return c.g.core().conjugate_edge(e); };
  gb::IndicesDeDistance indices{pi::BufferClusterise(conj),
                                pi::BufferClusterise(conj),
                                pi::ConteneurDeLecturesLongues::avec_bibliotheques(0),
                                {},
                                false};
  std::ostringstream o, e;
  EXPECT_FALSE(gb::croissance_p32b(c.g, entrees(4), indices, gb::make_simple_seeds(c.g.core()), c.dossier, o, e));
  // Only the start of the message is compared; the text inside the parenthesis is left open.
  EXPECT_TRUE(e.str().starts_with("  [p3.2b] repertoires non crees (")) << e.str();
  // The stage must give up before it writes any progress to the first stream.
  EXPECT_EQ(o.str(), "");
}
