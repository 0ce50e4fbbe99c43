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
          index.add_incoming(r.without_first(r.len() - 1), r.get(0));
        }
        // While a range is built only its partitions have tables: the keys of the ranges not
        // begun answer absent, those of the range present.
        for (const auto& e : aretes) {
          const RtSeq x = RtSeq::from_acgt(e).prefix(k);
          const std::size_t p = ct::rtseq::partition_de((x.is_minimal() ? x : x.complement_view()).cle());
          const bool commencee = p < static_cast<std::size_t>(hi);
          if (p >= static_cast<std::size_t>(lo)) {
            ASSERT_EQ(index.contains(x), commencee) << "k=" << k << " p=" << p;
          }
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

// Chosen keys read back by position, in both forms: sparse choices, runs of neighbours, and gaps
// wider than the disk form's reads (4096 keys), against the whole list read in order.
TEST(ExtensionIndex, KeysAtPositionsMatchTheRangeInBothForms) {
  std::mt19937_64 gen(14);
  for (std::size_t k : {21u, 40u, 77u}) {
    std::vector<std::string> aretes;
    for (int i = 0; i < 8000; ++i) aretes.push_back(essais::aleatoire(gen, k + 1));
    for (bool disque : {false, true}) {
      SCOPED_TRACE(testing::Message() << "k=" << k << " disque=" << disque);
      const auto chemin = chemin_temp("graphasm_ext_positions_");
      auto index = disque ? ci::DeBruijnExtensionIndex::sur_disque(k, chemin) : ci::DeBruijnExtensionIndex(k);
      index.preparer_plage(0, ct::NB_PARTITIONS);
      for (const auto& e : aretes) index.add_edge_concurrent(RtSeq::from_acgt(e));
      index.absorber_plage();
      index.figer();
      const std::size_t n = index.nb_cles();
      ASSERT_GT(n, 3u * 4096);
      const auto toutes = index.cles_intervalle(0, n);
      std::vector<std::uint32_t> positions;
      for (std::uint32_t p = 0; p < 100; ++p) positions.push_back(p);        // a run from the first key
      for (std::uint32_t p = 101; p < 4300; p += 7) positions.push_back(p);  // sparse, across a read's end
      positions.push_back(4300 + 4096);                                      // alone after a wide gap
      for (auto p = static_cast<std::uint32_t>(n - 5); p < n; ++p) positions.push_back(p);  // to the last key
      const auto choisies = index.cles_aux_positions(positions);
      ASSERT_EQ(choisies.size(), positions.size());
      for (std::size_t i = 0; i < positions.size(); ++i) ASSERT_EQ(choisies[i], toutes[positions[i]]) << i;
      EXPECT_TRUE(index.cles_aux_positions({}).empty());
      index.liberer();
    }
  }
}

TEST(ExtensionIndex, KeysAtPositionsRefuseDisorderAndPositionsPastTheEnd) {
  for (bool disque : {false, true}) {
    const auto chemin = chemin_temp("graphasm_ext_positions_mal_");
    auto index = disque ? ci::DeBruijnExtensionIndex::sur_disque(5, chemin) : ci::DeBruijnExtensionIndex(5);
    index.preparer_plage(0, ct::NB_PARTITIONS);
    for (const char* e : {"ACGTAC", "CCGTAA", "GGATCC"}) index.add_edge_concurrent(RtSeq::from_acgt(e));
    index.absorber_plage();
    index.figer();
    const auto n = static_cast<std::uint32_t>(index.nb_cles());
    const std::vector<std::uint32_t> desordre{2, 1}, double_{1, 1}, au_dela{0, n};
    for (const auto* p : {&desordre, &double_, &au_dela})
      EXPECT_DEATH(index.cles_aux_positions(*p), "positions de cles hors de l'index ou non croissantes");
    index.liberer();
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
  // Announced ranges: counts a key's note cannot hold are declined; ranges other than the
  // announced ones, notes without announced ranges and notes of the wrong length are refused.
  {
    ci::DeBruijnExtensionIndex index(21);
    EXPECT_FALSE(index.annoncer_plages(std::vector<std::size_t>{0, 65536}));
    std::vector<std::size_t> dix_sept(18);
    for (std::size_t r = 0; r < dix_sept.size(); ++r) dix_sept[r] = r * 65536 / 17;
    EXPECT_FALSE(index.annoncer_plages(dix_sept));
    EXPECT_FALSE(index.annoncer_plages(std::vector<std::size_t>{0, 500, 500, 65536}));
    dix_sept.pop_back();
    dix_sept.back() = 65536;
    EXPECT_TRUE(index.annoncer_plages(dix_sept));
  }
  std::vector<std::uint64_t> cles(10, 0);
  std::vector<std::uint8_t> notes(10);
  EXPECT_DEATH(
      {
        ci::DeBruijnExtensionIndex index(21);
        index.ajouter_aretes(cles, notes);
      },
      "plages non annoncees");
  EXPECT_DEATH(
      {
        ci::DeBruijnExtensionIndex index(21);
        index.annoncer_plages(std::vector<std::size_t>{0, 500, 65536});
        index.preparer_plage(0, 400);
      },
      "plage hors de celles annoncees");
  EXPECT_DEATH(
      {
        ci::DeBruijnExtensionIndex index(21);
        index.annoncer_plages(std::vector<std::size_t>{0, 500, 65536});
        index.preparer_plage(0, 500);
        index.ajouter_aretes(cles, std::span<std::uint8_t>(notes).first(9));
      },
      "un octet par cle attendu");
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
