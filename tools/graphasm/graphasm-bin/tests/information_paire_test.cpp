/*
 * Feeds simulated read pairs to the paired-information stage and checks the text it prints on its
 * two streams as well as the indexes it returns. A seeded generator cuts a genome into a chain of
 * four edges and draws the reads; a helper then runs the stage and captures both streams with the
 * result. Mates are matched by position, all first mates before all second mates, so the file
 * sizes given to a run must fit that layout. The tests cover a paired library on one and four
 * workers, a single-read library, pairs that give no insert size, an empty list of sizes and a
 * graph without edges.
 */
#include "orvan/graphasm/bin/information_paire.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "orvan/base/error.hpp"
#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"

namespace cg = orvan::graphasm::core_graph;
namespace ct = orvan::graphasm::core_types;
namespace pi = orvan::graphasm::paired_info;
namespace gb = orvan::graphasm::bin;
using cg::EdgeId;

namespace information_paire_test {

constexpr std::size_t K = 21;

// Reverses first, then complements in place: "AACG" becomes "GCAA", then "CGTT". The last branch
// turns every letter other than A, T and C into C, so the input must hold only A, C, G and T.
std::string complement_inverse(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (auto& c : r) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : 'C';
  return r;
}

// A genome cut into a chain of four edges, and read pairs drawn from it: mate 1 forward, mate 2
// stored reverse-complemented (the usual inward orientation), insert sizes around 300.
struct Jeu {
  cg::ObservableGraph<cg::TM> g{cg::TM{K}};
  std::string genome;
  std::vector<EdgeId> chaine;
  ct::Stock lectures;
  std::size_t paires = 0;
  Jeu(std::size_t n, std::uint64_t graine) {
    std::mt19937_64 alea(graine);
    // The K extra bases give the last edge its full length: it starts at 2100 and takes 721 bases,
    // which ends exactly at 2821.
    genome.resize(4 * 700 + K);
    for (auto& c : genome) c = "ACGT"[alea() % 4];
    std::vector<cg::VertexId> v;
    for (int i = 0; i < 5; ++i) v.push_back(g.add_vertex(0));
    // Each edge takes 700 + K bases but starts only 700 after the previous one, so neighbours
    // share the K bases of their common vertex: edge 0 covers 0 to 720, edge 1 starts at 700.
    for (std::size_t i = 0; i < 4; ++i)
      chaine.push_back(
          g.add_edge(v[i], v[i + 1], cg::TE{ct::Sequence::depuis_texte(genome.substr(700 * i, 700 + K)), 0, 0}));
    // The standard fixes the engine's numbers but not how this distribution uses them, so exact
    // insert sizes can differ between libraries; checks on them need a tolerance.
    std::normal_distribution<double> taille(300.0, 20.0);
    std::vector<std::string> secondes;
    for (std::size_t i = 0; i < n; ++i) {
      const auto is = static_cast<std::size_t>(taille(alea));
      // The subtraction needs an insert shorter than the genome, and the second mate's start needs
      // one of at least 100, or the unsigned arithmetic wraps. With a mean of 300 and a deviation
      // of 20, both limits are at least ten deviations away.
      const std::size_t o = alea() % (genome.size() - is);
      lectures.push_back(genome.substr(o, 100));
      secondes.push_back(complement_inverse(genome.substr(o + is - 100, 100)));
    }
    paires = n;
    // Second mates go after all the first ones, so read i pairs with read n + i. The sizes {n, n}
    // describe this layout as two files.
    lectures.insert(lectures.end(), secondes.begin(), secondes.end());
  }
};

struct Sortie {
  std::string texte, erreurs;
  gb::IndicesDeDistance r;
};
// Every call has its own streams, so the reports of two runs can be compared whole. The caller
// chooses how the reads are split into files through the sizes.
Sortie lancer(const Jeu& j, pi::TypeDeBibliotheque type, std::vector<std::uint64_t> tailles) {
  std::ostringstream o, e;
  const ct::Source source(j.lectures);
  auto r = gb::compter_information_paire(j.g.core(), K, nullptr, source, tailles, {0, 100, 2, type}, false, o, e);
  return {o.str(), e.str(), std::move(r)};
}

}  // namespace information_paire_test
using namespace information_paire_test;

TEST(PairedStage, EdgeLengthThresholdAndSingleReadDecision) {
  struct Cas {
    std::vector<std::uint64_t> longueurs;
    std::uint64_t seuil;
  };
  // The threshold is the length at which the longest edges together reach half the total, whatever
  // the input order: {1, 2, 3, 10} sums to 16, and 10 alone passes 8. An empty list gives 0.
  for (const auto& c : {Cas{{1, 2, 3, 10}, 10}, Cas{{10, 3, 1, 2}, 10}, Cas{{}, 0}, Cas{{5, 5}, 5}, Cas{{0, 0}, 0},
                        Cas{{100, 1, 1, 1}, 100}})
    EXPECT_EQ(gb::seuil_d_arete(c.longueurs), c.seuil);
  struct Decision {
    int type;
    bool manquant, attendu;
  };
  // Only type 4 appears with both values of the flag, and its answer follows it: single reads are
  // used when the insert size is missing. Types 1, 3, 8 and 11 refuse even then.
  for (const auto& d :
       {Decision{0, false, true}, Decision{1, true, false}, Decision{3, true, false}, Decision{8, true, false},
        Decision{11, true, false}, Decision{4, true, true}, Decision{4, false, false}, Decision{5, false, true},
        Decision{6, true, true}, Decision{7, false, true}, Decision{12, false, true}})
    EXPECT_EQ(
        gb::faut_il_obtenir_les_chemins_de_lectures_seules(static_cast<pi::TypeDeBibliotheque>(d.type), d.manquant),
        d.attendu)
        << d.type << " " << d.manquant;
}

TEST(PairedStage, PairedEndLibraryGivesTheSameIndexesOnOneOrFourWorkers) {
  const Jeu j(2000, 5);
  std::vector<Sortie> sorties;
  for (const int fils : {1, 4}) {
    tbb::task_arena arene(fils);
    // Running inside the arena caps the parallel work at its size. Results are stored in loop
    // order, so index 0 is the single-worker run and index 1 the four-worker run.
    arene.execute([&] { sorties.push_back(lancer(j, 4, {2000, 2000})); });
  }
  const Sortie& s = sorties[0];
  // An edge counts without its K overlap, 721 - 21 = 700. All four are equal, so the threshold is
  // 700 too.
  EXPECT_EQ(s.erreurs, "[pair-info] graphe K=21 : 4 aretes canoniques, Nx(50) retenu = 700\n");
  EXPECT_EQ(s.texte.rfind("Min edge length for estimation: 700\nEstimating insert size for library #0\n", 0), 0u)
      << s.texte;
  EXPECT_NE(s.texte.find("\nProcessing library #0\n"), std::string::npos);
  EXPECT_EQ(s.texte.find("Mapping single reads"), std::string::npos);
  EXPECT_TRUE(s.texte.ends_with("Clearing raw paired index\n")) << s.texte;
  EXPECT_FALSE(s.r.chemins_de_lectures_seules);
  EXPECT_NEAR(s.r.donnees.insert_size, 300.0, 5.0);
  EXPECT_FALSE(s.r.donnees.mate_pairs);
  EXPECT_EQ(s.r.donnees.longueur_max, 100u);
  // Neighbouring edges of the chain are linked at about one edge length.
  const auto points = s.r.clusterise.points(j.chaine[0], j.chaine[1], 700);
  ASSERT_TRUE(points.has_value());
  bool vers_700 = false;
  // One point with positive weight between 650 and 750 is enough; other distances for the same
  // pair of edges are allowed.
  for (const auto& p : *points) vers_700 |= p.weight > 0 && std::abs(p.d - 700.0f) < 50.0f;
  EXPECT_TRUE(vers_700);

  // An index taken over from an earlier stage changes nothing a user sees: the same lines on both
  // streams.
  {
    std::ostringstream o, e;
    const ct::Source source(j.lectures);
    const auto aretes = j.g.core().edges();
    auto index = std::make_unique<pi::EdgeIndex>(pi::EdgeIndex::construire(j.g.core(), K, aretes, false, true));
    (void)gb::compter_information_paire(j.g.core(), K, nullptr, source, std::vector<std::uint64_t>{2000, 2000},
                                        {0, 100, 2, 4}, false, o, e, std::move(index));
    EXPECT_EQ(e.str(), s.erreurs);
    EXPECT_EQ(o.str(), s.texte);
  }

  const Sortie& t = sorties[1];
  EXPECT_EQ(s.texte, t.texte);
  EXPECT_EQ(s.erreurs, t.erreurs);
  // Equal pair lists must be asserted first: the loops below walk only the first run's pairs, and
  // would miss a pair present in the second run alone.
  ASSERT_EQ(s.r.clusterise.edge_pairs(), t.r.clusterise.edge_pairs());
  ASSERT_EQ(s.r.scaffolding.edge_pairs(), t.r.scaffolding.edge_pairs());
  for (const auto& [a, b] : s.r.clusterise.edge_pairs())
    EXPECT_EQ(s.r.clusterise.points(a, b, 0), t.r.clusterise.points(a, b, 0));
  for (const auto& [a, b] : s.r.scaffolding.edge_pairs())
    EXPECT_EQ(s.r.scaffolding.points(a, b, 0), t.r.scaffolding.points(a, b, 0));
}

TEST(PairedStage, SingleLibraryAndFailures) {
  const Jeu j(300, 6);
  // The 300 pairs are presented as one file of 600 single reads, which is the total the report
  // must give.
  const Sortie s = lancer(j, 0, {600});
  EXPECT_TRUE(s.r.chemins_de_lectures_seules);
  EXPECT_NE(s.texte.find("Mapping single reads of library #0\nSelecting usual mapper\nStarting sequence mapping\n"),
            std::string::npos)
      << s.texte;
  EXPECT_TRUE(s.texte.ends_with("Total 600 reads processed\nTotal paths obtained from single reads: " +
                                std::to_string(s.r.lectures_seules[0].size()) + "\n"))
      << s.texte;
  EXPECT_EQ(s.texte.find("Clearing raw paired index"), std::string::npos);
  // The total expected above is taken from the result itself, so this check is what rules out a
  // run that found no path at all.
  EXPECT_GT(s.r.lectures_seules[0].size(), 0u);
  EXPECT_EQ(s.r.donnees.insert_size, 0.0);
  // Every edge starts with its own zero point in both indexes.
  for (const EdgeId e : j.g.core().edges()) {
    EXPECT_EQ(s.r.clusterise.points(e, e, 700), (std::vector<pi::Point>{{0.0f, 0.0f, 0.0f}}));
    EXPECT_TRUE(s.r.scaffolding.points(e, e, 0).has_value());
  }

  // A paired-end library whose pairs never meet on one edge: no insert size, single reads instead.
  Jeu croises(200, 7);
  // Only the first mates move: slot 0 now holds the first mate of pair 1, while slot 200 keeps the
  // second mate of pair 0. Complementing them next also breaks the inward orientation.
  std::rotate(croises.lectures.begin(), croises.lectures.begin() + 1, croises.lectures.begin() + 200);
  for (std::size_t i = 0; i < 200; ++i) croises.lectures[i] = complement_inverse(croises.lectures[i]);
  const Sortie c = lancer(croises, 4, {200, 200});
  EXPECT_TRUE(c.r.chemins_de_lectures_seules);
  EXPECT_NE(c.texte.find("Unable to estimate insert size for paired library #0"), std::string::npos);
  EXPECT_EQ(c.texte.find("Processing library #"), std::string::npos);
  EXPECT_TRUE(c.texte.ends_with("Clearing raw paired index\n"));

  // The failure line is reached only if nothing was thrown; an exception of another type would
  // escape and fail the test as well.
  try {
    (void)lancer(j, 4, {});
    ADD_FAILURE() << "an empty list of file sizes must fail";
  } catch (const orvan::base::Error& e) {
    EXPECT_STREQ(e.what(), "aucune taille de fichier corrige");
  }

  // No edge at all: both reports are still printed.
  cg::ObservableGraph<cg::TM> vide{cg::TM{K}};
  std::ostringstream o, e;
  // One file of zero reads keeps the list of sizes non-empty, so this run does not meet the error
  // tested just above.
  const auto r = gb::compter_information_paire(vide.core(), K, nullptr, ct::Source(ct::Stock{}),
                                               std::vector<std::uint64_t>{0}, {0, 100, 1, 0}, false, o, e);
  EXPECT_EQ(e.str(), "[pair-info] graphe K=21 : 0 aretes canoniques, Nx(50) retenu = 0\n");
  EXPECT_EQ(o.str().rfind("Min edge length for estimation: 0\n", 0), 0u);
  EXPECT_EQ(r.clusterise.edge_pairs().size(), 0u);
}
