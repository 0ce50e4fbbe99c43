#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "orvan/base/nucleotide.hpp"
#include "orvan/graphasm/core_index/debruijn_extension_index.hpp"
#include "outils.hpp"

namespace ci = orvan::graphasm::core_index;
namespace ct = orvan::graphasm::core_types;
using ct::RtSeq;

namespace {
// Reference: for every k-mer text, the set of successors and predecessors, both strands.
struct Graphe {
  std::map<std::string, std::array<bool, 4>> suivants, precedents;
};
// Capital A C G T complemented, any other byte read as A (the fixtures hold bases only).
std::string revcomp(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'A'});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}
int code(char c) { return c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : 3; }
void ajouter(Graphe& g, const std::string& e) {
  const std::size_t k = e.size() - 1;
  for (const std::string& x : {e, revcomp(e)}) {
    g.suivants[x.substr(0, k)][code(x[k])] = true;
    g.precedents[x.substr(1)][code(x[0])] = true;
  }
}

std::filesystem::path chemin_temp(const char* nom) {
  return std::filesystem::temp_directory_path() / (std::string(nom) + std::to_string(::getpid()));
}

void verifier(const ci::DeBruijnExtensionIndex& index, const Graphe& g) {
  for (const auto& [x, s] : g.suivants) {
    const RtSeq r = RtSeq::from_acgt(x);
    ASSERT_TRUE(index.contains(r)) << x;
    unsigned n = 0;
    for (unsigned c = 0; c < 4; ++c) {
      EXPECT_EQ(index.check_outgoing(r, c), s[c]) << x << " " << c;
      n += s[c];
    }
    EXPECT_EQ(index.outgoing_edge_count(r), n);
  }
  for (const auto& [x, p] : g.precedents) {
    const RtSeq r = RtSeq::from_acgt(x);
    for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(index.check_incoming(r, c), p[c]) << x;
  }
}
}  // namespace

TEST(ExtensionIndex, RamAndDiskFormsMatchBruteForceOverRanges) {
  std::mt19937_64 gen(12);
  for (std::size_t k : {15u, 32u, 40u, 77u, 100u}) {
    Graphe g;
    std::vector<std::string> aretes;
    for (int i = 0; i < 1500; ++i) aretes.push_back(essais::aleatoire(gen, k + 1));
    for (const auto& e : aretes) ajouter(g, e);
    for (bool disque : {false, true}) {
      const auto chemin = chemin_temp("graphasm_ext_test_");
      auto index = disque ? ci::DeBruijnExtensionIndex::sur_disque(k, chemin) : ci::DeBruijnExtensionIndex(k);
      for (auto [lo, hi] : {std::pair{0, 1000}, std::pair{1000, 30000}, std::pair{30000, 65536}}) {
        index.preparer_plage(lo, hi);
        for (const auto& e : aretes) {
          const RtSeq r = RtSeq::from_acgt(e);
          index.add_outgoing(r.prefix(k), r.get(k));
          index.add_incoming(r.without_first(), r.get(0));
        }
        index.absorber_plage();
      }
      index.figer();
      std::set<std::string> canoniques;
      for (const auto* m : {&g.suivants, &g.precedents}) {
        for (const auto& [x, s] : *m) canoniques.insert(std::min(x, revcomp(x)));
      }
      EXPECT_EQ(index.nb_cles(), canoniques.size()) << "k=" << k;
      verifier(index, g);
      // Keys outside the set answer absent, also on disk where the key is read back.
      for (int i = 0; i < 2000; ++i) {
        const std::string x = essais::aleatoire(gen, k);
        if (!g.suivants.count(x) && !g.precedents.count(x)) {
          ASSERT_FALSE(index.contains(RtSeq::from_acgt(x)));
        }
      }
      std::size_t n = 0;
      index.keys([&](const RtSeq& r) {
        ++n;
        EXPECT_TRUE(r.is_minimal());
      });
      EXPECT_EQ(n, index.nb_cles());
      EXPECT_EQ(index.cles_intervalle(3, 9).size(), 6u);
      if (disque) {
        EXPECT_TRUE(std::filesystem::exists(chemin));
        index.liberer();
        EXPECT_FALSE(std::filesystem::exists(chemin));
      } else {
        index.liberer();
      }
      EXPECT_EQ(index.nb_cles(), 0u);
      EXPECT_FALSE(index.contains(RtSeq::from_acgt(aretes[0].substr(0, k))));
    }
  }
}

TEST(ExtensionIndex, ConjugateSharesOneMask) {
  ci::DeBruijnExtensionIndex index(4);
  const RtSeq kmer = RtSeq::from_acgt("TTGC");  // not minimal: stored as GCAA
  index.add_outgoing(kmer, 2);
  const RtSeq pal = RtSeq::from_acgt("ACGT");
  index.add_outgoing(pal, 1);
  index.figer();
  EXPECT_TRUE(index.check_outgoing(kmer, 2));
  EXPECT_TRUE(index.check_incoming(kmer.complement_view(), 1));  // 3 - 2
  EXPECT_EQ(index.get_mask_and_conjugated(kmer)->second, true);
  EXPECT_EQ(index.get_mask_and_conjugated(pal)->second, false);
  EXPECT_EQ(index.get_mask_and_conjugated(pal)->first.m, 0x02);
  EXPECT_FALSE(index.contains(RtSeq::from_acgt("TTG")));  // wrong length
  ci::Connexions vue(index);
  EXPECT_EQ(vue.get_unique_outgoing_nucl(kmer), 2u);
  EXPECT_EQ(vue.get_unique_outgoing(kmer)->texte(), "TGCG");
  index.remove_sequence_connue("TTGC");
  EXPECT_EQ(index.outgoing_edge_count(kmer), 0u);
}

TEST(ExtensionIndex, RangeMisuseAndExistingFile) {
  EXPECT_DEATH(
      {
        ci::DeBruijnExtensionIndex index(5);
        index.preparer_plage(0, 100);
        index.absorber_plage();
        index.figer();
      },
      "plages de partitions incompletes : 100 sur 65536");
  EXPECT_DEATH(
      {
        ci::DeBruijnExtensionIndex index(5);
        index.preparer_plage(0, 100);
        index.absorber_plage();
        index.preparer_plage(50, 200);
      },
      "plages non contigues");
  const auto chemin = chemin_temp("graphasm_ext_existe_");
  std::ofstream(chemin) << "x";
  EXPECT_THROW(ci::DeBruijnExtensionIndex::sur_disque(5, chemin), std::exception);
  std::filesystem::remove(chemin);
}

// Blocks of (k+1)-mers added through the partition-grouped batch give, for every width of key
// (k around the word limits, palindromic k-mers at even k, repeated edges, blocks of one edge and
// blocks split unevenly, with and without presized tables), the masks of the brute-force graph
// and exactly the index of one-by-one additions.
TEST(ExtensionIndex, BatchedEdgesMatchSingleAdditions) {
  std::mt19937_64 gen(13);
  for (std::size_t k : {4u, 21u, 31u, 32u, 33u, 55u, 63u, 64u, 77u, 96u, 100u}) {
    Graphe g;
    std::vector<std::string> aretes;
    for (int i = 0; i < 9000; ++i) aretes.push_back(essais::aleatoire(gen, k + 1));
    for (int i = 0; i < 500; ++i) aretes.push_back(aretes[gen() % aretes.size()]);
    if (k % 2 == 0) {
      // An edge whose first k bases read the same on both strands.
      std::string moitie = essais::aleatoire(gen, k / 2);
      aretes.push_back(moitie + revcomp(moitie) + "C");
    }
    for (const auto& e : aretes) ajouter(g, e);
    // The brute-force reference gives a palindromic k-mer both strands' bits, which its one stored
    // mask does not hold: such k-mers are checked against the one-by-one additions alone.
    for (auto* m : {&g.suivants, &g.precedents})
      std::erase_if(*m, [](const auto& x) { return x.first == revcomp(x.first); });
    const std::size_t mots = ct::rtseq::mots_utiles(k + 1);
    std::vector<std::uint64_t> cles;
    for (const auto& e : aretes) {
      const ct::CleKmer c = RtSeq::from_acgt(e).cle();
      cles.insert(cles.end(), c.mots.begin(), c.mots.begin() + mots);
    }
    ci::DeBruijnExtensionIndex un(k), lots(k);
    for (auto [lo, hi] : {std::pair{0, 1000}, std::pair{1000, 30000}, std::pair{30000, 65536}}) {
      un.preparer_plage(lo, hi);
      lots.preparer_plage(lo, hi);
      if (lo == 1000) lots.reserver_plage(40);
      for (const auto& e : aretes) un.add_edge_concurrent(RtSeq::from_acgt(e));
      const std::size_t n = aretes.size();
      for (auto [a, b] : {std::pair<std::size_t, std::size_t>{0, 1}, {1, 5000}, {5000, 5000}, {5000, n}})
        lots.ajouter_aretes(std::span<const std::uint64_t>(cles).subspan(a * mots, (b - a) * mots));
      un.absorber_plage();
      lots.absorber_plage();
    }
    un.figer();
    lots.figer();
    verifier(lots, g);
    ASSERT_EQ(lots.nb_cles(), un.nb_cles()) << "k=" << k;
    const auto a = un.cles_intervalle(0, un.nb_cles()), b = lots.cles_intervalle(0, lots.nb_cles());
    EXPECT_TRUE(a == b) << "k=" << k;
    const auto ma = un.masques_figes(), mb = lots.masques_figes();
    EXPECT_TRUE(std::equal(ma.begin(), ma.end(), mb.begin(), [](auto x, auto y) { return x.m == y.m; })) << "k=" << k;
  }
}
