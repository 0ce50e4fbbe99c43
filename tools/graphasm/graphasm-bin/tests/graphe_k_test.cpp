#include <gtest/gtest.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "orvan/base/scoped_env.hpp"
#include "orvan/graphasm/bin/chemins_maximaux.hpp"
#include "orvan/graphasm/bin/fenetres_arete.hpp"
#include "orvan/graphasm/bin/index_extension.hpp"
#include "orvan/graphasm/bin/run_k.hpp"
#include "orvan/graphasm/construction/unbranching_path_extractor.hpp"
#include "orvan/graphasm/core_types/lectures.hpp"

namespace gb = orvan::graphasm::bin;
namespace ct = orvan::graphasm::core_types;
namespace ci = orvan::graphasm::core_index;
using orvan::graphasm::core_graph::EdgeId;
using orvan::graphasm::core_graph::VertexId;

namespace {

std::string sequence_au_hasard(std::mt19937_64& g, std::size_t n) {
  std::string s(n, 'A');
  for (auto& c : s) c = "ACGT"[g() % 4];
  return s;
}

// The frozen extension index of every (K+1)-mer of the sequences, in RAM or on disk (its masks
// reached through a perfect hash).
ci::DeBruijnExtensionIndex index_de(const std::vector<std::string>& seqs, std::size_t K, bool disque = false) {
  static int fichiers = 0;
  ci::DeBruijnExtensionIndex idx =
      disque ? ci::DeBruijnExtensionIndex::sur_disque(
                   K, std::filesystem::temp_directory_path() /
                          ("graphe_k_test_" + std::to_string(::getpid()) + "_" + std::to_string(fichiers++)))
             : ci::DeBruijnExtensionIndex(K);
  idx.preparer_plage(0, ct::NB_PARTITIONS);
  for (const auto& s : seqs) {
    for (std::size_t i = 0; i + K + 1 <= s.size(); ++i) {
      const ct::RtSeq e = ct::RtSeq::from_acgt(std::string_view(s).substr(i, K + 1));
      idx.add_outgoing(e.prefix(K), e.get(K));
      idx.add_incoming(e.without_first(e.len() - 1), e.get(0));
    }
  }
  idx.absorber_plage();
  idx.figer();
  return idx;
}

std::vector<std::string> sequences_des_chemins(ci::DeBruijnExtensionIndex& idx, std::size_t K) {
  std::vector<std::string> r;
  for (const auto& s :
       orvan::graphasm::construction::UnbranchingPathExtractor(idx, K).extract_unbranching_paths_and_loops())
    r.push_back(s.to_string_seq());
  return r;
}

bool contient_un_brin(const std::vector<std::string>& chemins, const std::string& s) {
  for (const auto& c : chemins)
    if (c == s || c == gb::reverse_complement(s)) return true;
  return false;
}

}  // namespace

TEST(EarlyTipClipper, ClipsTipsBesideARealContinuationAndKeepsTheLongestOfTipsAlone) {
  for (bool disque : {false, true}) {
    SCOPED_TRACE(disque ? "disk index" : "RAM index");
    constexpr std::size_t K = 11;
    std::mt19937_64 g(5);
    const std::string tronc = sequence_au_hasard(g, 120);
    // A tip of 3 K-mers leaving the trunk at the junction K-mer that ends at position 60.
    const std::string jonction = tronc.substr(60 - K, K);
    std::string tip = jonction + sequence_au_hasard(g, 3);
    while (tip[K] == tronc[60]) tip = jonction + sequence_au_hasard(g, 3);
    auto idx = index_de({tronc, tip}, K, disque);
    const ct::RtSeq j = ct::RtSeq::from_acgt(jonction);
    ASSERT_EQ(idx.outgoing_edge_count(j), 2u);
    const auto bilan = gb::early_tip_clipper(idx, K, 100);
    EXPECT_EQ(bilan.kmers_retires, 3u);
    EXPECT_EQ(bilan.jonctions, 1u);
    EXPECT_EQ(bilan.liens, 1u);
    EXPECT_EQ(idx.outgoing_edge_count(j), 1u);
    EXPECT_TRUE(contient_un_brin(sequences_des_chemins(idx, K), tronc));

    // Two tips of 3 and 7 K-mers and nothing else after the junction: the longer one stays.
    const std::string tete = sequence_au_hasard(g, 40);
    const std::string jj = tete.substr(tete.size() - K);
    std::string court = tete + "A" + sequence_au_hasard(g, 2), long_ = tete + "C" + sequence_au_hasard(g, 6);
    auto idx2 = index_de({court, long_}, K, disque);
    const auto b2 = gb::early_tip_clipper(idx2, K, 100);
    EXPECT_EQ(b2.kmers_retires, 3u);
    EXPECT_TRUE(contient_un_brin(sequences_des_chemins(idx2, K), long_));

    // A walk stops after bound + 1 K-mers: with bound 2 the 3-long tip is still seen and clipped,
    // with bound 1 it is not a tip and nothing moves.
    auto idx3 = index_de({tronc, tip}, K, disque);
    EXPECT_EQ(gb::early_tip_clipper(idx3, K, 2).kmers_retires, 3u);
    auto idx4 = index_de({tronc, tip}, K, disque);
    EXPECT_EQ(gb::early_tip_clipper(idx4, K, 1).kmers_retires, 0u);
  }
}

TEST(ConstructionGraphe, IdsFollowThePathOrderAndSharedEndsShareVertices) {
  constexpr std::size_t K = 5;
  // Empty list: nothing at all.
  const auto vide = gb::construire_graphe({}, K);
  EXPECT_EQ(vide.sommets + vide.aretes, 0u);

  const std::string a = "ACGTTGCAAC", b = "GCAACTTTGG";  // a ends with GCAAC, b starts with it
  std::vector<ct::Sequence> chemins = {ct::Sequence::depuis_texte(b), ct::Sequence::depuis_texte(a),
                                       ct::Sequence::depuis_texte(a)};
  const auto gc = gb::construire_graphe(std::move(chemins), K);
  const auto& c = gc.graphe->core();
  EXPECT_EQ(gc.aretes, 4u);  // the duplicate is dropped; two pairs remain
  EXPECT_EQ(gc.sommets, 2 * gc.paires_de_sommets);
  EXPECT_EQ(gc.paires_de_sommets, 3u);
  // Sorted by length then packed words, the ids of path i are 2i + 3 and 2i + 4.
  std::vector<std::string> par_id;
  for (EdgeId e : c.edges()) par_id.push_back(c.edge_data(e).sequence.to_string_seq());
  ASSERT_EQ(par_id.size(), 4u);
  EXPECT_EQ(c.edges().front().id, 3u);
  EXPECT_EQ(c.edges().back().id, 6u);
  EXPECT_EQ(par_id[1], gb::reverse_complement(par_id[0]));
  EdgeId ea{}, eb{};
  for (EdgeId e : c.edges()) {
    if (par_id[e.id - 3] == a) ea = e;
    if (par_id[e.id - 3] == b) eb = e;
  }
  ASSERT_NE(ea.id, 0u);
  ASSERT_NE(eb.id, 0u);
  EXPECT_EQ(c.edge_end(ea), c.edge_start(eb));
  EXPECT_EQ(c.length_edge(ea), a.size() - K);

  // A palindromic path is one self-conjugate edge; a path to its own reverse complement that is
  // not a palindrome is an ordinary pair between a vertex and its conjugate.
  const auto p = gb::construire_graphe({ct::Sequence::depuis_texte("AACCGGTT")}, K);
  EXPECT_EQ(p.aretes, 1u);
  EXPECT_EQ(p.graphe->core().conjugate_edge(EdgeId{3}), EdgeId{3});
}

// Paths of one length go in the order of their packed words (the first base in the lowest bits)
// unless GASM_EDGE_SORT is exactly "lexico", which orders them by their text.
TEST(ConstructionGraphe, EdgeSortSwitch) {
  struct Cas {
    const char* valeur;
    const char* premiere;  // the sequence of edge 3
  };
  for (const Cas& c :
       {Cas{nullptr, "CAGTA"}, Cas{"lexico", "ACGTA"}, Cas{"LEXICO", "CAGTA"}, Cas{"lexicographique", "CAGTA"}}) {
    const orvan::base::ScopedEnv ordre("GASM_EDGE_SORT", c.valeur);
    const auto gc =
        gb::construire_graphe({ct::Sequence::depuis_texte("ACGTA"), ct::Sequence::depuis_texte("CAGTA")}, 3);
    EXPECT_EQ(gc.graphe->core().edge_data(EdgeId{3}).sequence.to_string_seq(), c.premiere)
        << (c.valeur ? c.valeur : "unset");
  }
}

namespace {
// Every vertex stands for one end K-mer (its edges out start with it, its edges in end with it), no
// two vertices share one, every distinct end K-mer has its vertex pair, and the ids do not depend
// on the threads.
void expect_vertices_of_the_end_kmers(const std::vector<std::string>& textes, std::size_t K) {
  std::set<std::string> bouts;
  for (const auto& t : textes)
    for (const std::string& b : {t.substr(0, K), t.substr(t.size() - K)})
      bouts.insert(std::min(b, gb::reverse_complement(b)));
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> par_fils;
  for (int fils : {1, 4}) {
    tbb::task_arena arene(fils);
    arene.execute([&] {
      std::vector<ct::Sequence> chemins;
      for (const auto& t : textes) chemins.push_back(ct::Sequence::depuis_texte(t));
      const auto gc = gb::construire_graphe(std::move(chemins), K);
      const auto& c = gc.graphe->core();
      EXPECT_EQ(gc.paires_de_sommets, bouts.size());
      EXPECT_EQ(gc.sommets, 2 * bouts.size());
      std::map<std::uint64_t, std::string> kmer_de;
      std::map<std::string, std::uint64_t> sommet_de;
      const auto noter = [&](VertexId v, const std::string& kmer) {
        const auto [it, neuf] = kmer_de.emplace(v.id, kmer);
        EXPECT_EQ(it->second, kmer) << "vertex " << v.id;
        if (neuf) {
          const auto [jt, nouveau] = sommet_de.emplace(kmer, v.id);
          EXPECT_TRUE(nouveau) << kmer << " on vertices " << jt->second << " and " << v.id;
        }
      };
      std::vector<std::pair<std::uint64_t, std::uint64_t>> ids;
      for (EdgeId e : c.edges()) {
        const std::string t = c.edge_data(e).sequence.to_string_seq();
        noter(c.edge_start(e), t.substr(0, K));
        noter(c.conjugate_vertex(c.edge_end(e)), gb::reverse_complement(t.substr(t.size() - K)));
        ids.emplace_back(c.edge_start(e).id, c.edge_end(e).id);
      }
      par_fils.push_back(std::move(ids));
    });
  }
  ASSERT_EQ(par_fils.size(), 2u);
  EXPECT_EQ(par_fils[0], par_fils[1]);
}
}  // namespace

// Enough paths that their ends fill several blocks of the vertex numbering.
TEST(ConstructionGraphe, ManyPathsShareExactlyTheirEndKmers) {
  constexpr std::size_t K = 7;
  std::mt19937_64 g(5);
  std::vector<std::string> textes;
  for (std::size_t i = 0; i < 50000; ++i) textes.push_back(sequence_au_hasard(g, K + 1 + g() % 12));
  for (std::size_t i = 0; i < 300; ++i) textes.push_back(textes[g() % textes.size()]);  // duplicates
  expect_vertices_of_the_end_kmers(textes, K);
}

// The same where an end's key fills two, three and four words: the ends are the 256 K-mers that
// differ only in their last four letters, read either way, so that many paths share each vertex
// and distinct vertices' keys agree on all their words but one.
TEST(ConstructionGraphe, LongKmersShareExactlyTheirEndKmers) {
  for (const std::size_t K : {33, 70, 100}) {
    SCOPED_TRACE(K);
    std::mt19937_64 g(K);
    const std::string tronc = sequence_au_hasard(g, K - 4);
    std::vector<std::string> ends;
    for (unsigned x = 0; x < 256; ++x) {
      std::string e = tronc;
      for (unsigned j = 0; j < 4; ++j) e.push_back("ACGT"[(x >> (2 * j)) & 3u]);
      ends.push_back(e);
    }
    const auto une = [&] {
      const std::string& e = ends[g() % ends.size()];
      return g() % 2 == 0 ? e : gb::reverse_complement(e);
    };
    std::vector<std::string> textes;
    for (std::size_t i = 0; i < 20000; ++i) textes.push_back(une() + sequence_au_hasard(g, g() % 12) + une());
    for (std::size_t i = 0; i < 300; ++i) textes.push_back(textes[g() % textes.size()]);  // duplicates
    expect_vertices_of_the_end_kmers(textes, K);
  }
}

// Paths that agree on their first bases (or all but one) are told apart wherever they differ,
// and only true duplicates are dropped, whatever their length.
TEST(ConstructionGraphe, OnlyEqualPathsAreDuplicates) {
  constexpr std::size_t K = 21;
  std::mt19937_64 g(23);
  std::set<std::string> distincts;
  std::vector<std::string> textes;
  for (const std::size_t n : {40u, 95u, 96u, 97u, 128u, 129u, 300u}) {
    const std::string t = sequence_au_hasard(g, n);
    for (const std::size_t p : {std::size_t{0}, std::size_t{64}, std::size_t{95}, std::size_t{96}, n - 1}) {
      if (p >= n) continue;
      std::string u = t;
      u[p] = u[p] == 'A' ? 'C' : 'A';
      textes.push_back(u);
      distincts.insert(u);
    }
    textes.push_back(t);
    textes.push_back(t);
    distincts.insert(t);
  }
  std::vector<ct::Sequence> chemins;
  for (const auto& t : textes) chemins.push_back(ct::Sequence::depuis_texte(t));
  const auto gc = gb::construire_graphe(std::move(chemins), K);
  const auto& c = gc.graphe->core();
  std::multiset<std::string> aretes;
  for (EdgeId e : c.edges()) aretes.insert(c.edge_data(e).sequence.to_string_seq());
  std::multiset<std::string> attendues;
  for (const auto& t : distincts) {
    attendues.insert(t);
    attendues.insert(gb::reverse_complement(t));
  }
  EXPECT_EQ(aretes, attendues);
}

// The graph is built at once by the pool; replaying its edges one by one in identifier order, the
// plain way, must give the same records and the same outgoing lists. The ends come from a few
// K-mers, so vertices have long lists that cross the pool's blocks, and the list holds
// palindromes, paths to their own reverse complement, paths too short to be edges and duplicates.
TEST(ConstructionGraphe, BuiltAtOnceAsEdgeByEdge) {
  constexpr std::size_t K = 6;
  std::mt19937_64 g(11);
  std::vector<std::string> bouts;
  for (int i = 0; i < 12; ++i) bouts.push_back(sequence_au_hasard(g, K));
  std::vector<std::string> textes;
  for (std::size_t i = 0; i < 6000; ++i) {
    const std::string& a = bouts[g() % bouts.size()];
    const std::string milieu = sequence_au_hasard(g, g() % 9);
    switch (g() % 8) {
      case 0:  // a palindrome
        textes.push_back(a + milieu + gb::reverse_complement(a + milieu));
        break;
      case 1:  // to its own reverse complement, not a palindrome
        textes.push_back(a + milieu + "A" + gb::reverse_complement(a));
        break;
      case 2:
        textes.push_back(a.substr(0, K - g() % 2));
        break;
      default:
        textes.push_back(a + milieu + bouts[g() % bouts.size()]);
    }
  }
  for (std::size_t i = 0; i < 200; ++i) textes.push_back(textes[g() % textes.size()]);
  tbb::task_arena arene(4);
  arene.execute([&] {
    std::vector<ct::Sequence> chemins;
    for (const auto& t : textes) chemins.push_back(ct::Sequence::depuis_texte(t));
    const auto gc = gb::construire_graphe(std::move(chemins), K);
    const auto& c = gc.graphe->core();
    orvan::graphasm::core_graph::GraphCore<orvan::graphasm::core_graph::TM> un_a_un(orvan::graphasm::core_graph::TM{K});
    for (VertexId v : c.vertices())
      if (c.conjugate_vertex(v) > v) un_a_un.hidden_add_vertex_with_id(v, c.conjugate_vertex(v), 0);
    std::size_t auto_conjuguees = 0, listes_longues = 0;
    for (EdgeId e : c.edges()) {
      const EdgeId ce = c.conjugate_edge(e);
      if (ce < e) continue;
      auto_conjuguees += ce == e;
      const auto& d = c.edge_data(e);
      un_a_un.hidden_add_edge_pair_with_id(c.edge_start(e), c.edge_end(e),
                                           orvan::graphasm::core_graph::TE{d.sequence, 0, 0}, e,
                                           ce == e ? EdgeId{e.id + 1} : ce);
    }
    EXPECT_GT(auto_conjuguees, 0u);
    ASSERT_EQ(un_a_un.edge_count(), c.edge_count());
    ASSERT_EQ(un_a_un.vertices(), c.vertices());
    ASSERT_EQ(un_a_un.edges(), c.edges());
    for (EdgeId e : c.edges()) {
      EXPECT_EQ(un_a_un.edge_end(e), c.edge_end(e)) << e.id;
      EXPECT_EQ(un_a_un.conjugate_edge(e), c.conjugate_edge(e)) << e.id;
      EXPECT_EQ(un_a_un.edge_data(e).sequence.to_string_seq(), c.edge_data(e).sequence.to_string_seq()) << e.id;
      EXPECT_EQ(un_a_un.length_edge(e), c.length_edge(e)) << e.id;
    }
    for (VertexId v : c.vertices()) {
      EXPECT_EQ(un_a_un.outgoing_edges(v), c.outgoing_edges(v)) << v.id;
      EXPECT_EQ(un_a_un.conjugate_vertex(v), c.conjugate_vertex(v)) << v.id;
      listes_longues += c.outgoing_edge_count(v) > 100;
    }
    EXPECT_GT(listes_longues, 0u);
  });
}

// The reads' extension index at K (its deposit in `dossier`) and the graph of its paths.
struct GrapheDesLectures {
  gb::IndexConstruit construit;
  gb::GrapheConstruit gc;
  GrapheDesLectures(const ct::Source& source, std::size_t K, std::size_t lectures, const std::filesystem::path& dossier)
      : construit(gb::build_extension_index(source, K, 1, lectures, dossier / "k1mers.depot", true, std::nullopt)),
        gc(gb::construire_graphe(orvan::graphasm::construction::UnbranchingPathExtractor(construit.index, K)
                                     .extract_unbranching_paths_and_loops(),
                                 K)) {}
};

// Every vertex's conjugate and out-list, in the table's order.
template <class Core>
std::vector<std::pair<std::uint64_t, std::vector<EdgeId>>> sommets_de(const Core& c) {
  std::vector<std::pair<std::uint64_t, std::vector<EdgeId>>> r;
  for (const auto v : c.vertices()) r.emplace_back(c.conjugate_vertex(v).int_id(), c.outgoing_edges(v));
  return r;
}

// Each edge's raw coverage is the sum of its windows' counts in the reads (`occurrences`), its
// flank the sum of those of the windows starting before 55.
template <class Core, class Occurrences>
void expect_counts_of_the_reads(const Core& c, std::size_t k, const Occurrences& occurrences) {
  for (EdgeId e : c.edges()) {
    const std::string t = c.edge_data(e).sequence.to_string_seq();
    std::uint32_t brute = 0, flanc = 0;
    for (std::size_t j = 0; j + k + 1 <= t.size(); ++j) {
      const std::uint32_t n = occurrences(t.substr(j, k + 1));
      brute += n;
      if (j < 55) flanc += n;
    }
    EXPECT_EQ(c.edge_data(e).raw_coverage, brute) << e.int_id();
    EXPECT_EQ(c.edge_data(e).flanking_coverage, flanc) << e.int_id();
  }
}

TEST(RemplissageCouverture, TableCountsAndReadRecountAgree) {
  constexpr std::size_t K = 21;
  std::mt19937_64 g(9);
  const std::string genome = sequence_au_hasard(g, 600);
  std::vector<std::string> lectures;
  for (std::size_t p = 0; p + 100 <= genome.size(); p += 10) {
    std::string l = genome.substr(p, 100);
    lectures.push_back(p % 20 == 0 ? gb::reverse_complement(l) : l);
  }
  std::vector<std::vector<std::uint32_t>> par_mode;
  for (bool comptes_de_la_table : {true, false}) {
    const ct::Source source(lectures);
    const auto dossier = std::filesystem::temp_directory_path() / ("graphasm_remplissage_" + std::to_string(getpid()));
    std::filesystem::create_directories(dossier);
    auto construit = gb::build_extension_index(source, K, 1, lectures.size(), dossier / "k1mers.depot",
                                               comptes_de_la_table, std::nullopt);
    auto gc = gb::construire_graphe(orvan::graphasm::construction::UnbranchingPathExtractor(construit.index, K)
                                        .extract_unbranching_paths_and_loops(),
                                    K);
    gb::remplir_couverture(*gc.graphe, K, construit.table, comptes_de_la_table, source, 1);
    const auto& c = gc.graphe->core();
    ASSERT_EQ(c.edge_count(), 2u);
    std::vector<std::uint32_t> v;
    // Each edge's counts from the reads themselves: a window counts the reads' windows equal to it
    // or to its reverse complement; the flank sums the windows starting before 55.
    const auto occurrences = [&](const std::string& x) {
      const std::string r = gb::reverse_complement(x);
      std::uint32_t n = 0;
      for (const auto& l : lectures)
        for (std::size_t q = 0; q + x.size() <= l.size(); ++q)
          n += l.compare(q, x.size(), x) == 0 || l.compare(q, x.size(), r) == 0;
      return n;
    };
    for (EdgeId e : c.edges()) {
      v.push_back(c.edge_data(e).raw_coverage);
      v.push_back(c.edge_data(e).flanking_coverage);
    }
    expect_counts_of_the_reads(c, K, occurrences);
    par_mode.push_back(v);
    std::filesystem::remove_all(dossier);
  }
  EXPECT_EQ(par_mode[0], par_mode[1]);
  // Every (K+1)-mer of the genome is covered by the reads over it: ten reads start in every
  // window of 100, so the total is the sum over the genome's (K+1)-mers of the reads holding it.
  std::uint32_t attendu = 0;
  for (std::size_t i = 0; i + K + 1 <= genome.size(); ++i) {
    for (std::size_t p = 0; p + 100 <= genome.size(); p += 10) attendu += p <= i && i + K + 1 <= p + 100;
  }
  EXPECT_EQ(par_mode[0][0], attendu);
  EXPECT_EQ(par_mode[0][2], attendu);
  EXPECT_LT(par_mode[0][1], attendu);
}

// Counted again from the reads, a window holding anything but A, C, G or T (an N, a lower-case
// base) counts nothing, and each occurrence of a palindromic (K+1)-mer counts twice.
TEST(RemplissageCouverture, ReadRecountSkipsOtherBytesAndCountsPalindromesTwice) {
  constexpr std::size_t K = 21;
  std::mt19937_64 g(31);
  const std::string moitie = sequence_au_hasard(g, (K + 1) / 2);
  std::string genome =
      sequence_au_hasard(g, 120) + moitie + gb::reverse_complement(moitie) + sequence_au_hasard(g, 120);
  // The N stands where the genome has an A, the base a 2-bit code would read it as.
  genome[60] = 'A';
  std::string avec_n = genome, minuscule = genome;
  avec_n[60] = 'N';
  minuscule[200] = 'g';
  minuscule[125] = static_cast<char>(std::tolower(static_cast<unsigned char>(minuscule[125])));
  const std::vector<std::string> lectures{avec_n, minuscule, gb::reverse_complement(genome), genome.substr(0, K)};
  const auto dossier = std::filesystem::temp_directory_path() / ("graphasm_recompte_" + std::to_string(getpid()));
  std::filesystem::create_directories(dossier);
  const std::vector<std::string> propres{genome};
  const ct::Source source_index(propres);
  auto construit =
      gb::build_extension_index(source_index, K, 1, propres.size(), dossier / "k1mers.depot", false, std::nullopt);
  auto gc = gb::construire_graphe(
      orvan::graphasm::construction::UnbranchingPathExtractor(construit.index, K).extract_unbranching_paths_and_loops(),
      K);
  const ct::Source source(lectures);
  gb::remplir_couverture(*gc.graphe, K, construit.table, false, source, 1);
  const auto occurrences = [&](const std::string& x) {
    const std::string r = gb::reverse_complement(x);
    std::uint32_t n = 0;
    for (const auto& l : lectures)
      for (std::size_t q = 0; q + x.size() <= l.size(); ++q)
        n += (l.compare(q, x.size(), x) == 0 ? 1u : 0u) + (l.compare(q, x.size(), r) == 0 ? 1u : 0u);
    return n;
  };
  expect_counts_of_the_reads(gc.graphe->core(), K, occurrences);
  std::uint64_t total = 0;
  for (EdgeId e : gc.graphe->core().edges()) total += gc.graphe->core().edge_data(e).raw_coverage;
  EXPECT_GT(total, 0u);
  std::filesystem::remove_all(dossier);
}

// Every window of a sequence, read forwards or as a reverse-complement view, against the text's
// own windows: the smaller face's key, its start, and whether it is its own reverse complement.
// Widths on both sides of the word boundaries; the even ones meet palindromes, planted here.
TEST(FenetresArete, EveryWindowIsTheSmallerFaceOfTheText) {
  std::mt19937_64 g(17);
  for (const std::size_t w : {1u, 2u, 22u, 31u, 32u, 33u, 34u, 56u, 63u, 64u, 65u, 78u, 96u, 97u, 127u, 128u}) {
    for (const std::size_t n : {w - 1, w, w + 1, w + 31, w + 33, 3 * w + 70}) {
      std::string t = sequence_au_hasard(g, n);
      if (w % 2 == 0 && n >= w + 31) {
        const std::string moitie = t.substr(3, w / 2);
        t.replace(3, w, moitie + gb::reverse_complement(moitie));
      }
      for (const bool inverse : {false, true}) {
        const ct::Sequence s = inverse ? ct::Sequence::depuis_texte(gb::reverse_complement(t)).complement_view()
                                       : ct::Sequence::depuis_texte(t);
        std::vector<std::tuple<ct::CleKmer, std::size_t, bool>> vues, attendues;
        gb::fenetres_de(s, w, [&](const ct::CleKmer& c, std::size_t p, bool pal) { vues.emplace_back(c, p, pal); });
        for (std::size_t p = 0; p + w <= t.size(); ++p) {
          const ct::RtSeq f = ct::RtSeq::from_acgt(std::string_view(t).substr(p, w));
          const ct::RtSeq r = f.complement_view();
          attendues.emplace_back((f.is_minimal() ? f : r).cle(), p, f == r);
        }
        EXPECT_EQ(vues, attendues) << "w=" << w << " n=" << n << " inverse=" << inverse;
        if (w % 2 == 0 && n >= w + 31) {
          EXPECT_TRUE(std::get<2>(vues.at(3))) << w;
        }
      }
    }
  }
}

// Reads with substitutions give thousands of short edges, whose windows the fill looks up many
// edges at a time: each edge's counts still match a count of the reads' own windows, at K of
// one to three words a window.
class RemplissageParK : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RemplissageParK, ManyShortEdgesCountAsTheReads) {
  const std::size_t K = GetParam();
  std::mt19937_64 g(5);
  const std::string genome = sequence_au_hasard(g, 20000);
  std::vector<std::string> lectures;
  for (std::size_t p = 0; p + 100 <= genome.size(); p += 10) {
    std::string l = genome.substr(p, 100);
    if (g() % 3 == 0) {
      const std::size_t q = g() % l.size();
      l[q] = "ACGT"[(std::string_view("ACGT").find(l[q]) + 1 + g() % 3) % 4];
    }
    lectures.push_back(p % 20 == 0 ? gb::reverse_complement(l) : l);
  }
  // A window counts the read positions holding it or its reverse complement.
  std::map<std::string, std::uint32_t> dans_les_lectures;
  for (const auto& l : lectures)
    for (std::size_t q = 0; q + K + 1 <= l.size(); ++q) ++dans_les_lectures[l.substr(q, K + 1)];
  const auto occurrences = [&](const std::string& x) {
    const auto compte = [&](const std::string& y) {
      const auto it = dans_les_lectures.find(y);
      return it == dans_les_lectures.end() ? 0u : it->second;
    };
    const std::string r = gb::reverse_complement(x);
    return compte(x) + (r != x ? compte(r) : 0u);
  };
  const ct::Source source(lectures);
  const auto dossier = std::filesystem::temp_directory_path() /
                       ("graphasm_remplissage_multiple_" + std::to_string(K) + "_" + std::to_string(getpid()));
  std::filesystem::create_directories(dossier);
  GrapheDesLectures gl(source, K, lectures.size(), dossier);
  // The vertex records wait in a file through the fill (whole pages of them): they come back as
  // they were.
  const auto& c = gl.gc.graphe->core();
  ASSERT_GT(c.table_sommets().rangement().longueur() * sizeof(*c.table_sommets().rangement().emplacement(0)),
            4u * 4096u);
  const auto avant = sommets_de(c);
  gb::remplir_couverture(*gl.gc.graphe, K, gl.construit.table, true, source, 1);
  EXPECT_EQ(sommets_de(c), avant);
  ASSERT_GT(c.edge_count(), 1000u);
  expect_counts_of_the_reads(c, K, occurrences);
  std::filesystem::remove_all(dossier);
}

INSTANTIATE_TEST_SUITE_P(RemplissageCouverture, RemplissageParK, ::testing::Values(21, 33, 55, 77));

// A vertex table of several 64 KiB pieces, each put aside in its own file by the pool through the
// fill: every vertex (conjugate and out-list) comes back as it was.
TEST(RemplissageCouverture, VertexRecordsPutAsideInPiecesComeBack) {
  const std::size_t K = 21;
  std::mt19937_64 g(11);
  const std::string genome = sequence_au_hasard(g, 120000);
  std::vector<std::string> lectures;
  for (std::size_t p = 0; p + 100 <= genome.size(); p += 10) {
    std::string l = genome.substr(p, 100);
    const std::size_t q = g() % l.size();
    l[q] = "ACGT"[(std::string_view("ACGT").find(l[q]) + 1 + g() % 3) % 4];
    lectures.push_back(l);
  }
  const ct::Source source(lectures);
  const auto dossier =
      std::filesystem::temp_directory_path() / ("graphasm_remplissage_pieces_" + std::to_string(getpid()));
  std::filesystem::create_directories(dossier);
  GrapheDesLectures gl(source, K, lectures.size(), dossier);
  const auto& c = gl.gc.graphe->core();
  ASSERT_GT(c.table_sommets().rangement().longueur() * sizeof(*c.table_sommets().rangement().emplacement(0)),
            std::size_t{4} << 16);
  const auto avant = sommets_de(c);
  for (const int fils : {1, 3, 8}) {
    tbb::task_arena arene(fils);
    arene.execute([&] { gb::remplir_couverture(*gl.gc.graphe, K, gl.construit.table, true, source, 1); });
    EXPECT_EQ(sommets_de(c), avant) << fils;
  }
  std::filesystem::remove_all(dossier);
}
