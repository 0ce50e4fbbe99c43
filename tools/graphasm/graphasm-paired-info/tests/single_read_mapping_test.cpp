/*
 * Checks how single reads become weighted edge paths: they are dealt out in portions, mapped to
 * edges, joined across short gaps and counted in a path store. The mapping tests use three
 * consecutive edges cut from one random genome, so the right path is known beforehand. When the
 * middle of a read is hidden, it maps to the outer edges alone, and the bridge can only come from
 * the repair step. Further tests pin the log lines and the independence from the worker count.
 */
#include "orvan/graphasm/paired_info/single_read_mapping.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <random>
#include <string>

#include "orvan/graphasm/core_graph/observable_graph.hpp"

namespace cg = orvan::graphasm::core_graph;
namespace ct = orvan::graphasm::core_types;
namespace pi = orvan::graphasm::paired_info;
using cg::EdgeId;

namespace single_read_mapping_test {

constexpr std::size_t KS = 15;

// u -p-> v -pont-> w -c-> x along one genome; the bridge has the chosen length in (KS+1)-mers.
struct Chaine {
  cg::ObservableGraph<cg::TM> g{cg::TM{KS}};
  std::string genome;
  EdgeId p, pont, c;
  std::size_t debut_pont, fin_pont;  // genome letters that only the bridge holds
  explicit Chaine(std::size_t longueur_pont) {
    std::mt19937_64 alea(longueur_pont);
    // An edge of n (KS+1)-mers holds n + KS letters, and neighbours share KS of them. With a
    // bridge of 30 the genome has 165 letters: p covers 0 to 74, the bridge 60 to 104, c 90 to
    // 164.
    genome.resize(60 + longueur_pont + 60 + KS);
    for (auto& l : genome) l = "ACGT"[alea() % 4];
    const auto u = g.add_vertex(0), v = g.add_vertex(0), w = g.add_vertex(0), x = g.add_vertex(0);
    p = arete(u, v, 0, 60);
    pont = arete(v, w, 60, longueur_pont);
    c = arete(w, x, 60 + longueur_pont, 60);
    debut_pont = 60 + KS;
    fin_pont = 60 + longueur_pont;
  }
  EdgeId arete(cg::VertexId a, cg::VertexId b, std::size_t debut, std::size_t longueur) {
    return g.add_edge(a, b, cg::TE{ct::Sequence::depuis_texte(genome.substr(debut, longueur + KS)), 0, 0});
  }
  // The genome from 20 letters before the bridge to 20 after, the bridge's own letters hidden.
  std::string lecture_masquee() const {
    std::string r = genome.substr(debut_pont - 20, fin_pont - debut_pont + 40);
    // Each visible flank of 20 letters yields five 16-mers, found in p on the left and in c on the
    // right. Every 16-mer of the bridge would need at least one hidden letter, so the bridge
    // itself cannot be mapped.
    for (std::size_t i = 20; i < r.size() - 20; ++i) r[i] = 'N';
    return r;
  }
};

}  // namespace single_read_mapping_test
using namespace single_read_mapping_test;

TEST(SingleReads, StreamPortionsAreBlocksOfAHundred) {
  using P = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(pi::portions_de_flux(250, 2), (P{{0, 200}, {200, 250}}));
  EXPECT_EQ(pi::portions_de_flux(0, 3), (P{{0, 0}, {0, 0}, {0, 0}}));
  // Ten blocks over three streams go 4, 3, 3: the first streams take the spare blocks. With fewer
  // blocks than streams, the later ones get empty ranges at the end of the input.
  EXPECT_EQ(pi::portions_de_flux(1000, 3), (P{{0, 400}, {400, 700}, {700, 1000}}));
  EXPECT_EQ(pi::portions_de_flux(101, 4), (P{{0, 100}, {100, 101}, {101, 101}, {101, 101}}));
  EXPECT_DEATH(pi::portions_de_flux(10, 0), "un decoupage en zero flux n'a pas de sens");
}

TEST(SingleReads, PathsAreRepairedThroughShortGapsOnly) {
  const Chaine courte(30), longue(80);
  EXPECT_EQ(pi::supprimer_aretes_identiques({courte.p, courte.p, courte.c, courte.p}),
            (std::vector<EdgeId>{courte.p, courte.c, courte.p}));
  const auto& g = courte.g.core();
  EXPECT_EQ(pi::reparer_chemin(g, {courte.p, courte.c}), (std::vector<EdgeId>{courte.p, courte.pont, courte.c}));
  EXPECT_EQ(pi::reparer_chemin(g, {courte.p, courte.pont}), (std::vector<EdgeId>{courte.p, courte.pont}));
  EXPECT_TRUE(pi::reparer_chemin(g, {}).empty());
  EXPECT_FALSE(pi::est_contigu(g, {courte.p, courte.c}));
  // A gap that is too long raises no error: p and c come back as given, and est_contigu tells such
  // a path from a repaired one.
  EXPECT_EQ(pi::reparer_chemin(longue.g.core(), {longue.p, longue.c}), (std::vector<EdgeId>{longue.p, longue.c}));

  for (const Chaine* ch : {&courte, &longue}) {
    const auto index = pi::EdgeIndex::from_edges(ch->g.core(), KS, ch->g.core().edges());
    const auto m = pi::BasicSequenceMapper::nouveau(ch->g.core(), index);
    const std::string r = ch->lecture_masquee();
    ASSERT_EQ(m.map_sequence_edges(r), (std::vector<EdgeId>{ch->p, ch->c}));
    const auto chemin = pi::extraire_chemin_de_lecture(ch->g.core(), m, r);
    if (ch == &courte) {
      EXPECT_EQ(chemin, (std::vector<std::uint64_t>{ch->p.id, ch->pont.id, ch->c.id}));
    } else {
      EXPECT_TRUE(chemin.empty()) << "a gap of 80 is not closed";
    }
    // Forty letters are long enough for 16-mers, but all of them contain N, so nothing maps.
    EXPECT_TRUE(pi::extraire_chemin_de_lecture(ch->g.core(), m, std::string(40, 'N')).empty());
  }
}

TEST(SingleReads, LibraryStorageAndLogDoNotDependOnWorkers) {
  const Chaine ch(30);
  const auto index = pi::EdgeIndex::from_edges(ch.g.core(), KS, ch.g.core().edges());
  const auto m = pi::BasicSequenceMapper::nouveau(ch.g.core(), index);
  ct::Stock lectures;
  std::mt19937_64 alea(3);
  for (int i = 0; i < 450; ++i) {
    const std::size_t l = 30 + alea() % 60, d = alea() % (ch.genome.size() - l);
    lectures.push_back(i % 7 == 0 ? ch.lecture_masquee() : ch.genome.substr(d, l));
  }
  const ct::Source source(lectures);
  std::vector<std::pair<std::vector<std::pair<std::vector<std::uint64_t>, std::uint64_t>>, std::vector<std::string>>>
      resultats;
  for (const int fils : {1, 4}) {
    // Only the arena's thread limit differs between the two runs; the reads and the argument 3
    // stay the same, so even the order of the stored paths must match.
    tbb::task_arena arene(fils);
    arene.execute([&] {
      pi::StockageDeCheminsLongs s;
      std::vector<std::string> journal;
      pi::traiter_lectures_seules(ch.g.core(), m, source, s, 3, journal);
      resultats.emplace_back(s.chemins(), journal);
    });
  }
  EXPECT_EQ(resultats[0], resultats[1]);
  EXPECT_EQ(resultats[0].second, (std::vector<std::string>{"Starting sequence mapping", "Total 450 reads processed"}));
  std::uint64_t poids = 0, pont = 0;
  for (const auto& [chemin, w] : resultats[0].first) {
    poids += w;
    if (chemin == std::vector<std::uint64_t>{ch.p.id, ch.pont.id, ch.c.id}) pont = w;
  }
  EXPECT_EQ(poids, 450u) << "every read here maps";
  // Of the 450 reads, 65 have i % 7 == 0 and are repaired to p, bridge, c; plain reads spanning
  // the bridge can only add weight. The integer bound is 64.
  EXPECT_GE(pont, 450u / 7);
}

TEST(SingleReads, ProgressLinesGrowRarer) {
  struct Cas {
    std::vector<std::uint64_t> flux;
    std::vector<std::string> lignes;
    std::uint64_t total;
  };
  const auto p = [](std::uint64_t n) { return "Processed " + std::to_string(n) + " reads"; };
  // In the longest case the shift is 20 when 1,200,000 is printed, since 1,200,000 >> 20 is 1. It
  // then becomes 21, and 2^21 is 2,097,152, so 1,400,000 to 2,000,000 stay silent and 2,200,000 is
  // the next line; 2^22 is 4,194,304, which gives 4,200,000.
  const Cas cas[] = {
      // Nothing for 1,000,000: the check runs only before a further read of the stream.
      {{1000000}, {p(200000), p(400000), p(600000), p(800000)}, 1000000},
      {{1000001}, {p(200000), p(400000), p(600000), p(800000), p(1000000)}, 1000001},
      // The running total spans the streams; a stream of exactly 200,000 reads never checks.
      {{200000, 200001}, {p(400000)}, 400001},
      {{199999}, {}, 199999},
      {{0, 0}, {}, 0},
      // The shift grows with every line: 200,000 >> 15, 400,000 >> 16 ... until 2^s passes T.
      {{6400001},
       {p(200000), p(400000), p(600000), p(800000), p(1000000), p(1200000), p(2200000), p(4200000)},
       6400001},
  };
  for (const auto& c : cas) {
    std::vector<std::string> journal;
    EXPECT_EQ(pi::progression(c.flux, journal), c.total);
    EXPECT_EQ(journal, c.lignes) << c.total;
  }

  const Chaine ch(30);
  const auto index = pi::EdgeIndex::from_edges(ch.g.core(), KS, ch.g.core().edges());
  const auto m = pi::BasicSequenceMapper::nouveau(ch.g.core(), index);
  pi::StockageDeCheminsLongs s;
  std::vector<std::string> vide;
  pi::traiter_lectures_seules(ch.g.core(), m, ct::Source(ct::Stock{}), s, 2, vide);
  EXPECT_EQ(vide, (std::vector<std::string>{"Starting sequence mapping", "Total 0 reads processed"}));
  EXPECT_EQ(s.size(), 0u);
}
