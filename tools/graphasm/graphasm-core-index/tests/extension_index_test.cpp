#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "extension_essais.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/graphasm/core_index/debruijn_extension_index.hpp"
#include "outils.hpp"

namespace ci = orvan::graphasm::core_index;
namespace ct = orvan::graphasm::core_types;
using ct::RtSeq;

using namespace extension_essais;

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
      {
        // One list handed from piece to piece, as the walks do, holds each piece's keys alone:
        // the pieces read one after another give every key once, in index order.
        std::vector<RtSeq> toutes, lues;
        index.keys([&](const RtSeq& r) { toutes.push_back(r); });
        ci::TamponsCles tampons;
        const std::size_t n = index.nb_cles(), pas = n / 3 + 1;
        for (std::size_t a = 0; a < n; a += pas) {
          std::vector<RtSeq> cles = tampons.prendre();
          index.cles_intervalle(a, std::min(n, a + pas), cles);
          ASSERT_EQ(cles.size(), std::min(n, a + pas) - a) << "k=" << k << " a=" << a;
          lues.insert(lues.end(), cles.begin(), cles.end());
          tampons.rendre(std::move(cles));
        }
        EXPECT_TRUE(lues == toutes) << "k=" << k;
      }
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

// The batched additions against the one-by-one ones and the brute-force graph (see aretes_en_lots)
// at even k around each word bound; every length runs in graphasm_core_index_sweep_tests.
TEST(ExtensionIndex, BatchedEdgesMatchSingleAdditionsAtEachWordBound) {
  std::mt19937_64 gen(13);
  // Every pair of word counts of the (k+1)-mer and the k-mer, and the sizes that fill their last
  // word: the edges are sorted into ranges from the first words alone.
  for (std::size_t k : {4u, 31u, 32u, 33u, 63u, 64u, 77u, 95u, 96u, 100u, 127u}) {
    SCOPED_TRACE(k);
    aretes_en_lots(gen, k);
  }
}
