// The gap closer stage on read pairs simulated across a gap of the graph.
#include "orvan/graphasm/bin/gap_closer_stage.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "orvan/graphasm/gap_closer/appariement.hpp"
#include "orvan/graphasm/gap_closer/candidats.hpp"
#include "orvan/graphasm/gap_closer/fermeture.hpp"

namespace bin = orvan::graphasm::bin;
namespace gc = orvan::graphasm::gap_closer;
namespace cg = orvan::graphasm::core_graph;
namespace ct = orvan::graphasm::core_types;

namespace {
constexpr std::uint64_t KGC = 21;

std::string genome_gap(std::uint64_t graine, std::size_t n) {
  std::mt19937_64 a(graine);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "ACGT"[a() % 4];
  return s;
}

// Edges G[0, 300) and G[285, 600): a tip and a start sharing 15 letters, not linked in the graph.
struct BancEtape {
  gc::Graphe g{cg::TM{KGC}};
  std::string genome = genome_gap(21, 600);
  BancEtape() {
    arete(genome.substr(0, 300));
    arete(genome.substr(285));
  }
  void arete(const std::string& s) {
    g.add_edge(g.add_vertex(0), g.add_vertex(0), cg::TE{ct::Sequence::depuis_texte(s), 0, 0});
  }
  // Pairs of 100-letter mates 250 apart: first mates on the tip, second mates (stored reverse
  // complemented, as sequenced) on the start.
  ct::Source lectures(std::size_t& n) const {
    std::vector<std::string> premiers, seconds;
    for (std::size_t p = 135; p <= 200; p += 5) {
      premiers.push_back(genome.substr(p, 100));
      seconds.push_back(ct::complement_inverse(genome.substr(p + 150, 100)));
    }
    n = premiers.size();
    premiers.insert(premiers.end(), seconds.begin(), seconds.end());
    return ct::Source(premiers);
  }
};
}  // namespace

TEST(GapCloserStage, ReadPairsCloseTheGapAndTheGraphIsCompressed) {
  BancEtape b;
  std::size_t n = 0;
  const auto reads = b.lectures(n);
  testing::internal::CaptureStderr();
  const auto r = bin::executer_gap_closer(b.g, KGC, reads, n, true, false, "tardif");
  const std::string messages = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.has_value()) << messages;
  EXPECT_EQ(*r, (gc::Resume{2, 2, 1, 1}));
  EXPECT_NE(messages.find("  [gap closer tardif] Total edges in tip neighborhood: 4 out of 4, length: 1146\n"),
            std::string::npos)
      << messages;
  EXPECT_NE(messages.find("  [gap closer tardif] Total 2 tips collected, total 2 connection candidates\n"),
            std::string::npos);
  EXPECT_NE(messages.find("  [gap closer tardif] Closing short gaps complete: filled 1 gaps after checking 1 "
                          "candidates (in "),
            std::string::npos);
  EXPECT_NE(messages.find("  [gap closer tardif] compression : 1 sommet(s), 2 aretes\n"), std::string::npos)
      << messages;
  // One edge pair spelling the genome.
  const auto aretes = b.g.core().edges();
  ASSERT_EQ(aretes.size(), 2U);
  const std::string s = b.g.core().edge_data(aretes[0]).sequence.to_string_seq();
  EXPECT_TRUE(s == b.genome || s == ct::complement_inverse(b.genome));
}

// The pairs' index made on the pool (in portions, whatever thread takes which) holds the sums of
// the index made pair after pair in read order: pairs of the gap (counted many times over, in
// every portion), pairs whose first mate reaches no tip, and pairs read on one thread or three.
TEST(GapCloserStage, PairIndexOnThePoolSumsAsPairAfterPair) {
  BancEtape b;
  std::vector<std::string> premiers, seconds;
  for (int copie = 0; copie < 20; ++copie)  // enough portions for every thread to take some
    for (std::size_t p = 135; p <= 200; ++p) {
      premiers.push_back(b.genome.substr(p, 100));
      seconds.push_back(ct::complement_inverse(b.genome.substr(p + 150, 100)));
    }
  for (std::size_t p = 300; p <= 480; p += 20) {  // both mates on the second edge
    premiers.push_back(b.genome.substr(p, 100));
    seconds.push_back(ct::complement_inverse(b.genome.substr(p + 20, 100)));
  }
  const std::size_t n = premiers.size();
  premiers.insert(premiers.end(), seconds.begin(), seconds.end());
  const gc::FluxDePaires flux{ct::Source(premiers), n, true};
  gc::CarteTips tips = gc::prepare_tip_map(b.g.core());
  const auto aretes = gc::index_du_voisinage(b.g.core(), KGC, tips, true);
  const auto mapper =
      orvan::graphasm::paired_info::BasicSequenceMapper::with_optimization(b.g.core(), aretes, nullptr, true);
  gc::IndexPaireTips attendu;
  auto lecteur = flux.portion(0, n);
  // The thread's paths and mapping scratch given back before every third pair: made again, the same sums.
  for (std::size_t i = 0; lecteur.suivante(); ++i) {
    if (i % 3 == 0) {
      gc::rendre_chemins_du_fil();
      orvan::graphasm::paired_info::BasicSequenceMapper::rendre_tampons_du_fil();
    }
    gc::traiter_paire(b.g.core(), tips, mapper, lecteur.premiere(), lecteur.seconde(), attendu);
  }
  ASSERT_FALSE(attendu.empty());
  for (const int fils : {1, 3}) {
    SCOPED_TRACE(fils);
    gc::IndexPaireTips index;
    tbb::task_arena(fils).execute([&] { index = gc::remplir_index_paire_parallele(b.g.core(), tips, mapper, flux); });
    ASSERT_EQ(index.size(), attendu.size());
    attendu.pour_chaque_tip([&](gc::EdgeId a) {
      ASSERT_NE(index.partenaires(a), nullptr);
      EXPECT_EQ(*index.partenaires(a), *attendu.partenaires(a));
    });
    EXPECT_EQ(gc::collect_candidates(b.g.core(), index), gc::collect_candidates(b.g.core(), attendu));
  }
}

TEST(GapCloserStage, SkippedWithoutUsablePairs) {
  struct Cas {
    const char* nom;
    bool bibliotheque;
    std::size_t paires;
    const char* message;
  };
  const Cas cas[] = {
      {"no library", false, 14, "  [gap closer precoce] No paired-end libraries exist, skipping gap closer\n"},
      {"no pair", true, 0, "  [gap closer precoce] saute : appariement des reads indisponible\n"},
      {"reads are not twice the pairs", true, 13,
       "  [gap closer precoce] saute : appariement des reads indisponible\n"},
  };
  for (const auto& c : cas) {
    BancEtape b;
    std::size_t n = 0;
    const auto reads = b.lectures(n);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bin::executer_gap_closer(b.g, KGC, reads, c.paires, c.bibliotheque, false, "precoce").has_value());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.nom;
    EXPECT_EQ(b.g.core().edge_count(), 4U) << c.nom;
  }
  // A graph without tips: a single loop.
  gc::Graphe g{cg::TM{KGC}};
  const auto v = g.add_vertex(0);
  std::string boucle = genome_gap(3, 80);
  boucle += boucle.substr(0, KGC);
  g.add_edge(v, v, cg::TE{ct::Sequence::depuis_texte(boucle), 0, 0});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(
      bin::executer_gap_closer(g, KGC, ct::Source(std::vector<std::string>{"ACGT", "ACGT"}), 1, true, true, "tardif")
          .has_value());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "  [gap closer tardif] aucun tip dans le graphe, saute\n");
}
