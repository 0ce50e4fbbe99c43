#include "orvan/graphasm/paired_info/sequence_mapper.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "orvan/base/nucleotide.hpp"
#include "orvan/graphasm/core_graph/observable_graph.hpp"

namespace cg = orvan::graphasm::core_graph;
namespace ct = orvan::graphasm::core_types;
namespace pi = orvan::graphasm::paired_info;
using cg::EdgeId;

namespace sequence_mapper_test {

constexpr std::size_t K = 9;  // windows of 10 letters

std::string aleatoire(std::mt19937_64& alea, std::size_t n) {
  std::string s(n, 'A');
  for (auto& c : s) c = "ACGT"[alea() % 4];
  return s;
}
// Capital A C G T complemented, other bytes kept.
std::string rc(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

// u -e1-> v, then from v one or two ways out: e2 continues the genome, e3 (optional) a branch
// whose first letter after the shared K letters is `branche`.
struct Fourche {
  cg::ObservableGraph<cg::TM> g{cg::TM{K}};
  std::string genome, t1, t2, t3;
  EdgeId e1, e2, e3;
  Fourche(std::uint64_t graine, bool fourche, char branche = 0) {
    std::mt19937_64 alea(graine);
    genome = aleatoire(alea, 80);
    t1 = genome.substr(0, 40 + K);
    t2 = genome.substr(40);
    const auto u = g.add_vertex(0), v = g.add_vertex(0), w = g.add_vertex(0);
    e1 = arete(u, v, t1);
    e2 = arete(v, w, t2);
    if (fourche) {
      t3 = genome.substr(40, K) + std::string(1, branche) + aleatoire(alea, 25);
      e3 = arete(v, g.add_vertex(0), t3);
    }
  }
  EdgeId arete(cg::VertexId a, cg::VertexId b, const std::string& t) {
    return g.add_edge(a, b, cg::TE{ct::Sequence::depuis_texte(t), 0, 0});
  }
  std::vector<EdgeId> avec_conjuguees(std::vector<EdgeId> v) const {
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i) v.push_back(g.core().conjugate_edge(v[i]));
    return v;
  }
};

pi::MappingRange plage(std::uint64_t l0, std::uint64_t l1, std::uint64_t a0, std::uint64_t a1) {
  return {{l0, l1}, {a0, a1}};
}

// The path of a read found window by window from its text: a window after a found one is first
// threaded on from it, any other is looked up; the independent form the mapper must equal.
template <class Mapper>
pi::MappingPath par_fenetres(const Mapper& m, const std::string& r, std::size_t k) {
  pi::MappingPath attendu;
  bool prev = false;
  for (std::size_t p = 0; p + k + 1 <= r.size(); ++p) {
    const std::string_view fenetre = std::string_view(r).substr(p, k + 1);
    if (prev && m.try_thread(fenetre, p, attendu)) continue;
    const bool trouvee = m.find_kmer(fenetre, nullptr, ct::CleKmer{}, p, attendu);
    prev = prev ? false : trouvee;
  }
  return attendu;
}

}  // namespace sequence_mapper_test
using namespace sequence_mapper_test;

TEST(SequenceMapper, ReadsAlongEdgesAndAcrossVertices) {
  const Fourche f(1, false);
  const auto index = pi::EdgeIndex::from_edges(f.g.core(), K, f.g.core().edges());
  const auto m = pi::BasicSequenceMapper::nouveau(f.g.core(), index);
  ASSERT_EQ(m.k(), K + 1);
  const std::uint64_t n1 = f.t1.size() - K;  // windows of e1

  // The edge's own text: one entry over all its windows.
  pi::MappingPath p = m.map_sequence(f.t1);
  EXPECT_EQ(p.edges, std::vector<EdgeId>{f.e1});
  EXPECT_EQ(p.ranges, std::vector<pi::MappingRange>{plage(0, n1, 0, n1)});
  // Its reverse complement lands on the conjugate edge.
  p = m.map_sequence(rc(f.t1));
  EXPECT_EQ(p.edges, std::vector<EdgeId>{f.g.core().conjugate_edge(f.e1)});
  EXPECT_EQ(p.ranges, std::vector<pi::MappingRange>{plage(0, n1, 0, n1)});

  // A read from position 30 of e1 running 20 letters into e2.
  const std::string lecture = f.genome.substr(30, 30 + K);
  p = m.map_sequence(lecture);
  EXPECT_EQ(p.edges, (std::vector<EdgeId>{f.e1, f.e2}));
  EXPECT_EQ(p.ranges, (std::vector<pi::MappingRange>{plage(0, 10, 30, 40), plage(10, 30, 0, 20)}));
  EXPECT_EQ(m.map_sequence_edges(lecture), (std::vector<EdgeId>{f.e1, f.e2}));

  // Reads shorter than a window, lower case, or made of unknown windows map to nothing.
  EXPECT_TRUE(m.map_sequence(f.t1.substr(0, K)).empty());
  std::string minuscules = f.t1;
  for (auto& c : minuscules) c = static_cast<char>(c - 'A' + 'a');
  EXPECT_TRUE(m.map_sequence(minuscules).empty());
  EXPECT_TRUE(m.map_sequence(std::string(30, 'N')).empty());
}

TEST(SequenceMapper, AnUnknownLetterLeavesAGapAndTheNextWindowIsLookedUp) {
  const Fourche f(2, false);
  const auto index = pi::EdgeIndex::from_edges(f.g.core(), K, f.g.core().edges());
  const auto m = pi::BasicSequenceMapper::nouveau(f.g.core(), index);
  for (const std::size_t q : {std::size_t{0}, std::size_t{15}, f.t1.size() - 1}) {
    std::string lecture = f.t1;
    lecture[q] = 'N';
    const pi::MappingPath p = m.map_sequence(lecture);
    const std::uint64_t n = f.t1.size() - K;
    // Windows q-K .. q hold the N.
    const std::uint64_t avant = q >= K ? q - K : 0, apres = q + 1;
    std::vector<pi::MappingRange> attendu;
    if (avant > 0) attendu.push_back(plage(0, avant, 0, avant));
    if (apres < n) attendu.push_back(plage(apres, n, apres, n));
    EXPECT_EQ(p.ranges, attendu) << q;
    EXPECT_EQ(p.edges, std::vector<EdgeId>(attendu.size(), f.e1));
  }
}

TEST(SequenceMapper, ThreadingThroughABranchingVertexNeedsTheOptimisation) {
  // The index knows e1 only, so e3 is reached by threading or not at all.
  const Fourche f(3, true, 'A');
  const std::string lecture = f.t1.substr(20) + f.t3.substr(K, 15);
  const auto seul = f.avec_conjuguees({f.e1});
  const auto index = pi::EdgeIndex::from_edges(f.g.core(), K, seul);
  ASSERT_TRUE(index.est_canonique());
  const std::uint64_t n1 = f.t1.size() - K;
  const auto avec = pi::BasicSequenceMapper::with_optimization(f.g.core(), index, nullptr, true);
  const auto sans = pi::BasicSequenceMapper::with_optimization(f.g.core(), index, nullptr, false);
  const char suite = f.t2[K];
  const pi::MappingPath p = avec.map_sequence(lecture);
  if (suite == 'A') {
    // Both ways out start with the read's letter: the first outgoing edge is taken, threading
    // then fails on it and the window is looked up (unknown here).
    EXPECT_EQ(p.edges.front(), f.e1);
  } else {
    EXPECT_EQ(p.edges, (std::vector<EdgeId>{f.e1, f.e3}));
    EXPECT_EQ(p.ranges, (std::vector<pi::MappingRange>{plage(0, n1 - 20, 20, n1), plage(n1 - 20, n1 - 5, 0, 15)}));
  }
  const pi::MappingPath q = sans.map_sequence(lecture);
  EXPECT_EQ(q.edges, std::vector<EdgeId>{f.e1});
  EXPECT_EQ(q.ranges, std::vector<pi::MappingRange>{plage(0, n1 - 20, 20, n1)});

  // With a single way out, threading works without the optimisation.
  const Fourche g(4, false);
  const auto index2 = pi::EdgeIndex::from_edges(g.g.core(), K, g.avec_conjuguees({g.e1}));
  const auto sans2 = pi::BasicSequenceMapper::with_optimization(g.g.core(), index2, nullptr, false);
  EXPECT_EQ(sans2.map_sequence(g.genome.substr(30, 30 + K)).edges, (std::vector<EdgeId>{g.e1, g.e2}));
}

TEST(SequenceMapper, OutListsReadFromTheirCopyGiveTheSamePaths) {
  // Threading past an edge's end reads the end vertex's ways out: from the vertex records or from
  // their copy, with one, two or no way out and with or without the optimisation.
  struct Cas {
    std::uint64_t graine;
    bool fourche;
    char branche;
  };
  std::size_t suivies = 0;  // paths that went on past an edge's end
  for (const Cas c : {Cas{3, true, 'A'}, Cas{3, true, 'C'}, Cas{5, true, 'G'}, Cas{4, false, 0}}) {
    const Fourche f(c.graine, c.fourche, c.branche);
    const pi::SortiesDesSommets sorties(f.g.core());
    std::vector<std::string> lectures = {f.t1.substr(20) + f.t2.substr(K, 20), f.genome.substr(30, 30 + K),
                                         rc(f.genome.substr(10, 50)), f.t2.substr(0, 30)};
    if (c.fourche) lectures.push_back(f.t1.substr(20) + f.t3.substr(K, 15));
    for (const bool optimisation : {true, false}) {
      const auto index = pi::EdgeIndex::from_edges(f.g.core(), K, f.avec_conjuguees({f.e1}));
      const auto des_sommets = pi::BasicSequenceMapper::with_optimization(f.g.core(), index, nullptr, optimisation);
      auto de_la_copie = pi::BasicSequenceMapper::with_optimization(f.g.core(), index, nullptr, optimisation);
      de_la_copie.lire_les_sorties_dans(sorties);
      for (const auto& l : lectures) {
        const pi::MappingPath attendu = des_sommets.map_sequence(l);
        EXPECT_EQ(de_la_copie.map_sequence(l), attendu) << c.graine << " " << optimisation << " " << l;
        suivies += attendu.len() >= 2;
      }
    }
    for (const cg::VertexId v : f.g.core().vertices()) {
      const auto a = f.g.core().vertex(v).outgoing_edges.as_slice();
      const auto b = sorties.de(v);
      ASSERT_EQ(a.size(), b.size()) << v.id;
      for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].id, b[i]) << v.id;
    }
    EXPECT_TRUE(sorties.de(cg::VertexId{1u << 30}).empty());
  }
  EXPECT_GT(suivies, 0u);
}

TEST(SequenceMapper, OutListsCopyHoldsEveryVertexOrNone) {
  // Vertices by the hundred, sixteen to a group of counts, each with 0 to 5 ways out (and their
  // conjugates' ways), read back through the copy, also once it was put aside and taken back; a
  // vertex with 16 ways out, past the counts' four bits, leaves the copy incomplete and empty.
  // The identifiers in one to four bytes each (the fewest that hold the graph's, or more when
  // asked): the last way out of the copy is read as a whole word too.
  struct Cas {
    std::size_t sommets;
    std::size_t sorties_max;
    bool seize;
    unsigned octets_min;
  };
  std::set<unsigned> largeurs;
  for (const Cas c : {Cas{1, 3, false, 1}, Cas{17, 5, false, 1}, Cas{150, 5, false, 1}, Cas{150, 5, false, 3},
                      Cas{150, 5, false, 4}, Cas{17, 5, false, 4}, Cas{40, 2, true, 1}}) {
    std::mt19937_64 alea(c.sommets);
    cg::ObservableGraph<cg::TM> g{cg::TM{K}};
    std::vector<cg::VertexId> v;
    for (std::size_t i = 0; i < c.sommets; ++i) v.push_back(g.add_vertex(0));
    for (std::size_t i = 0; i < c.sommets; ++i)
      for (std::size_t j = 0; j < alea() % (c.sorties_max + 1); ++j)
        g.add_edge(v[i], v[alea() % c.sommets], cg::TE{ct::Sequence::depuis_texte(aleatoire(alea, K + 5)), 0, 0});
    if (c.seize)
      for (int j = 0; j < 16; ++j)
        g.add_edge(v[c.sommets / 2], v[0], cg::TE{ct::Sequence::depuis_texte(aleatoire(alea, K + 5)), 0, 0});
    pi::SortiesDesSommets sorties(g.core(), c.octets_min);
    ASSERT_EQ(sorties.complete(), !c.seize) << c.sommets;
    ASSERT_GE(sorties.octets_par_sortie(), c.octets_min);
    ASSERT_LT(g.core().table_aretes().rangement().longueur(), std::uint64_t{1} << (8 * sorties.octets_par_sortie()));
    if (!c.seize) largeurs.insert(sorties.octets_par_sortie());
    for (const bool de_cote : {false, true}) {
      if (de_cote) {
        sorties.mettre_de_cote();
        sorties.reprendre();
      }
      for (const cg::VertexId x : g.core().vertices()) {
        const auto a = g.core().vertex(x).outgoing_edges.as_slice();
        const auto b = sorties.de(x);
        if (c.seize) {
          EXPECT_TRUE(b.empty()) << x.id;
          continue;
        }
        ASSERT_EQ(a.size(), b.size()) << c.sommets << " " << x.id;
        for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].id, b[i]) << x.id;
      }
    }
  }
  EXPECT_EQ(largeurs, (std::set<unsigned>{1, 2, 3, 4}));
}

TEST(SequenceMapper, PathExtensionRule) {
  const EdgeId a{7}, b{9};
  struct Cas {
    const char* nom;
    pi::MappingPath avant;
    EdgeId e;
    std::uint64_t offset, s;
    std::vector<pi::MappingRange> attendu;
  };
  const pi::MappingPath sur_a{{a}, {plage(0, 3, 10, 13)}};
  const std::vector<Cas> cas{
      {"empty path", {}, a, 5, 2, {plage(2, 3, 5, 6)}},
      {"next window, next offset", sur_a, a, 13, 3, {plage(0, 4, 10, 14)}},
      {"forward jump of the offset", sur_a, a, 20, 3, {plage(0, 4, 10, 21)}},
      {"repeated offset keeps the edge end", sur_a, a, 12, 3, {plage(0, 4, 10, 13)}},
      {"offset going back opens an entry", sur_a, a, 5, 3, {plage(0, 3, 10, 13), plage(3, 4, 5, 6)}},
      {"gap on the read opens an entry", sur_a, a, 14, 5, {plage(0, 3, 10, 13), plage(5, 6, 14, 15)}},
      {"other edge", sur_a, b, 13, 3, {plage(0, 3, 10, 13), plage(3, 4, 13, 14)}},
  };
  for (const auto& c : cas) {
    pi::MappingPath p = c.avant;
    pi::BasicSequenceMapper::etendre_chemin(p, c.e, c.offset, c.s);
    EXPECT_EQ(p.ranges, c.attendu) << c.nom;
    EXPECT_EQ(p.edges.size(), p.ranges.size()) << c.nom;
  }
}

TEST(SequenceMapper, AWindowPlacedAfterAFailedThreadLeavesTheNextOneToTheIndex) {
  // Window 0 lies on e0, whose next letter the read leaves; window 1 is then looked up and lands
  // on e2; window 2 follows it on e2 too, but also lies on e1, the smaller id, which the lookup
  // gives: after a window placed by that fallback the next one is looked up, not threaded.
  std::mt19937_64 alea(21);
  const std::string t = aleatoire(alea, K + 2);  // windows 1 and 2 of the read
  const auto autre = [](char c) { return c == 'A' ? 'C' : 'A'; };
  const std::string lecture = "G" + t;
  const std::string t0 = lecture.substr(0, K + 1) + autre(t[K]) + aleatoire(alea, 10);
  const std::string t1 = aleatoire(alea, 10) + autre(t[0]) + t.substr(1) + aleatoire(alea, 10);
  const std::string t2 = aleatoire(alea, 10) + t + aleatoire(alea, 10);
  for (const bool avec_carte : {false, true}) {
    cg::ObservableGraph<cg::TM> g{cg::TM{K}};
    if (avec_carte) g.add_action_handler(std::make_unique<pi::KmerMapper>(g.core(), K + 1));
    EdgeId e[3];
    const std::string* textes[3] = {&t0, &t1, &t2};
    for (int i = 0; i < 3; ++i)
      e[i] = g.add_edge(g.add_vertex(0), g.add_vertex(0), cg::TE{ct::Sequence::depuis_texte(*textes[i]), 0, 0});
    const auto index = pi::EdgeIndex::from_edges(g.core(), K, g.core().edges());
    ASSERT_EQ(index.get(lecture.substr(0, K + 1)), std::make_pair(e[0], std::uint64_t{0}));
    ASSERT_EQ(index.get(t.substr(0, K + 1)), std::make_pair(e[2], std::uint64_t{10}));
    ASSERT_EQ(index.get(t.substr(1)), std::make_pair(e[1], std::uint64_t{11}));
    const auto m = avec_carte
                       ? pi::BasicSequenceMapper::avec_kmer_mapper(g.core(), index, g.handler<pi::KmerMapper>()->carte())
                       : pi::BasicSequenceMapper::nouveau(g.core(), index);
    const pi::MappingPath p = m.map_sequence(lecture);
    EXPECT_EQ(p.edges, (std::vector<EdgeId>{e[0], e[2], e[1]})) << avec_carte;
    EXPECT_EQ(p.ranges, (std::vector<pi::MappingRange>{plage(0, 1, 0, 1), plage(1, 2, 10, 11), plage(2, 3, 11, 12)}))
        << avec_carte;
  }
}

TEST(SequenceMapper, BothIndexFormsGiveTheSamePaths) {
  const Fourche f(5, true, 'C');
  std::mt19937_64 alea(11);
  std::vector<std::string> lectures;
  const std::string chemin3 = f.t1 + f.t3.substr(K);
  for (int i = 0; i < 200; ++i) {
    const std::string& source = i % 2 ? f.genome : chemin3;
    const std::size_t l = 15 + alea() % 40, d = alea() % (source.size() - l);
    std::string r = source.substr(d, l);
    if (i % 5 == 0) r[alea() % l] = "ACGTN"[alea() % 5];  // a substitution or an unknown letter
    lectures.push_back(i % 3 ? r : rc(r));
  }
  std::vector<pi::MappingPath> reponses[2];
  for (const bool deux_brins : {false, true}) {
    ::setenv("GASM_EDGE_INDEX", deux_brins ? "deux_brins" : "autre", 1);
    const auto index = pi::EdgeIndex::from_edges(f.g.core(), K, f.g.core().edges());
    ::unsetenv("GASM_EDGE_INDEX");
    EXPECT_EQ(index.est_canonique(), !deux_brins);
    const auto m = pi::BasicSequenceMapper::nouveau(f.g.core(), index);
    for (const auto& r : lectures) reponses[deux_brins].push_back(m.map_sequence(r));
  }
  EXPECT_EQ(reponses[0], reponses[1]);
  std::size_t placees = 0;
  for (const auto& p : reponses[0]) placees += !p.empty();
  EXPECT_GT(placees, 150u);
}

TEST(SequenceMapper, WindowsOfAGluedEdgeFollowTheKmerMap) {
  // Two parallel edges differing in one middle letter; the second is glued onto the first.
  cg::ObservableGraph<cg::TM> g{cg::TM{K}};
  g.add_action_handler(std::make_unique<pi::KmerMapper>(g.core(), K + 1));
  std::mt19937_64 alea(6);
  const std::string t = aleatoire(alea, 31 + K);
  std::string t2 = t;
  t2[20] = t[20] == 'A' ? 'C' : 'A';
  const auto u = g.add_vertex(0), v = g.add_vertex(0);
  const auto garde = g.add_edge(u, v, cg::TE{ct::Sequence::depuis_texte(t), 0, 0});
  const auto collee = g.add_edge(u, v, cg::TE{ct::Sequence::depuis_texte(t2), 0, 0});
  const EdgeId neuve = g.glue_edges(collee, garde);
  const auto index = pi::EdgeIndex::from_edges(g.core(), K, g.core().edges());
  auto h = g.handler<pi::KmerMapper>();
  ASSERT_GT(h->len(), 0u);
  const auto avec = pi::BasicSequenceMapper::avec_kmer_mapper(g.core(), index, h->carte());
  const auto sans = pi::BasicSequenceMapper::nouveau(g.core(), index);
  for (const std::string& lecture : {t2, rc(t2)}) {
    const EdgeId attendue = lecture == t2 ? neuve : g.core().conjugate_edge(neuve);
    const pi::MappingPath p = avec.map_sequence(lecture);
    EXPECT_EQ(p.edges, std::vector<EdgeId>{attendue});
    EXPECT_EQ(p.ranges, std::vector<pi::MappingRange>{plage(0, 31, 0, 31)});
    // Without the map the windows over the changed letter are lost.
    const pi::MappingPath q = sans.map_sequence(lecture);
    std::uint64_t couvertes = 0;
    for (const auto& r : q.ranges) couvertes += r.read_range.size();
    EXPECT_EQ(couvertes, 31u - (K + 1));
  }
}

TEST(SequenceMapper, ReadsWithManyLookupsGiveTheSamePathsWithBothIndexForms) {
  // Lookups that follow one another are made in lots by the packed index and one by one by the
  // two-strand one: reads with several errors, unknown letters and foreign stretches, mapped with
  // and without the k-mer map of a glued edge, must land the same way.
  cg::ObservableGraph<cg::TM> g{cg::TM{K}};
  g.add_action_handler(std::make_unique<pi::KmerMapper>(g.core(), K + 1));
  std::mt19937_64 alea(21);
  const std::string t = aleatoire(alea, 120 + K);
  std::string t2 = t;
  for (const std::size_t p : {30u, 75u}) t2[p] = t[p] == 'A' ? 'G' : 'A';
  const auto u = g.add_vertex(0), v = g.add_vertex(0);
  g.add_edge(u, v, cg::TE{ct::Sequence::depuis_texte(t), 0, 0});
  const auto collee = g.add_edge(u, v, cg::TE{ct::Sequence::depuis_texte(t2), 0, 0});
  const auto w = g.add_vertex(0);
  const std::string suite = t.substr(120) + aleatoire(alea, 60);
  g.add_edge(v, w, cg::TE{ct::Sequence::depuis_texte(suite), 0, 0});
  g.glue_edges(collee,
               g.core().incoming_edges(v)[0] == collee ? g.core().incoming_edges(v)[1] : g.core().incoming_edges(v)[0]);
  const std::string genome = t + suite.substr(K);
  std::vector<std::string> lectures;
  for (int i = 0; i < 300; ++i) {
    const std::string& source = i % 4 == 3 ? t2 : genome;
    const std::size_t l = 20 + alea() % 100;
    std::string r =
        i % 7 == 0 ? aleatoire(alea, l) : source.substr(alea() % (source.size() - std::min(l, source.size() - 1)), l);
    for (int e = static_cast<int>(alea() % 4); e > 0; --e) r[alea() % r.size()] = "ACGTN"[alea() % 5];
    lectures.push_back(i % 2 ? r : rc(r));
  }
  const auto h = g.handler<pi::KmerMapper>();
  ASSERT_GT(h->len(), 0u);
  std::vector<pi::MappingPath> reponses[2][2];
  for (const bool deux_brins : {false, true}) {
    ::setenv("GASM_EDGE_INDEX", deux_brins ? "deux_brins" : "autre", 1);
    const auto index = pi::EdgeIndex::from_edges(g.core(), K, g.core().edges());
    ::unsetenv("GASM_EDGE_INDEX");
    ASSERT_EQ(index.est_canonique(), !deux_brins);
    const auto sans = pi::BasicSequenceMapper::nouveau(g.core(), index);
    const auto avec = pi::BasicSequenceMapper::avec_kmer_mapper(g.core(), index, h->carte());
    for (const auto& r : lectures) {
      reponses[deux_brins][0].push_back(sans.map_sequence(r));
      reponses[deux_brins][1].push_back(avec.map_sequence(r));
    }
    // The thread's scratch given back before a read: the mapping makes it again, the same paths.
    for (std::size_t i = 0; i < lectures.size(); ++i) {
      pi::BasicSequenceMapper::rendre_tampons_du_fil();
      ASSERT_EQ(avec.map_sequence(lectures[i]), reponses[deux_brins][1][i]) << i;
    }
  }
  EXPECT_EQ(reponses[0][0], reponses[1][0]);
  EXPECT_EQ(reponses[0][1], reponses[1][1]);
  std::size_t placees = 0, changees = 0;
  for (std::size_t i = 0; i < lectures.size(); ++i) {
    placees += !reponses[0][0][i].empty();
    changees += reponses[0][0][i] != reponses[0][1][i];
  }
  EXPECT_GT(placees, 200u);
  EXPECT_GT(changees, 10u);  // the map moved windows of the glued edge's reads
}

TEST(SequenceMapper, AMappingStoppedEarlyIsTheStartOfTheWholePath) {
  // A glued edge (so that windows also go through the k-mer map), reads with errors and unknown
  // letters; each is mapped whole, then into a reused path stopped once it has `n` entries.
  cg::ObservableGraph<cg::TM> g{cg::TM{K}};
  g.add_action_handler(std::make_unique<pi::KmerMapper>(g.core(), K + 1));
  std::mt19937_64 alea(33);
  const std::string t = aleatoire(alea, 100 + K);
  std::string t2 = t;
  t2[50] = t[50] == 'C' ? 'T' : 'C';
  const auto u = g.add_vertex(0), v = g.add_vertex(0), w = g.add_vertex(0), x = g.add_vertex(0);
  g.add_edge(u, v, cg::TE{ct::Sequence::depuis_texte(t), 0, 0});
  const auto collee = g.add_edge(u, v, cg::TE{ct::Sequence::depuis_texte(t2), 0, 0});
  const std::string s2 = t.substr(100) + aleatoire(alea, 40), s3 = t.substr(100) + aleatoire(alea, 30);
  g.add_edge(v, w, cg::TE{ct::Sequence::depuis_texte(s2), 0, 0});
  g.add_edge(v, x, cg::TE{ct::Sequence::depuis_texte(s3), 0, 0});
  const auto entrees = g.core().incoming_edges(v);
  g.glue_edges(collee, entrees[0] == collee ? entrees[1] : entrees[0]);
  const auto index = pi::EdgeIndex::from_edges(g.core(), K, g.core().edges());
  const auto m = pi::BasicSequenceMapper::avec_kmer_mapper(g.core(), index, g.handler<pi::KmerMapper>()->carte());
  const std::string genomes[] = {t + s2.substr(K), t2 + s3.substr(K)};
  struct Limite {
    std::size_t n;
    static bool arreter(const void* c, const pi::MappingPath& p) { return p.len() >= static_cast<const Limite*>(c)->n; }
  };
  pi::MappingPath chemin;
  std::size_t arretees = 0, longues = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string& source = genomes[i % 2];
    const std::size_t l = 12 + alea() % 120;
    std::string r = source.substr(alea() % (source.size() - std::min(l, source.size() - 1)), l);
    for (int e = static_cast<int>(alea() % 5); e > 0; --e) r[alea() % r.size()] = "ACGTN"[alea() % 5];
    if (i % 3 == 0) r = rc(r);
    const pi::MappingPath entier = m.map_sequence(r);
    longues += entier.len() >= 3;
    for (const std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1000}}) {
      const Limite limite{n};
      const bool complete = m.map_sequence_dans(r, chemin, &Limite::arreter, &limite);
      if (entier.len() < n) {
        EXPECT_TRUE(complete) << r;
        EXPECT_EQ(chemin, entier) << r;
        continue;
      }
      ++arretees;
      EXPECT_FALSE(complete) << r;
      ASSERT_EQ(chemin.len(), n) << r;
      for (std::size_t j = 0; j < n; ++j) {
        EXPECT_EQ(chemin.edges[j], entier.edges[j]) << r;
        EXPECT_EQ(chemin.ranges[j].read_range.start_pos, entier.ranges[j].read_range.start_pos) << r;
        EXPECT_EQ(chemin.ranges[j].edge_range.start_pos, entier.ranges[j].edge_range.start_pos) << r;
        if (j + 1 < n) {
          EXPECT_EQ(chemin.ranges[j], entier.ranges[j]) << r;
        }
      }
      EXPECT_LE(chemin.ranges[n - 1].read_range.end_pos, entier.ranges[n - 1].read_range.end_pos) << r;
    }
  }
  EXPECT_GT(arretees, 300u);
  EXPECT_GT(longues, 20u);
}

TEST(SequenceMapper, PathsEqualThoseOfWindowByWindowLookupsByText) {
  // The plain form of the mapping without a k-mer map: each window followed along the graph or
  // looked up by its text. Long reads with scattered errors and unknown letters make the mapper
  // look up windows far apart and close together.
  Fourche f(12, true, 'T');
  const auto index = pi::EdgeIndex::from_edges(f.g.core(), K, f.g.core().edges());
  const auto m = pi::BasicSequenceMapper::nouveau(f.g.core(), index);
  std::mt19937_64 alea(5);
  const std::string genome = f.t1 + f.t2.substr(K), autre = f.t1 + f.t3.substr(K);
  std::size_t lectures_a_trous = 0;
  for (int i = 0; i < 300; ++i) {
    std::string r;
    while (r.size() < 40 + alea() % 200) {
      const std::string& s = alea() % 2 ? genome : autre;
      const std::size_t d = alea() % (s.size() - 20);
      r += s.substr(d, 10 + alea() % (s.size() - d - 10));
    }
    for (int e = static_cast<int>(alea() % 6); e > 0; --e) r[alea() % r.size()] = "ACGTN"[alea() % 5];
    if (i % 2) r = rc(r);
    const pi::MappingPath attendu = par_fenetres(m, r, K);
    lectures_a_trous += attendu.len() >= 3;
    EXPECT_EQ(m.map_sequence(r), attendu) << r;
  }
  EXPECT_GT(lectures_a_trous, 50u);
}

TEST(SequenceMapper, TheMapFilterKeepsEveryKeyOfTheMap) {
  // Keys of one to three words; the filter must pass every key the map holds (and answer the
  // map's own form of a key, cut to k) and turn away most keys it does not hold.
  for (const std::size_t k : {10u, 33u, 78u}) {
    std::mt19937_64 alea(k);
    pi::KmerMap carte(k);
    for (int i = 0; i < 40; ++i) carte.remap_kmers(aleatoire(alea, k + 60), aleatoire(alea, k + 40));
    ASSERT_GT(carte.len(), 1000u);
    const pi::FiltreDeCarte filtre(carte);
    std::size_t tenues = 0;
    carte.pour_chaque([&](const ct::CleKmer& c, const ct::CleKmer&) {
      ++tenues;
      EXPECT_TRUE(filtre.peut_contenir(c)) << k;
    });
    EXPECT_EQ(tenues, carte.len());
    std::size_t passees = 0;
    for (int i = 0; i < 20000; ++i) {
      const ct::CleKmer c = ct::RtSeq::from_acgt(aleatoire(alea, k)).cle();
      if (filtre.peut_contenir(c)) {
        ++passees;
      } else {
        EXPECT_FALSE(carte.can_substitute(c)) << k;
      }
    }
    EXPECT_LT(passees, 1000u) << k;
  }
  // An empty map passes nothing.
  const pi::KmerMap vide(78);
  EXPECT_FALSE(pi::FiltreDeCarte(vide).peut_contenir(ct::RtSeq::from_acgt(std::string(78, 'A')).cle()));
}

TEST(SequenceMapper, ReadsWithErrorsAlongALongEdgeLandWindowByWindow) {
  // A long edge at the assembler's K: each window of a read taken from it (or from its reverse
  // complement, read on the conjugate edge) that covers no changed letter lands at its own offset,
  // and the runs of such windows make the entries. Windows are followed along the edge in stretches
  // of several words, so the changed letters fall at every place of a word.
  constexpr std::size_t KL = 77, L = 700;
  cg::ObservableGraph<cg::TM> g{cg::TM{KL}};
  std::mt19937_64 alea(77);
  const std::string t = aleatoire(alea, L + KL);
  const auto u = g.add_vertex(0), v = g.add_vertex(0);
  const EdgeId e = g.add_edge(u, v, cg::TE{ct::Sequence::depuis_texte(t), 0, 0});
  const auto index = pi::EdgeIndex::from_edges(g.core(), KL, g.core().edges());
  const auto m = pi::BasicSequenceMapper::nouveau(g.core(), index);
  const std::size_t k = KL + 1;
  for (int i = 0; i < 400; ++i) {
    const bool inverse = i % 2 == 1;
    const std::string& texte = inverse ? rc(t) : t;
    const std::size_t l = k + alea() % 300, o = alea() % (texte.size() - l + 1);
    std::string r = texte.substr(o, l);
    std::vector<bool> changee(l, false);
    for (int x = static_cast<int>(alea() % 4); x > 0; --x) {
      const std::size_t p = alea() % l;
      const char c = "ACGTN"[alea() % 5];
      if (c != r[p]) r[p] = c, changee[p] = true;
    }
    std::vector<pi::MappingRange> attendu;
    for (std::size_t w = 0; w + k <= l;) {
      const auto propre = [&](std::size_t x) {
        return std::none_of(changee.begin() + static_cast<std::ptrdiff_t>(x),
                            changee.begin() + static_cast<std::ptrdiff_t>(x + k), [](bool b) { return b; });
      };
      if (!propre(w)) {
        ++w;
        continue;
      }
      std::size_t fin = w + 1;
      while (fin + k <= l && propre(fin)) ++fin;
      attendu.push_back(plage(w, fin, o + w, o + fin));
      w = fin;
    }
    const pi::MappingPath p = m.map_sequence(r);
    EXPECT_EQ(p.ranges, attendu) << i;
    for (const EdgeId x : p.edges) EXPECT_EQ(x, inverse ? g.core().conjugate_edge(e) : e) << i;
  }
}

TEST(SequenceMapper, RunsAlongLongEdgesEqualWindowByWindowThreading) {
  // Long edges, read on both strands, so that runs along one edge cross the packed words' bounds
  // and end at an edge's end, at an error or at the read's end.
  for (const std::size_t k : {9u, 31u, 32u, 33u, 63u, 64u, 77u, 95u, 100u, 127u}) {
    std::mt19937_64 alea(100 + k);
    cg::ObservableGraph<cg::TM> g{cg::TM{k}};
    const std::string genome = aleatoire(alea, 700);
    const auto u = g.add_vertex(0), v = g.add_vertex(0), w = g.add_vertex(0), x = g.add_vertex(0);
    const auto arete = [&](cg::VertexId a, cg::VertexId b, const std::string& t) {
      return g.add_edge(a, b, cg::TE{ct::Sequence::depuis_texte(t), 0, 0});
    };
    arete(u, v, genome.substr(0, 250 + k));
    arete(v, w, genome.substr(250, 200 + k));
    arete(w, x, genome.substr(450));
    const std::string branche = genome.substr(450, k) + aleatoire(alea, 90);
    arete(w, g.add_vertex(0), branche);
    const auto index = pi::EdgeIndex::from_edges(g.core(), k, g.core().edges());
    const auto m = pi::BasicSequenceMapper::nouveau(g.core(), index);
    const std::string autre = genome.substr(0, 450) + branche.substr(k);
    for (int i = 0; i < 200; ++i) {
      const std::string& s = i % 3 ? genome : autre;
      const std::size_t d = alea() % (s.size() - k - 1);
      std::string r = s.substr(d, k + 1 + alea() % 300);
      for (int e = static_cast<int>(alea() % 4); e > 0; --e) r[alea() % r.size()] = "ACGTN"[alea() % 5];
      if (i % 2) r = rc(r);
      const pi::MappingPath attendu = par_fenetres(m, r, k);
      ASSERT_EQ(m.map_sequence(r), attendu) << "k=" << k << " " << r;
    }
  }
}

TEST(SequenceMapper, FirstWindowsLookedUpTogetherGiveTheSamePaths) {
  // Reads whose first windows are looked up in lots (of any length, several lots at once) must
  // map as each read alone does: with and without the k-mer map, with both index forms, whole
  // and stopped at the first entry, at a one-word and a two-word window. Some reads are shorter
  // than a window or start with an unknown letter (not looked up in the lot).
  for (const std::size_t k : {std::size_t{9}, std::size_t{55}}) {
    cg::ObservableGraph<cg::TM> g{cg::TM{k}};
    g.add_action_handler(std::make_unique<pi::KmerMapper>(g.core(), k + 1));
    std::mt19937_64 alea(40 + k);
    const std::string t = aleatoire(alea, 120 + k);
    std::string t2 = t;
    for (const std::size_t p : {30u, 75u}) t2[p] = t[p] == 'A' ? 'G' : 'A';
    const auto u = g.add_vertex(0), v = g.add_vertex(0), w = g.add_vertex(0);
    g.add_edge(u, v, cg::TE{ct::Sequence::depuis_texte(t), 0, 0});
    const auto collee = g.add_edge(u, v, cg::TE{ct::Sequence::depuis_texte(t2), 0, 0});
    const std::string suite = t.substr(120) + aleatoire(alea, 60);
    g.add_edge(v, w, cg::TE{ct::Sequence::depuis_texte(suite), 0, 0});
    const auto entrees = g.core().incoming_edges(v);
    g.glue_edges(collee, entrees[0] == collee ? entrees[1] : entrees[0]);
    const std::string genome = t + suite.substr(k);
    std::vector<std::string> lectures;
    for (int i = 0; i < 200; ++i) {
      const std::string& source = i % 4 == 3 ? t2 : genome;
      const std::size_t l = k / 2 + alea() % (2 * k + 40);
      std::string r = i % 9 == 0 ? aleatoire(alea, l)
                                 : source.substr(alea() % (source.size() - std::min(l, source.size() - 1)), l);
      for (int e = static_cast<int>(alea() % 3); e > 0; --e) r[alea() % r.size()] = "ACGTN"[alea() % 5];
      if (i % 11 == 0) r[0] = 'N';
      lectures.push_back(i % 2 ? r : rc(r));
    }
    const std::vector<std::string_view> vues(lectures.begin(), lectures.end());
    const auto h = g.handler<pi::KmerMapper>();
    ASSERT_GT(h->len(), 0u) << k;
    struct Une {
      static bool arreter(const void*, const pi::MappingPath& p) { return !p.empty(); }
    };
    for (const bool deux_brins : {false, true}) {
      ::setenv("GASM_EDGE_INDEX", deux_brins ? "deux_brins" : "autre", 1);
      const auto index = pi::EdgeIndex::from_edges(g.core(), k, g.core().edges());
      ::unsetenv("GASM_EDGE_INDEX");
      ASSERT_EQ(index.est_canonique(), !deux_brins);
      for (const bool carte : {false, true}) {
        const auto m = carte ? pi::BasicSequenceMapper::avec_kmer_mapper(g.core(), index, h->carte())
                             : pi::BasicSequenceMapper::nouveau(g.core(), index);
        std::vector<pi::BasicSequenceMapper::Premiere> premieres(vues.size());
        m.chercher_premieres(vues, premieres);
        std::size_t cherchees = 0, placees = 0, substituees = 0;
        pi::MappingPath chemin, seul;
        for (std::size_t i = 0; i < vues.size(); ++i) {
          const auto& p = premieres[i];
          cherchees += p.cherchee;
          substituees += p.substituable;
          const pi::MappingPath entier = m.map_sequence(vues[i]);
          placees += !entier.empty();
          m.map_sequence_dans(vues[i], p, chemin);
          EXPECT_EQ(chemin, entier) << k << ' ' << deux_brins << carte << ' ' << lectures[i];
          const bool fini = m.map_sequence_dans(vues[i], p, chemin, &Une::arreter, nullptr);
          EXPECT_EQ(fini, m.map_sequence_dans(vues[i], seul, &Une::arreter, nullptr)) << lectures[i];
          EXPECT_EQ(chemin, seul) << k << ' ' << deux_brins << carte << ' ' << lectures[i];
        }
        EXPECT_GT(cherchees, 100u) << k;
        EXPECT_LT(cherchees, vues.size()) << k;
        EXPECT_GT(placees, 100u) << k;
        if (carte) {
          EXPECT_GT(substituees, 0u) << k;
        }
      }
    }
  }
}

TEST(SequenceMapper, PathsOverAPartOfTheGraphEqualWindowByWindowLookups) {
  // The gap closers' form: an index of some edges only (closed under conjugation), with or
  // without the window filter, where most windows of most reads are absent and runs of lookups
  // are answered in lots; a read may thread onto an edge the index does not hold. Every path
  // must equal the one of windows looked up one by one by their text.
  Fourche f(7, true, 'G');
  const auto& c = f.g.core();
  struct Cas {
    std::vector<EdgeId> aretes;
    bool filtre;
  };
  const Cas cas[] = {
      {f.avec_conjuguees({f.e1, f.e3}), true},
      {f.avec_conjuguees({f.e1, f.e3}), false},
      {f.avec_conjuguees({f.e2}), true},
      {f.avec_conjuguees({f.e1, f.e2, f.e3}), true},
  };
  const std::string genome = f.t1 + f.t2.substr(K), autre = f.t1 + f.t3.substr(K);
  for (std::size_t n = 0; n < std::size(cas); ++n) {
    const auto index = pi::EdgeIndex::construire(c, K, cas[n].aretes, false, cas[n].filtre);
    ASSERT_TRUE(index.est_canonique()) << n;
    const auto m = pi::BasicSequenceMapper::with_optimization(c, index, nullptr, true);
    std::mt19937_64 alea(60 + n);
    std::size_t placees = 0, vides = 0;
    for (int i = 0; i < 400; ++i) {
      std::string r;
      while (r.size() < 30 + alea() % 150) {
        const int origine = static_cast<int>(alea() % 3);
        if (origine == 2) {
          r += aleatoire(alea, 5 + alea() % 40);  // windows found nowhere
          continue;
        }
        const std::string& s = origine ? genome : autre;
        const std::size_t d = alea() % (s.size() - 20);
        r += s.substr(d, 10 + alea() % (s.size() - d - 10));
      }
      for (int e = static_cast<int>(alea() % 4); e > 0; --e) r[alea() % r.size()] = "ACGTN"[alea() % 5];
      if (i % 2) r = rc(r);
      const pi::MappingPath attendu = par_fenetres(m, r, K);
      placees += !attendu.empty();
      vides += attendu.empty();
      pi::MappingPath chemin;
      m.map_sequence_dans(r, chemin);
      EXPECT_EQ(chemin, attendu) << n << ' ' << r;
    }
    EXPECT_GT(placees, 100u) << n;
    if (n < 3) {
      EXPECT_GT(vides, 10u) << n;  // reads that miss the part indexed
    }
  }
}
