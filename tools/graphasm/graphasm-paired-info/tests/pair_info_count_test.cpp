/*
 * Drives the counting passes over paired reads on small graphs and checks the insert sizes, the
 * pair filter and the filled index that come out. The first tests hand the listeners mapping paths
 * written by hand, so that expected numbers can be worked out from the ranges. The later ones draw
 * read pairs from one long random edge, map them through an index of the graph and run whole
 * libraries, comparing report lines and stored points across worker counts, batch sizes and pairs
 * kept from an earlier mapping. Seeds are fixed, so a failure can be run again on the same reads.
 */
#include "orvan/graphasm/paired_info/pair_info_count.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <string>

#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace cg = orvan::graphasm::core_graph;
namespace ct = orvan::graphasm::core_types;
namespace pi = orvan::graphasm::paired_info;
using cg::EdgeId;

namespace pair_info_count_test {

// A path of a single stretch: letters [l0, l1) of the read lie on [a0, a1) of edge e. The read's
// range comes first, the edge's second.
pi::MappingPath un(EdgeId e, std::uint64_t l0, std::uint64_t l1, std::uint64_t a0, std::uint64_t a1) {
  return {{e}, {{{l0, l1}, {a0, a1}}}};
}

// Walks the text backwards, then swaps each letter for its partner. Whatever is not A, T or C
// becomes C, so the input must hold only the four capital letters.
std::string complement_inverse(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (auto& c : r) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : 'C';
  return r;
}

// One long edge u -> v (with its conjugate), a short one v -> w, and read pairs drawn from the
// long edge's text: mate 1 forward at offset o, mate 2 stored reverse-complemented ending at o + is.
struct Bibli {
  static constexpr std::size_t K = 21;
  cg::ObservableGraph<cg::TM> g{cg::TM{K}};
  std::string genome;
  EdgeId longue, courte;
  // Indexed by edge id, not by rank, and grown to the largest id seen, because the passes look up
  // a conjugate directly by id.
  std::vector<EdgeId> conj;
  ct::Stock mates;  // all first mates, then all second mates
  std::size_t n = 0;
  Bibli(std::size_t paires, std::size_t longueur_lecture, std::uint64_t graine) {
    std::mt19937_64 alea(graine);
    genome.resize(3000);
    for (auto& c : genome) c = "ACGT"[alea() % 4];
    const auto u = g.add_vertex(0), v = g.add_vertex(0), w = g.add_vertex(0);
    longue = g.add_edge(u, v, cg::TE{ct::Sequence::depuis_texte(genome), 0, 0});
    // The short edge's text starts with the last K letters of the long one, the overlap two edges
    // share at the vertex v between them. Its 61 letters give an edge of length 40.
    std::string suite = genome.substr(genome.size() - K);
    for (int i = 0; i < 40; ++i) suite += "ACGT"[alea() % 4];
    courte = g.add_edge(v, w, cg::TE{ct::Sequence::depuis_texte(suite), 0, 0});
    const auto& c = g.core();
    for (const EdgeId e : c.edges()) {
      if (conj.size() <= e.id) conj.resize(e.id + 1);
      conj[e.id] = c.conjugate_edge(e);
    }
    std::normal_distribution<double> taille(300.0, 20.0);
    std::vector<std::string> secondes;
    for (std::size_t i = 0; i < paires; ++i) {
      const auto is = static_cast<std::size_t>(taille(alea));
      // Keeps o + is below the genome's length, so both mates are cut whole. The fragment must
      // also be at least as long as a read; with a mean of 300 and a deviation of 20, reads of 100
      // letters leave ten deviations of room.
      const std::size_t o = alea() % (genome.size() - is);
      std::string a = genome.substr(o, longueur_lecture),
                  b = genome.substr(o + is - longueur_lecture, longueur_lecture);
      // Swapping the ends and reverse-complementing both gives the same fragment as read from the
      // conjugate edge. A third of the library thus lands on the other strand, which the passes
      // must merge with the rest.
      if (i % 3 == 2) {  // a pair from the other strand
        std::swap(a, b);
        a = complement_inverse(a);
        b = complement_inverse(b);
      }
      mates.push_back(a);
      secondes.push_back(complement_inverse(b));
    }
    // Taken before the second mates are appended, when the stock still holds one read per pair.
    // Mate 2 of pair i then sits at n + i.
    n = mates.size();
    mates.insert(mates.end(), secondes.begin(), secondes.end());
  }
  pi::SourceDePaires flux(const ct::Source& s) const {
    // Copied to a local so that the lambda holds the number itself and not a pointer to this
    // object.
    const std::size_t m = n;
    return {n, [s, m](std::size_t a, std::size_t b) { return s.paires(a, b, m, true); }};
  }
};

}  // namespace pair_info_count_test
using namespace pair_info_count_test;

TEST(PairListeners, InsertSizeOfPairsOnOneLongEdge) {
  cg::ObservableGraph<cg::TM> g{cg::TM{5}};
  const auto u = g.add_vertex(0), v = g.add_vertex(0);
  // An edge's length leaves out the K letters of overlap: 505 letters at K = 5 make a length of
  // 500, so a minimum of 501 below rejects the edge. The letters themselves play no part, since
  // nothing is mapped here.
  const std::string t(505, 'A');
  const EdgeId e = g.add_edge(u, v, cg::TE{ct::Sequence::depuis_texte(t), 0, 0});
  const EdgeId f = g.core().conjugate_edge(e);
  const pi::MesureDePaire m = pi::MesureDePaire::avec_rognage(100, 0);
  // The distance is the insert size minus the read length. With no insert size known yet it is
  // just -100, and the listener has to add the 100 back.
  EXPECT_EQ(m.distance, -100);
  struct Cas {
    const char* nom;
    pi::MappingPath p1, p2;
    std::uint64_t min_len;
    bool garder;
    std::int64_t taille;  // 0: not counted
    std::uint64_t negatifs;
  };
  // Both stretches lie on the right edge, yet the pair must be left out: a mate counts only when
  // its path is one stretch.
  const pi::MappingPath deux{{e, e}, {{{0, 40}, {50, 90}}, {{50, 100}, {100, 150}}}};
  // The size is the distance between the two read starts projected on the edge, plus the read
  // length. With offsets that is (305 - 10) - (60 - 10) + 100 = 345; in the non-positive case it
  // is 100 - 300 + 100 = -100.
  const std::vector<Cas> cas{
      {"same edge", un(e, 0, 100, 50, 150), un(e, 0, 100, 300, 400), 0, false, 350, 0},
      {"read offsets count", un(e, 10, 100, 60, 150), un(e, 10, 100, 305, 400), 0, false, 345, 0},
      {"edge too short", un(e, 0, 100, 50, 150), un(e, 0, 100, 300, 400), 501, false, 0, 0},
      {"different edges", un(e, 0, 100, 50, 150), un(f, 0, 100, 300, 400), 0, false, 0, 0},
      {"two stretches", deux, un(e, 0, 100, 300, 400), 0, false, 0, 0},
      {"empty", {}, un(e, 0, 100, 300, 400), 0, false, 0, 0},
      {"non-positive", un(e, 0, 100, 300, 400), un(e, 0, 100, 100, 200), 0, false, 0, 1},
      {"non-positive kept", un(e, 0, 100, 300, 400), un(e, 0, 100, 100, 200), 0, true, -100, 0},
  };
  for (const auto& c : cas) {
    pi::InsertSizeCounter compteur(c.min_len);
    compteur.garder_non_positifs = c.garder;
    pi::EcouteurInsertSize ecouteur(compteur, g.core());
    ecouteur.paire(c.p1, c.p2, m);
    // The total takes in rejected pairs too, so it is 1 in each case whatever the outcome.
    EXPECT_EQ(compteur.total, 1u) << c.nom;
    EXPECT_EQ(compteur.negative, c.negatifs) << c.nom;
    EXPECT_EQ(compteur.counted, c.taille != 0 ? 1u : 0u) << c.nom;
    if (c.taille != 0) {
      EXPECT_EQ(compteur.histogram, (pi::HistogrammeInsert{{static_cast<std::int32_t>(c.taille), 1}})) << c.nom;
    }
  }
}

// The filter filled halfway through this test is used again by the last block, so the order of its
// calls matters.
TEST(PairListeners, CountingFilterAndIndexFilling) {
  // Rounding to a step: halves away from zero.
  struct Arrondi {
    std::int32_t d;
    std::uint32_t pas;
    std::int32_t r;
  };
  // Steps of 0 and 1 both leave the distance as it is, so a step of 0 must not reach a division.
  for (const auto& a : {Arrondi{347, 10, 350}, Arrondi{345, 10, 350}, Arrondi{344, 10, 340}, Arrondi{-345, 10, -350},
                        Arrondi{347, 1, 347}, Arrondi{347, 0, 347}})
    EXPECT_EQ(pi::shrink(a.d, a.pas), a.r) << a.d << "/" << a.pas;

  auto f = pi::CountingBloomFilter::nouveau_filtre(10);
  EXPECT_EQ(f.cellules(), 120u);
  // 120 cells at 32 per word fill 3.75 words, rounded up to 4.
  EXPECT_EQ(f.mots(), 4u);  // 32 two-bit cells per word
  EXPECT_EQ(f.lookup(1, 2), 0u);
  for (int i = 0; i < 5; ++i) {
    f.add(1, 2);
    EXPECT_EQ(f.lookup(1, 2), std::min(i + 1, 3)) << "cells saturate at 3";
  }
  EXPECT_EQ(f.lookup(2, 1), 0u) << "ordered pairs";

  cg::ObservableGraph<cg::TM> g{cg::TM{5}};
  const auto u = g.add_vertex(0), v = g.add_vertex(0), w = g.add_vertex(0);
  const EdgeId a = g.add_edge(u, v, cg::TE{ct::Sequence::depuis_texte(std::string(505, 'A')), 0, 0});
  const EdgeId b = g.add_edge(v, w, cg::TE{ct::Sequence::depuis_texte(std::string(45, 'C')), 0, 0});
  // Sized by hand: the ids of the two edges and of their conjugates must stay below 10.
  std::vector<EdgeId> conj(10);
  for (const EdgeId e : g.core().edges()) conj[e.id] = g.core().conjugate_edge(e);
  const auto fn = [&](EdgeId e) { return conj[e.id]; };

  // The filter listener counts each pair and its conjugate pair.
  auto filtre = pi::CountingBloomFilter::nouveau_filtre(4);
  pi::EcouteurFiltreDePaires ef(filtre, conj);
  const pi::MesureDePaire m0 = pi::MesureDePaire::avec_rognage(100, 0);
  ef.paire(un(a, 0, 90, 50, 140), un(b, 0, 10, 0, 10), m0);
  EXPECT_EQ(filtre.lookup(a.id, b.id), 1u);
  EXPECT_EQ(filtre.lookup(conj[b.id].id, conj[a.id].id), 1u);
  // A second sighting brings the pair (a, b) to a count of 2, which the threshold check at the end
  // of this test relies on.
  ef.paire(un(a, 0, 90, 50, 140), un(b, 0, 10, 0, 10), m0);

  // Mean insert size 350, L = 100: d = (350 - 100) - 0 + 90 + 50 - 390 = 0, stored as 0 - len(a).
  const pi::MesureDePaire m = pi::MesureDePaire::avec_rognage(100, 350);
  {
    pi::LatePairedIndexFiller remplisseur(fn, 0);
    // Without a filter the threshold of 1 has no effect: the pair (a, a) was never counted
    // anywhere and is still stored.
    pi::EcouteurIndexApparie ei(remplisseur, g.core(), nullptr, 1);
    ei.debut_de_bibliotheque();
    ei.paire(un(a, 0, 90, 50, 140), un(a, 0, 90, 300, 390), m);
    EXPECT_EQ(remplisseur.paires, 1u);
    EXPECT_EQ(remplisseur.buffer.points(a, a, 500), (std::vector<pi::RawPoint>{{0.0f, 1.0f}}));
    // The last argument of points is added to the stored distances: the point kept at -500 reads
    // as 0 with a shift of 500, the length of a, and as -500 with none.
    EXPECT_EQ(remplisseur.buffer.points(a, a, 0), (std::vector<pi::RawPoint>{{-500.0f, 1.0f}}));
    ei.debut_de_bibliotheque();  // a new library starts from an empty buffer
    EXPECT_EQ(remplisseur.buffer.size(), 0u);
  }
  {  // With a filter threshold of 1, a pair counted once is dropped and one counted twice kept.
    pi::LatePairedIndexFiller remplisseur(fn, 0);
    pi::EcouteurIndexApparie ei(remplisseur, g.core(), &filtre, 1);
    ei.paire(un(a, 0, 90, 50, 140), un(b, 0, 10, 0, 10), m);
    // The filter was only given a before b, so the reversed pair has a count of 0 and is dropped,
    // while (a, b) at 2 passes the threshold.
    ei.paire(un(b, 0, 10, 0, 10), un(a, 0, 90, 50, 140), m);
    EXPECT_TRUE(remplisseur.buffer.points(a, b, 0).has_value());
    EXPECT_FALSE(remplisseur.buffer.points(b, a, 0).has_value());
  }
}

TEST(PairListeners, MapperChoiceAndRoundingThreshold) {
  struct Cas {
    pi::TypeDeBibliotheque type;
    std::uint64_t rl;
    int choix;
  };
  // Types 5 and 6 choose mapper 0 at either read length tried. Type 4 takes mapper 1 for reads
  // shorter than K, so 20 does and 21 does not; type 0 keeps the usual mapper even with reads of
  // 10.
  for (const auto& c : {Cas{5, 150, 0}, Cas{6, 10, 0}, Cas{4, 20, 1}, Cas{4, 21, 2}, Cas{0, 10, 2}})
    EXPECT_EQ(pi::choisir_mappeur({0, c.rl, c.type}, 21), c.choix) << int(c.type) << " " << c.rl;
  EXPECT_EQ(pi::trace_du_mappeur(0), "Mapping mate-pairs using the alignment mapper");
  EXPECT_EQ(pi::trace_du_mappeur(1), "Mapping PE reads shorter than K with the alignment mapper");
  EXPECT_EQ(pi::trace_du_mappeur(2), "Selecting usual mapper");
  pi::ReglagesDeComptage r{21, 2, 2.0, 0.5, 7};
  // With the first argument false the threshold is 0 whatever the deviation. Otherwise it stays
  // between 0 and the limit of 7 set in r: 3.2 gives 3, 100 is cut to 7 and -4 is raised to 0.
  EXPECT_EQ(pi::seuil_d_arrondi(false, 100.0, r), 0u);
  EXPECT_EQ(pi::seuil_d_arrondi(true, 3.2, r), 3u);
  EXPECT_EQ(pi::seuil_d_arrondi(true, 100.0, r), 7u);
  EXPECT_EQ(pi::seuil_d_arrondi(true, -4.0, r), 0u);
  // Converting NaN to an integer is undefined in C++, and NaN compares false with every number, so
  // it needs a settled answer of its own: the limit.
  EXPECT_EQ(pi::seuil_d_arrondi(true, std::nan(""), r), 7u);
  EXPECT_EQ(pi::seuil_d_arrondi(true, 100.0, pi::ReglagesDeComptage{21, 2, 2.0, 0.0, 0}), 0u);
}

TEST(PairInfoCounting, LibraryPassesGiveTheSameResultOnOneOrFourWorkers) {
  const Bibli b(600, 100, 7);
  const ct::Source source(b.mates);
  const auto index = pi::EdgeIndex::from_edges(b.g.core(), Bibli::K, b.g.core().edges());
  const auto mappeur = pi::BasicSequenceMapper::nouveau(b.g.core(), index);
  const pi::Mappeur fn = [&](std::string_view r) { return mappeur.map_sequence(r); };
  const auto conj = [&](EdgeId e) { return b.conj[e.id]; };
  struct Sortie {
    std::vector<std::string> lignes;
    std::vector<std::pair<std::pair<EdgeId, EdgeId>, std::vector<pi::RawPoint>>> points;
    std::optional<pi::InformationBibliotheque> info;
  };
  std::vector<Sortie> sorties;
  // One and four workers, then four workers with batches of about a hundred pairs (a memory limit
  // just above the current use), where each batch is mapped while the previous one is listened to.
  for (const int essai : {1, 4, 0}) {
    if (essai == 0) {
      const auto prive = ct::memoire::virtuel();
      ASSERT_TRUE(prive.has_value());
      ct::memoire::fixer_limite(*prive + (std::uint64_t{1} << 20));
      // Guards the purpose of this run: if one batch could hold all 600 pairs, no batch would be
      // mapped while another is listened to.
      ASSERT_LT(ct::memoire::lot_paires(), 600u);
    }
    // The arena caps the number of workers for the passes run inside it; 0 is not a worker count
    // but marks the run with small batches, which uses four.
    tbb::task_arena arene(essai == 0 ? 4 : essai);
    arene.execute([&] {
      pi::BufferBrut cible(conj);
      cible.add(b.courte, b.courte, pi::RawPoint{1.0f, 1.0f}, 0);  // replaced by the library's points
      auto r = pi::traiter_bibliotheque_appariee({0, 100, 4}, {Bibli::K, 2, 2.0, 0.0, 0}, 0, b.g.core(), b.conj,
                                                 b.flux(source), fn, cible);
      Sortie s{r.lignes, {}, r.information};
      for (const auto& p : cible.edge_pairs())
        s.points.emplace_back(p, *cible.points(p.first, p.second, b.g.core().length_edge(p.first)));
      sorties.push_back(std::move(s));
    });
    // The limit outlives the run that set it, so it is put back to 0 before the next run or test.
    ct::memoire::fixer_limite(0);
  }
  ASSERT_TRUE(sorties[0].info.has_value());
  const auto& info = *sorties[0].info;
  EXPECT_EQ(info.total, 600u);
  EXPECT_GT(info.counted, 560u);
  // The mean of 600 draws with deviation 20 strays by about 20 / sqrt(600) = 0.8, and cutting
  // sizes to integers lowers it by about 0.5, so a margin of 5 leaves ample room.
  EXPECT_NEAR(info.mean, 300.0, 5.0);
  EXPECT_NEAR(info.deviation, 20.0, 5.0);
  EXPECT_GE(info.edge_pairs, 1u);
  EXPECT_LE(info.edge_pairs, 4u);
  for (const std::size_t i : {1, 2}) {
    // The run on one worker is the reference. Both lines and points must match exactly, so neither
    // the split into batches nor the order in which workers finish may show in the result.
    EXPECT_EQ(sorties[0].lignes, sorties[i].lignes) << i;
    EXPECT_EQ(sorties[0].points, sorties[i].points) << i;
  }
  const auto& l = sorties[0].lignes;
  ASSERT_EQ(l.size(), 12u);
  EXPECT_EQ(l[0], "Estimating insert size for library #0");
  EXPECT_EQ(l[1], "Selecting usual mapper");
  EXPECT_EQ(l[2], "Estimating insert size (takes a while)");
  EXPECT_EQ(l[3].rfind("Edge pairs: ", 0), 0u);
  EXPECT_NE(l[4].find(" paired reads ("), std::string::npos);
  EXPECT_EQ(l[5].rfind("  Insert size = ", 0), 0u);
  EXPECT_EQ(l[6], "Filtering data for library #0");
  EXPECT_EQ(l[8], "Mapping library #0");
  EXPECT_EQ(l[11].rfind("Left insert size quantile ", 0), 0u);
  EXPECT_NE(l[11].find("filtering threshold 2, rounding threshold 0"), std::string::npos);
  // Every pair lies on the long edge or its conjugate: the filled index holds those two keys
  // sharing one histogram, with no trace of the earlier content.
  ASSERT_EQ(sorties[0].points.size(), 2u);
  float poids = 0;
  for (const auto& p : sorties[0].points[0].second) poids += p.weight;
  // Each pair adds a weight of 1, whichever strand it was drawn from. The two keys share the
  // histogram, so summing one of them already gives all 600; small whole numbers like these add up
  // exactly in a float.
  EXPECT_FLOAT_EQ(poids, 600.0f);
}

// The library is empty, so no insert size can be found, and the K given in the settings serves
// only to choose the explanation. It need not be the K of the graph.
TEST(PairInfoCounting, FailedInsertSizeEstimateLeavesTheTargetAlone) {
  const Bibli b(0, 100, 8);
  const ct::Source source(b.mates);
  const auto index = pi::EdgeIndex::from_edges(b.g.core(), Bibli::K, b.g.core().edges());
  const auto mappeur = pi::BasicSequenceMapper::nouveau(b.g.core(), index);
  const pi::Mappeur fn = [&](std::string_view r) { return mappeur.map_sequence(r); };
  struct Cas {
    std::uint64_t k, rl;
    const char* ligne;
  };
  // The three read lengths sit on the boundaries for K = 100: equal to K is too short, 110 is
  // still too close, and from 111 on the blame goes to the alignment.
  const Cas cas[] = {
      {100, 100, "Maximum read length (100) should be greater than K (100)"},
      {100, 110, "Maximum read length (110) is probably too close to K (100)"},
      {100, 111, "None of paired reads aligned properly. Please, check orientation of your read pairs."},
  };
  for (const auto& c : cas) {
    pi::BufferBrut cible([&](EdgeId e) { return b.conj[e.id]; });
    cible.add(b.courte, b.courte, pi::RawPoint{1.0f, 1.0f}, 0);
    const auto avant = cible.edge_pairs();
    const auto r = pi::traiter_bibliotheque_appariee({3, c.rl, 4}, {c.k, 2, 2.0, 0.0, 0}, 0, b.g.core(), b.conj,
                                                     b.flux(source), fn, cible);
    EXPECT_FALSE(r.information.has_value());
    // The passes stop after the failed estimate: no filter or mapping lines follow, and the points
    // put in the target beforehand must survive, unlike after a successful run, which replaces
    // them.
    ASSERT_EQ(r.lignes.size(), 5u);
    EXPECT_EQ(r.lignes[3], "Unable to estimate insert size for paired library #3");
    EXPECT_EQ(r.lignes[4], c.ligne);
    EXPECT_EQ(cible.edge_pairs(), avant);
    EXPECT_EQ(cible.points(b.courte, b.courte, 0), (std::vector<pi::RawPoint>{{1.0f, 1.0f}}));
  }
  // Mate pairs get their own mapper line and no filter pass.
  const Bibli m(150, 100, 9);
  const ct::Source sm(m.mates);
  const auto im = pi::EdgeIndex::from_edges(m.g.core(), Bibli::K, m.g.core().edges());
  const auto mm = pi::BasicSequenceMapper::nouveau(m.g.core(), im);
  pi::BufferBrut cible([&](EdgeId e) { return m.conj[e.id]; });
  const auto r = pi::traiter_bibliotheque_appariee(
      {0, 100, 5}, {Bibli::K, 2, 2.0, 0.0, 0}, 0, m.g.core(), m.conj, m.flux(sm),
      [&](std::string_view x) { return mm.map_sequence(x); }, cible);
  ASSERT_TRUE(r.information.has_value());
  EXPECT_EQ(r.lignes[1], "Mapping mate-pairs using the alignment mapper");
  EXPECT_EQ(std::count(r.lignes.begin(), r.lignes.end(), "Filtering data for library #0"), 0);
  EXPECT_GT(cible.size(), 0u);
}

TEST(PairInfoCounting, KeptPairsReplayTheMappedPassesExactly) {
  const Bibli b(500, 100, 13);
  const ct::Source source(b.mates);
  const auto index = pi::EdgeIndex::from_edges(b.g.core(), Bibli::K, b.g.core().edges());
  const auto mappeur = pi::BasicSequenceMapper::nouveau(b.g.core(), index);
  std::size_t appels = 0;
  const pi::Mappeur fn = [&](std::string_view r) {
    ++appels;
    return mappeur.map_sequence(r);
  };
  // Records every call it gets, in order.
  struct Journal : pi::EcouteurDePaires {
    // The paths are copied, since a mapper may build the next read's path in the same object once
    // the call returns.
    std::vector<std::tuple<pi::MappingPath, pi::MappingPath, std::int32_t, std::int32_t>> vues;
    int debuts = 0, fins = 0;
    void debut_de_bibliotheque() override { ++debuts; }
    void fin_de_bibliotheque() override { ++fins; }
    void paire(const pi::MappingPath& p1, const pi::MappingPath& p2, const pi::MesureDePaire& m) override {
      vues.emplace_back(p1, p2, m.longueur_lecture2, m.distance);
    }
  };
  // One worker also lets the counter be a plain integer, with no two increments at once.
  tbb::task_arena arene(1);  // the mapper counts its calls
  arene.execute([&] {
    Journal sans;
    pi::traiter_bibliotheque(b.flux(source), {&sans}, fn, 300);
    ASSERT_EQ(sans.vues.size(), 500u);
    // Two reads per pair: 500 pairs cost 1000 calls. The later checks on this counter tell a
    // mapped pass from a replayed one.
    EXPECT_EQ(appels, 1000u);
    // A pass that fills the store, then passes read from it without mapping (another insert size).
    pi::PairesGardees gardees(std::size_t{1} << 20);
    Journal premier, second;
    pi::traiter_bibliotheque(b.flux(source), {&premier}, fn, 300, &gardees);
    EXPECT_EQ(appels, 2000u);
    ASSERT_TRUE(gardees.complete());
    EXPECT_EQ(gardees.len(), 500u);
    pi::traiter_bibliotheque(b.flux(source), {&second}, fn, 300, &gardees);
    // Still 2000: the replay mapped nothing, yet the listener must see the same pairs in the same
    // order.
    EXPECT_EQ(appels, 2000u);
    EXPECT_EQ(premier.vues, sans.vues);
    EXPECT_EQ(second.vues, sans.vues);
    EXPECT_EQ(second.debuts, 1);
    EXPECT_EQ(second.fins, 1);
    Journal autre_insert;
    pi::traiter_bibliotheque(b.flux(source), {&autre_insert}, fn, 0, &gardees);
    Journal reference;
    pi::traiter_bibliotheque(b.flux(source), {&reference}, fn, 0);
    // The distance depends on the insert size given to the pass, so a replay has to work it out
    // again from the kept paths rather than repeat the one from the filling pass.
    EXPECT_EQ(autre_insert.vues, reference.vues);
    // Over its budget the store keeps nothing and the later passes map again.
    const std::size_t avant = appels;
    pi::PairesGardees petite(1000);
    Journal a, c;
    pi::traiter_bibliotheque(b.flux(source), {&a}, fn, 300, &petite);
    EXPECT_FALSE(petite.complete());
    pi::traiter_bibliotheque(b.flux(source), {&c}, fn, 300, &petite);
    // Both passes map all their reads, 1000 each: the one that outgrew the store and the one that
    // found it incomplete. The first must still deliver every pair to its listener.
    EXPECT_EQ(appels, avant + 2000u);
    EXPECT_EQ(a.vues, sans.vues);
    EXPECT_EQ(c.vues, sans.vues);
    // A mapper that builds each path into the task's own (kept from read to read, so a short path
    // follows a longer one there) gives the same pass.
    std::size_t dans = 0;
    // The mapper writes into a path it is handed, so it must clear what the previous read left
    // there; a leftover stretch would show up in the comparison with the first journal.
    const auto fn_dans = pi::Mappeur::dans([&](std::string_view r, pi::MappingPath& p) {
      ++dans;
      mappeur.map_sequence_dans(
          r, p, [](const void*, const pi::MappingPath&) { return false; }, nullptr);
    });
    Journal d;
    pi::traiter_bibliotheque(b.flux(source), {&d}, fn_dans, 300);
    EXPECT_EQ(dans, 1000u);
    EXPECT_EQ(d.vues, sans.vues);
  });
}

// Pairs mapped ahead by an earlier stage serve the three passes of the library without a read
// mapped, with the same lines and points; a store of another library's length, or one left
// incomplete, is set aside and the passes map as before.
TEST(PairInfoCounting, PairsMappedAheadServeEveryPassOfTheLibrary) {
  const Bibli b(400, 100, 17);
  const ct::Source source(b.mates);
  const auto index = pi::EdgeIndex::from_edges(b.g.core(), Bibli::K, b.g.core().edges());
  const auto mappeur = pi::BasicSequenceMapper::nouveau(b.g.core(), index);
  std::atomic<std::size_t> appels = 0;  // the pool's workers map
  const pi::Mappeur fn = [&](std::string_view r) {
    ++appels;
    return mappeur.map_sequence(r);
  };
  const auto conj = [&](EdgeId e) { return b.conj[e.id]; };
  struct Sortie {
    std::vector<std::string> lignes;
    std::vector<std::pair<std::pair<EdgeId, EdgeId>, std::vector<pi::RawPoint>>> points;
    // Compares lines and points exactly, so a single differing weight or distance fails the test.
    bool operator==(const Sortie&) const = default;
  };
  const auto passes = [&](pi::PairesGardees* deja) {
    pi::BufferBrut cible(conj);
    auto r = pi::traiter_bibliotheque_appariee({0, 100, 4}, {Bibli::K, 2, 2.0, 0.0, 0}, 0, b.g.core(), b.conj,
                                               b.flux(source), fn, cible, deja);
    Sortie s{r.lignes, {}};
    for (const auto& p : cible.edge_pairs())
      s.points.emplace_back(p, *cible.points(p.first, p.second, b.g.core().length_edge(p.first)));
    return s;
  };
  // Plays the earlier stage: maps the first pairs in order and stores both paths with the length
  // of the second mate, which the pair's measure needs. Only terminer marks the store complete.
  const auto rempli = [&](std::size_t paires, bool terminer) {
    auto g = std::make_unique<pi::PairesGardees>(std::size_t{1} << 20);
    auto lecteur = b.flux(source).portion(0, paires);
    while (lecteur.suivante()) g->ajouter(fn(lecteur.premiere()), fn(lecteur.seconde()), lecteur.seconde().size());
    if (terminer) g->terminer();
    return g;
  };
  tbb::task_arena arene(2);
  arene.execute([&] {
    const Sortie reference = passes(nullptr);
    // Makes sure the reference run went through all its passes; two runs that both failed early
    // would also compare equal.
    ASSERT_GE(reference.lignes.size(), 12u);
    ASSERT_FALSE(reference.points.empty());
    const std::size_t par_passe = appels.load();
    EXPECT_EQ(par_passe, 800u);  // the first pass maps, the others replay it
    const auto complete = rempli(400, true);
    // One pair short of the library's 400, but marked complete: only its length can give it away.
    // The next store has all 400 pairs and lacks the closing call.
    const auto courte = rempli(399, true);
    const auto ouverte = rempli(400, false);
    appels = 0;
    EXPECT_EQ(passes(complete.get()), reference);
    EXPECT_EQ(appels, 0u);
    for (pi::PairesGardees* autre : {courte.get(), ouverte.get()}) {
      appels = 0;
      EXPECT_EQ(passes(autre), reference);
      // A store set aside costs exactly one full mapping, 800 calls, so the library falls back on
      // keeping its own pairs and does not map again at each pass.
      EXPECT_EQ(appels, par_passe);
    }
  });
}
