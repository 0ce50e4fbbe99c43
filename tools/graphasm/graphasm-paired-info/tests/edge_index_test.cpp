#include "orvan/graphasm/paired_info/edge_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "edge_index_essais.hpp"
#include "orvan/graphasm/core_graph/observable_graph.hpp"

namespace cg = orvan::graphasm::core_graph;
namespace ct = orvan::graphasm::core_types;
namespace pi = orvan::graphasm::paired_info;
using cg::EdgeId;

namespace {

using edge_index_essais::Graphe;

// Every window's first occurrence (ascending edge, then position) and its number of occurrences.
struct Attendu {
  std::map<std::string, std::pair<std::pair<EdgeId, std::uint64_t>, std::uint64_t>> fenetres;
  std::uint64_t doublons = 0, invalidees = 0;
};
Attendu attendu(const Graphe& b, std::vector<EdgeId> liste) {
  std::sort(liste.begin(), liste.end());
  liste.erase(std::unique(liste.begin(), liste.end()), liste.end());
  Attendu a;
  for (const EdgeId e : liste) {
    if (!b.g.core().contains_edge(e)) continue;
    const std::string s = b.texte(e);
    for (std::size_t p = 0; p + b.k + 1 <= s.size(); ++p) {
      auto [it, neuf] = a.fenetres.try_emplace(s.substr(p, b.k + 1), std::pair{std::pair{e, std::uint64_t{p}}, 0});
      ++it->second.second;
      if (!neuf) ++a.doublons;
      (void)neuf;
    }
  }
  for (const auto& [w, v] : a.fenetres) a.invalidees += v.second > 1;
  return a;
}

}  // namespace

// Both forms of the index, the packed canonical one unless the two-strand map is forced.
struct Forme {
  explicit Forme(bool deux_brins) {
    if (deux_brins) {
      ::setenv("GASM_EDGE_INDEX", "deux_brins", 1);
    } else {
      ::setenv("GASM_EDGE_INDEX", "autre", 1);  // any other value leaves the choice alone
    }
  }
  ~Forme() { ::unsetenv("GASM_EDGE_INDEX"); }
};

TEST(EdgeIndex, AnswersTheFirstOccurrenceAndDropsRepeatsWhenInvalidating) {
  for (const std::size_t k : {3u, 63u, 64u, 127u})  // keys of one to four words
    for (const bool deux_brins : {false, true}) {
      const Forme forme(deux_brins);
      const Graphe b(k, 40 + k);
      const Attendu a = attendu(b, b.aretes);
      ASSERT_GT(a.doublons, 0u) << "the fixture must repeat windows";
      for (const bool invalider : {false, true}) {
        const auto idx = pi::EdgeIndex::construire(b.g.core(), k, b.aretes, invalider);
        EXPECT_EQ(idx.k(), k + 1);
        EXPECT_EQ(idx.est_canonique(), !deux_brins);
        std::size_t repondues = 0;
        for (const auto& [w, v] : a.fenetres) {
          const auto r = idx.get(w);
          if (invalider && v.second > 1) {
            EXPECT_FALSE(r.has_value()) << w;
            continue;
          }
          ASSERT_TRUE(r.has_value()) << "k=" << k << " " << w;
          EXPECT_EQ(*r, v.first) << w;
          const auto rt = ct::RtSeq::from_acgt(w);
          EXPECT_EQ(idx.get("", &rt), r);
          EXPECT_EQ(idx.get_cle(rt.cle()), r);
          EXPECT_EQ(idx.get_brins(rt.cle(), rt.complement_view().cle()), r) << w;
          ++repondues;
        }
        EXPECT_EQ(idx.len(), repondues) << "k=" << k;
        EXPECT_EQ(idx.doublons(), (std::pair<std::uint64_t, std::uint64_t>{a.doublons, invalider ? a.invalidees : 0}));
        // Windows absent from the edges, of the wrong length or with other bytes have no answer.
        EXPECT_FALSE(idx.get(std::string(k + 1, 'N')).has_value());
        EXPECT_FALSE(idx.get(std::string(k, 'A')).has_value());
      }
    }
}

TEST(EdgeIndex, ListOrderDuplicatesAndAbsentEdges) {
  const Graphe b(5, 7);
  const auto reference = pi::EdgeIndex::from_edges(b.g.core(), 5, b.aretes);
  std::vector<EdgeId> melangee(b.aretes.rbegin(), b.aretes.rend());
  melangee.insert(melangee.end(), b.aretes.begin(), b.aretes.end());
  melangee.push_back(EdgeId{999999});  // not in the graph
  const auto idx = pi::EdgeIndex::from_edges(b.g.core(), 5, melangee);
  EXPECT_EQ(idx.len(), reference.len());
  EXPECT_EQ(idx.doublons(), reference.doublons());
  for (const auto& [w, v] : attendu(b, b.aretes).fenetres) EXPECT_EQ(idx.get(w), reference.get(w));

  for (const std::vector<EdgeId>& vide : {std::vector<EdgeId>{}, std::vector<EdgeId>{EdgeId{999999}}}) {
    const auto e = pi::EdgeIndex::new_invalidant(b.g.core(), 5, vide);
    EXPECT_EQ(e.len(), 0u);
    EXPECT_EQ(e.doublons(), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    EXPECT_FALSE(e.get(b.texte(b.aretes[0]).substr(0, 6)).has_value());
  }

  // Only one strand listed: the two-strand form, and the other strand's windows are not answered.
  const std::vector<EdgeId> un{b.aretes[0]};
  const auto seul = pi::EdgeIndex::from_edges(b.g.core(), 5, un);
  EXPECT_FALSE(seul.est_canonique());
  EXPECT_EQ(seul.get(b.texte(b.aretes[0]).substr(2, 6)), (std::pair{b.aretes[0], std::uint64_t{2}}));
  EXPECT_EQ(seul.len(), attendu(b, un).fenetres.size());
}

// A list given up to the build (its room goes back during the build) answers as the same list
// lent: sorted and closed under conjugation (read in place), in another order with repeats (read
// from the build's sorted copy), and one strand only (the two-strand form).
TEST(EdgeIndex, AListGivenUpToTheBuildAnswersAsTheSameListLent) {
  for (const std::size_t k : {5u, 40u}) {
    const Graphe b(k, 60 + k);
    std::vector<EdgeId> triee = b.aretes;
    std::sort(triee.begin(), triee.end());
    std::vector<EdgeId> melangee(b.aretes.rbegin(), b.aretes.rend());
    melangee.insert(melangee.end(), b.aretes.begin(), b.aretes.end());
    const std::vector<EdgeId> un_brin{b.aretes[0], b.aretes[6]};
    for (const auto& liste : {triee, melangee, un_brin}) {
      const auto fenetres = attendu(b, liste).fenetres;
      for (const bool filtre : {false, true}) {
        const auto pretee = pi::EdgeIndex::construire(b.g.core(), k, liste, false, filtre);
        const auto donnee = pi::EdgeIndex::construire(b.g.core(), k, std::vector<EdgeId>(liste), false, filtre);
        EXPECT_EQ(donnee.est_canonique(), pretee.est_canonique());
        EXPECT_EQ(donnee.est_canonique(), liste.size() != un_brin.size()) << k;
        EXPECT_EQ(donnee.len(), pretee.len()) << k;
        EXPECT_EQ(donnee.doublons(), pretee.doublons());
        ASSERT_FALSE(fenetres.empty());
        for (const auto& [w, v] : fenetres) {
          ASSERT_TRUE(donnee.get(w).has_value()) << k << " " << w;
          ASSERT_EQ(donnee.get(w), pretee.get(w)) << k << " " << w;
        }
      }
    }
  }
}

TEST(EdgeIndex, CanonicalBuildGivesTheSameAnswersForAnyPartitionRangeSize) {
  for (const std::size_t k : {4u, 40u}) {
    const Graphe b(k, 11);
    std::vector<EdgeId> triee = b.aretes;
    std::sort(triee.begin(), triee.end());
    const auto fenetres = attendu(b, triee).fenetres;
    for (const bool invalider : {false, true}) {
      // One range for everything, and a budget below one entry: every non-empty partition alone.
      const auto un = pi::canonique::construire_par_plages(b.g.core(), k + 1, triee, invalider, 1u << 30);
      const auto plusieurs = pi::canonique::construire_par_plages(b.g.core(), k + 1, triee, invalider, 1);
      EXPECT_EQ(un.index.nb_kmers, plusieurs.index.nb_kmers);
      EXPECT_EQ(un.doublons, plusieurs.doublons);
      EXPECT_EQ(un.invalidees, plusieurs.invalidees);
      EXPECT_GT(un.index.nb_kmers, 0u);
      for (const auto& [w, v] : fenetres) {
        const auto cle = ct::RtSeq::from_acgt(w).cle();
        EXPECT_EQ(un.index.get(cle), plusieurs.index.get(cle)) << w;
      }
      // Budgets that give several ranges, read from lists of the windows (one group, several
      // groups, a range per group) or, with the high bytes kept, from a byte per window.
      for (const std::uint64_t budget : {64u, 256u, 1024u, 8192u}) {
        for (const bool octet_haut : {false, true}) {
          const auto r =
              pi::canonique::construire_par_plages(b.g.core(), k + 1, triee, invalider, budget, octet_haut);
          EXPECT_EQ(r.index.nb_kmers, un.index.nb_kmers) << budget << octet_haut;
          EXPECT_EQ(r.doublons, un.doublons);
          EXPECT_EQ(r.invalidees, un.invalidees);
          for (const auto& [w, v] : fenetres) {
            const auto cle = ct::RtSeq::from_acgt(w).cle();
            ASSERT_EQ(r.index.get(cle), un.index.get(cle)) << w << " " << budget << " " << octet_haut;
          }
        }
      }
    }
  }
  // No edge: an empty hash and no positions.
  const Graphe b(5, 3);
  const auto vide = pi::canonique::construire_par_plages(b.g.core(), 6, {}, false, 1);
  EXPECT_EQ(vide.index.hachage.len(), 0u);
  EXPECT_TRUE(vide.index.positions.empty());
  EXPECT_EQ(vide.index.nb_kmers, 0u);
}

// Ranges read from the lists are not held under 255 as those read from a byte per window: a few
// thousand windows in thousands of ranges (each non-empty partition alone, or a few together)
// give the answers of one range, behind the filter or not.
TEST(EdgeIndex, CanonicalBuildFromListsTakesThousandsOfRanges) {
  const std::size_t k = 40;
  cg::ObservableGraph<cg::TM> g(cg::TM{k});
  std::mt19937_64 alea(23);
  auto hasard = [&](std::size_t n) {
    std::string s(n, 'A');
    for (auto& c : s) c = "ACGT"[alea() % 4];
    return s;
  };
  const std::string repete = hasard(k + 9);
  std::vector<EdgeId> triee;
  std::vector<std::string> textes;
  for (int i = 0; i < 48; ++i) {
    const std::string t = hasard(60 + i) + (i % 5 == 0 ? repete : "") + hasard(40);
    const EdgeId e = g.add_edge(g.add_vertex(0), g.add_vertex(0), cg::TE{ct::Sequence::depuis_texte(t), 0, 0});
    triee.push_back(e);
    triee.push_back(g.core().conjugate_edge(e));
    textes.push_back(t);
  }
  std::sort(triee.begin(), triee.end());
  for (const bool invalider : {false, true})
    for (const bool filtre : {false, true}) {
      const auto un = pi::canonique::construire_par_plages(g.core(), k + 1, triee, invalider, 1u << 30, false, filtre);
      ASSERT_GT(un.index.nb_kmers, 4000u);
      for (const std::uint64_t budget : {std::uint64_t{1}, std::uint64_t{3072}}) {
        const auto r = pi::canonique::construire_par_plages(g.core(), k + 1, triee, invalider, budget, false, filtre);
        EXPECT_EQ(r.index.nb_kmers, un.index.nb_kmers) << budget;
        EXPECT_EQ(r.doublons, un.doublons);
        EXPECT_EQ(r.invalidees, un.invalidees);
        for (const std::string& t : textes)
          for (std::size_t p = 0; p + k + 1 <= t.size(); ++p) {
            const auto cle = ct::RtSeq::from_acgt(t.substr(p, k + 1)).cle();
            ASSERT_EQ(r.index.get(cle), un.index.get(cle)) << budget << " " << p;
          }
      }
    }
}

// The build fills the filter once every window has its slot: no window of the index may be
// turned away by it (one range or many, the fallback slots included), and the windows of no
// edge are answered as without it.
TEST(EdgeIndex, FilterFilledByTheBuildLetsEveryIndexedWindowThrough) {
  for (const std::size_t k : {4u, 40u, 70u}) {
    const Graphe b(k, 23);
    std::vector<EdgeId> triee = b.aretes;
    std::sort(triee.begin(), triee.end());
    const auto fenetres = attendu(b, triee).fenetres;
    std::mt19937_64 alea(k);
    std::vector<std::string> absentes;
    for (int i = 0; i < 300; ++i) {
      std::string w(k + 1, 'A');
      for (auto& c : w) c = "ACGT"[alea() % 4];
      absentes.push_back(w);
    }
    for (const bool invalider : {false, true}) {
      for (const std::uint64_t budget : {std::uint64_t{1} << 30, std::uint64_t{64}, std::uint64_t{1}}) {
        const auto sans = pi::canonique::construire_par_plages(b.g.core(), k + 1, triee, invalider, budget);
        const auto avec = pi::canonique::construire_par_plages(b.g.core(), k + 1, triee, invalider, budget, false, true);
        ASSERT_TRUE(avec.index.a_un_filtre());
        ASSERT_FALSE(sans.index.a_un_filtre());
        std::size_t trouvees = 0;
        for (const auto& [w, v] : fenetres) {
          const auto cle = ct::RtSeq::from_acgt(w).cle();
          const auto r = sans.index.get(cle);
          trouvees += r.has_value();
          ASSERT_EQ(avec.index.get(cle), r) << k << " " << invalider << " " << budget << " " << w;
        }
        EXPECT_GT(trouvees, 0u);
        for (const std::string& w : absentes) {
          const auto cle = ct::RtSeq::from_acgt(w).cle();
          ASSERT_EQ(avec.index.get(cle), sans.index.get(cle)) << k << " " << w;
        }
      }
    }
  }
}

TEST(EdgeIndex, ConjugateEquivalenceNeedsBothStrandsListed) {
  const Graphe b(5, 9);
  EXPECT_TRUE(pi::equivalence_garantie(b.g.core(), {}));
  std::vector<EdgeId> triee = b.aretes;
  std::sort(triee.begin(), triee.end());
  EXPECT_TRUE(pi::equivalence_garantie(b.g.core(), triee));
  triee.erase(triee.begin() + 1);
  EXPECT_FALSE(pi::equivalence_garantie(b.g.core(), triee));
}

TEST(EdgeIndex, RawWindowInsertionRule) {
  struct Cas {
    bool invalider;
    std::vector<std::string> fenetres;
    std::size_t carte, exclues;
    std::uint64_t doublons;
  } cas[] = {
      {false, {"ANGT", "ANGT", "CCNN"}, 2, 0, 1},
      {true, {"ANGT", "ANGT", "CCNN"}, 1, 1, 1},
      {true, {"ANGT", "ANGT", "ANGT"}, 0, 1, 2},  // a third sighting meets the excluded set
  };
  for (const auto& c : cas) {
    pi::Brutes br;
    std::uint32_t p = 0;
    for (const auto& f : c.fenetres) br.inserer(f, pi::PaireCompacte{1, p++}, c.invalider);
    EXPECT_EQ(br.carte.size(), c.carte);
    EXPECT_EQ(br.exclues.size(), c.exclues);
    EXPECT_EQ(br.doublons, c.doublons);
    if (!c.invalider) {
      EXPECT_EQ(br.carte.at("ANGT"), (pi::PaireCompacte{1, 0}));  // the first one stays
    }
  }
}

TEST(EdgeIndex, IdentifiersAndPositionsBeyond32BitsStop) {
  EXPECT_EQ(pi::compacter(EdgeId{0xffffffffu}, 0xffffffffu), (pi::PaireCompacte{0xffffffffu, 0xffffffffu}));
  EXPECT_DEATH(pi::compacter(EdgeId{std::uint64_t{1} << 32}, 0), "R-mem 13 : identifiant d'arête 4294967296");
  EXPECT_DEATH(pi::compacter(EdgeId{7}, std::uint64_t{1} << 32), "R-mem 13 : position 4294967296 au-delà de 2\\^32");
}

TEST(EdgeIndex, LookupsInLotsAnswerAsOneByOne) {
  for (const std::size_t k : {4u, 40u, 70u}) {
    const Graphe b(k, 17);
    std::mt19937_64 alea(k);
    // Every window of both strands, then as many windows that are mostly not in the graph.
    std::vector<ct::CleKmer> cles, inverses;
    for (const EdgeId e : b.aretes) {
      const std::string s = b.texte(e);
      for (std::size_t p = 0; p + k + 1 <= s.size(); ++p) {
        const auto w = ct::RtSeq::from_acgt(s.substr(p, k + 1));
        cles.push_back(w.cle());
        inverses.push_back(w.complement_view().cle());
      }
    }
    for (std::size_t i = 0, n = cles.size(); i < n; ++i) {
      std::string w(k + 1, 'A');
      for (auto& c : w) c = "ACGT"[alea() % 4];
      const auto x = ct::RtSeq::from_acgt(w);
      cles.push_back(x.cle());
      inverses.push_back(x.complement_view().cle());
    }
    for (const bool deux_brins : {false, true}) {
      for (const bool invalider : {false, true}) {
        const Forme forme(deux_brins);
        const auto index = pi::EdgeIndex::construire(b.g.core(), k, b.aretes, invalider);
        ASSERT_EQ(index.est_canonique(), !deux_brins);
        std::vector<pi::EdgeIndex::Reponse> lot(cles.size());
        index.get_brins_lot(cles, inverses, lot);
        std::size_t trouvees = 0;
        for (std::size_t i = 0; i < cles.size(); ++i) {
          ASSERT_EQ(lot[i], index.get_brins(cles[i], inverses[i])) << k << " " << i;
          trouvees += lot[i].has_value();
        }
        EXPECT_GT(trouvees, cles.size() / 8) << k;
        // Behind a filter, the lots and the single lookups give the same answers.
        auto filtre = pi::EdgeIndex::construire(b.g.core(), k, b.aretes, invalider);
        filtre.filtrer();
        std::vector<pi::EdgeIndex::Reponse> lot_filtre(cles.size());
        filtre.get_brins_lot(cles, inverses, lot_filtre);
        for (std::size_t i = 0; i < cles.size(); ++i) {
          ASSERT_EQ(lot_filtre[i], lot[i]) << k << " " << i;
          ASSERT_EQ(filtre.get_brins(cles[i], inverses[i]), lot[i]) << k << " " << i;
          ASSERT_EQ(filtre.get_cle(cles[i]), index.get_cle(cles[i])) << k << " " << i;
        }
      }
    }
  }
}

TEST(EdgeIndex, LookupsUpToTheFirstFoundAnswerAsOneByOne) {
  for (const std::size_t k : {4u, 40u, 70u, 100u}) {
    const Graphe b(k, 17);
    std::mt19937_64 alea(k + 1);
    // Windows of the graph and windows mostly of no edge, mixed in runs of any length.
    std::vector<ct::CleKmer> cles, inverses;
    std::vector<std::string> textes;
    for (const EdgeId e : b.aretes) textes.push_back(b.texte(e));
    for (int run = 0; run < 400; ++run) {
      const bool dedans = alea() % 3 == 0;
      const std::size_t n = 1 + alea() % 40;
      for (std::size_t i = 0; i < n; ++i) {
        std::string w(k + 1, 'A');
        const std::string& t = textes[alea() % textes.size()];
        if (dedans && t.size() >= k + 1) {
          w = t.substr(alea() % (t.size() - k), k + 1);
        } else {
          for (auto& c : w) c = "ACGT"[alea() % 4];
        }
        const auto x = ct::RtSeq::from_acgt(w);
        cles.push_back(x.cle());
        inverses.push_back(x.complement_view().cle());
      }
    }
    for (const bool deux_brins : {false, true}) {
      for (const bool filtre : {false, true}) {
        const Forme forme(deux_brins);
        const auto index = pi::EdgeIndex::construire(b.g.core(), k, b.aretes, false, filtre);
        std::size_t arrets = 0;
        for (std::size_t d = 0; d < cles.size();) {
          const std::size_t m = std::min(cles.size() - d, std::size_t{1} + alea() % 50);
          const std::span<const ct::CleKmer> c(cles.data() + d, m), v(inverses.data() + d, m);
          std::vector<pi::EdgeIndex::Reponse> out(m);
          const std::size_t n = index.get_brins_jusqua_trouvee(c, v, out);
          ASSERT_LE(n, m);
          ASSERT_GT(n, 0u);
          std::size_t premiere = m;
          for (std::size_t i = 0; i < m && premiere == m; ++i)
            if (index.get_brins(c[i], v[i])) premiere = i;
          // The canonical form behind a filter stops at the first found; otherwise all are answered.
          EXPECT_EQ(n, filtre && !deux_brins ? std::min(m, premiere + 1) : m) << k << " " << d;
          for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], index.get_brins(c[i], v[i])) << k << " " << d + i;
          arrets += n < m;
          d += n;
        }
        if (filtre && !deux_brins) {
          EXPECT_GT(arrets, 50u) << k;
        }
      }
    }
  }
}

// One key length of each word count, around the word bounds, odd and even (palindromic windows):
// every length runs in graphasm_paired_info_sweep_tests, release only.
// Values packed at every width the index can take and at the edges of a word: each reads back as
// set, from four threads setting neighbours in the same words, those never set read 0, and values
// cut away then added back are 0 again, and grown past the room asked for, the values stay.
TEST(ValeursPaquees, ReadBackAtEveryWidth) {
  for (const unsigned largeur : {1u, 7u, 8u, 28u, 31u, 32u, 33u, 40u, 57u}) {
    SCOPED_TRACE(largeur);
    const std::uint64_t masque = (std::uint64_t{1} << largeur) - 1;
    constexpr std::size_t N = 5000;
    pi::ValeursPaquees v;
    v.preparer(largeur, N);
    EXPECT_TRUE(v.empty());
    v.redimensionner(N);
    ASSERT_EQ(v.size(), N);
    std::vector<std::uint64_t> attendu(N, 0);
    std::mt19937_64 alea(largeur);
    for (std::size_t i = 0; i < N; ++i)
      if (i % 5 != 3) attendu[i] = i % 7 == 0 ? masque : alea() & masque;
    std::vector<std::thread> fils;
    for (std::size_t f = 0; f < 4; ++f)
      fils.emplace_back([&, f] {
        for (std::size_t i = f; i < N; i += 4) v.poser(i, attendu[i]);
      });
    for (auto& t : fils) t.join();
    for (std::size_t i = 0; i < N; ++i) ASSERT_EQ(v[i], attendu[i]) << i;
    EXPECT_EQ(v.adresse(N - 1), static_cast<const unsigned char*>(v.adresse(0)) + (N - 1) * largeur / 8);
    v.redimensionner(N / 2);
    v.redimensionner(N);
    for (std::size_t i = 0; i < N; ++i) ASSERT_EQ(v[i], i < N / 2 ? attendu[i] : 0u) << i;
    v.redimensionner(300 * N);
    v.poser(300 * N - 1, masque);
    for (std::size_t i = 0; i < 300 * N - 1; ++i) ASSERT_EQ(v[i], i < N / 2 ? attendu[i] : 0u) << i;
    EXPECT_EQ(v[300 * N - 1], masque);
  }
  pi::ValeursPaquees v;
  EXPECT_DEATH(v.preparer(58, 1), "largeur hors limites");
}

// Behind the filter filled by the build a slot names the word its window starts in: tandem
// repeats of short periods put one key at several offsets of a word (those slots keep their
// offset), on edges of both strands and on an edge that is its own conjugate, near edge ends and
// past them; every window answers its first occurrence and no other window is answered.
TEST(EdgeIndex, SlotsNamingWordsAnswerTheFirstOccurrenceOfRepeatedWindows) {
  for (const std::size_t k : {20u, 40u, 77u}) {
    SCOPED_TRACE(k);
    Graphe b(k, 500 + k);
    std::mt19937_64 alea(k);
    auto hasard = [&](std::size_t n) {
      std::string t(n, 'A');
      for (auto& c : t) c = "ACGT"[alea() % 4];
      return t;
    };
    for (const std::size_t periode : {1u, 2u, 3u, 7u, 31u, 32u, 33u}) {
      const std::string motif = hasard(periode);
      std::string repete;
      while (repete.size() < k + 1 + 40) repete += motif;
      b.ajouter(hasard(periode % 5) + repete + hasard(3));
      b.ajouter(repete);  // the same windows on a later edge, up to its last letter
    }
    const std::string y = std::string(k / 2, 'A') + "AT" + hasard(3);
    const EdgeId propre = b.ajouter_propre(y);
    ASSERT_EQ(b.g.core().conjugate_edge(propre), propre);
    std::vector<EdgeId> triee = b.aretes;
    std::sort(triee.begin(), triee.end());
    const Attendu a = attendu(b, triee);
    std::vector<ct::CleKmer> cles, inverses;
    for (const auto& [w, x] : a.fenetres) {
      const auto rt = ct::RtSeq::from_acgt(w);
      cles.push_back(rt.cle());
      inverses.push_back(rt.complement_view().cle());
    }
    for (const bool invalider : {false, true})
      for (const std::uint64_t budget : {std::uint64_t{1} << 30, std::uint64_t{64}}) {
        const auto r = pi::canonique::construire_par_plages(b.g.core(), k + 1, triee, invalider, budget, false, true);
        const pi::Canonique& c = r.index;
        ASSERT_EQ(c.decalage_positions, 5u);
        EXPECT_EQ(c.exactes.empty(), invalider);  // repeated keys are dropped when invalidating
        std::vector<std::optional<pi::PaireCompacte>> lot(cles.size());
        c.get_brins_lot(cles, inverses, lot);
        std::size_t i = 0;
        for (const auto& [w, x] : a.fenetres) {
          const bool absente = invalider && x.second > 1;
          const auto un = c.get(cles[i]);
          ASSERT_EQ(un.has_value(), !absente) << w;
          if (un) {
            ASSERT_EQ(pi::elargir(*un), x.first) << w;
          }
          ASSERT_EQ(lot[i], un) << w;
          ++i;
        }
        EXPECT_EQ(r.doublons, a.doublons);
        for (int n = 0; n < 200; ++n) {
          const std::string w = hasard(k + 1);
          if (!a.fenetres.contains(w)) {
            ASSERT_FALSE(c.get(ct::RtSeq::from_acgt(w).cle()).has_value()) << w;
          }
        }
      }
  }
}

// Texts read from the graph instead of copied: edges whose sequence is a reverse-complemented
// view, a view from inside a longer buffer, views sharing one buffer, tandem repeats (slots kept
// exact) and an edge that is its own conjugate. The slots (by groups of words), the fallback keys
// and every answer (one by one, in lots, up to the first found; windows of the graph and not) are
// the copy's, for one range or many, invalidating or not; the texts take no words of their own.
TEST(EdgeIndex, TextsReadFromTheGraphAnswerAsTheirCopy) {
  for (const std::size_t k : {20u, 40u, 77u}) {
    SCOPED_TRACE(k);
    Graphe b(k, 900 + k);
    std::mt19937_64 alea(k + 3);
    auto hasard = [&](std::size_t n) {
      std::string t(n, 'A');
      for (auto& c : t) c = "ACGT"[alea() % 4];
      return t;
    };
    auto ajouter_vue = [&](const ct::Sequence& s) {
      const EdgeId e = b.g.add_edge(b.g.add_vertex(0), b.g.add_vertex(0), cg::TE{s, 0, 0});
      b.aretes.push_back(e);
      b.aretes.push_back(b.g.core().conjugate_edge(e));
    };
    const ct::Sequence longue = ct::Sequence::depuis_texte(hasard(5 * k + 77));
    ajouter_vue(longue.complement_view());
    ajouter_vue(longue.subseq(7, 3 * k + 40));
    ajouter_vue(longue.subseq(k + 1, 5 * k + 70).complement_view());
    ajouter_vue(ct::Sequence::depuis_texte(hasard(2 * k + 33)).subseq(3, 2 * k + 30).complement_view());
    for (const std::size_t periode : {1u, 3u, 32u, 33u}) {
      const std::string motif = hasard(periode);
      std::string repete;
      while (repete.size() < k + 1 + 40) repete += motif;
      ajouter_vue(ct::Sequence::depuis_texte(hasard(2) + repete).complement_view());
      b.ajouter(repete);
    }
    const EdgeId propre = b.ajouter_propre(hasard(k / 2 + 3));
    ASSERT_EQ(b.g.core().conjugate_edge(propre), propre);
    // Enough windows for ranges of about a hundred each under the third budget below: a range's
    // list of windows is then read from the graph in many batches, not one short one.
    for (std::size_t i = 0; i < 40; ++i) {
      const ct::Sequence s = ct::Sequence::depuis_texte(hasard(300 + 13 * (i % 7)));
      ajouter_vue(i % 2 == 0 ? s : s.complement_view());
    }
    std::vector<EdgeId> triee = b.aretes;
    std::sort(triee.begin(), triee.end());
    std::vector<ct::CleKmer> cles, inverses;
    for (const auto& [w, x] : attendu(b, triee).fenetres) {
      for (const std::string& v : {w, hasard(k + 1)}) {
        const auto rt = ct::RtSeq::from_acgt(v);
        cles.push_back(rt.cle());
        inverses.push_back(rt.complement_view().cle());
      }
    }
    for (const bool invalider : {false, true})
      for (const std::uint64_t budget :
           {std::uint64_t{1} << 30, std::uint64_t{256}, std::uint64_t{96000}, std::uint64_t{1}}) {
        SCOPED_TRACE(testing::Message() << invalider << " " << budget);
        const auto copie =
            pi::canonique::construire_par_plages(b.g.core(), k + 1, triee, invalider, budget, false, true);
        const auto lue = pi::canonique::construire_par_plages(b.g.core(), k + 1, triee, invalider, budget, false, true,
                                                              nullptr, true);
        const pi::Canonique &c = copie.index, &l = lue.index;
        ASSERT_EQ(l.graphe, &b.g.core());
        EXPECT_TRUE(l.mots.empty());
        EXPECT_EQ(l.nb_mots, c.mots.size());
        // Its edges in the narrow table, each read whole (length and conjugate from the graph)
        // as the copy holds it.
        EXPECT_TRUE(l.aretes.empty());
        EXPECT_TRUE(c.aretes_lues.empty());
        ASSERT_EQ(l.nb_aretes(), c.aretes.size());
        ASSERT_EQ(c.nb_aretes(), c.aretes.size());
        for (std::size_t i = 0; i < c.aretes.size(); ++i) {
          const pi::Arete x = l.arete(i), y = c.aretes[i];
          ASSERT_EQ(std::tuple(x.arete, x.conjuguee, x.longueur, x.premier_mot),
                    std::tuple(y.arete, y.conjuguee, y.longueur, y.premier_mot))
              << i;
          ASSERT_EQ(l.id_de(i), y.arete);
          ASSERT_EQ(l.premier_mot_de(i), y.premier_mot);
        }
        for (std::size_t w = 0; w < c.nb_mots; ++w) ASSERT_EQ(l.arete_du_mot(w), c.arete_du_mot(w)) << w;
        // Its slots name the group of four words the copy's word lies in, or keep their offset:
        // every slot the copy keeps exact, and those whose key the group holds at two offsets.
        ASSERT_EQ(c.decalage_positions, 5u);
        ASSERT_EQ(l.decalage_positions, 7u);
        ASSERT_EQ(l.positions.size(), c.positions.size());
        ASSERT_EQ(l.positions.largeur(), static_cast<unsigned>(std::bit_width((c.mots.size() + 3) / 4)));
        auto exact = [](const pi::Canonique& x, std::size_t slot) -> std::optional<std::uint64_t> {
          if (x.positions[slot] != (std::uint64_t{1} << x.positions.largeur()) - 1) return std::nullopt;
          const auto it = std::lower_bound(x.exactes.begin(), x.exactes.end(), std::pair<std::uint32_t, std::uint64_t>(
                                                                                   static_cast<std::uint32_t>(slot), 0));
          EXPECT_TRUE(it != x.exactes.end() && it->first == slot) << slot;
          return it != x.exactes.end() ? std::optional(it->second) : std::nullopt;
        };
        std::size_t exactes_par_groupe = 0;
        for (std::size_t slot = 0; slot < c.positions.size(); ++slot) {
          const auto ec = exact(c, slot), el = exact(l, slot);
          if (ec) {
            ASSERT_EQ(el, ec) << slot;
          } else if (el) {
            ASSERT_EQ(*el / 32, c.positions[slot]) << slot;
            ++exactes_par_groupe;
          } else {
            ASSERT_EQ(l.positions[slot], c.positions[slot] / 4) << slot;
          }
        }
        EXPECT_EQ(l.exactes.size(), c.exactes.size() + exactes_par_groupe);
        EXPECT_EQ(l.exactes.empty(), invalider);
        if (!invalider) {
          EXPECT_GT(exactes_par_groupe, 0u);  // the repeats of periods 32 and 33
        }
        EXPECT_EQ(l.nb_kmers, c.nb_kmers);
        EXPECT_EQ(lue.doublons, copie.doublons);
        EXPECT_EQ(lue.invalidees, copie.invalidees);
        std::vector<std::optional<pi::PaireCompacte>> lot(cles.size()), lot_lu(cles.size());
        c.get_brins_lot(cles, inverses, lot);
        l.get_brins_lot(cles, inverses, lot_lu);
        std::size_t trouvees = 0;
        for (std::size_t i = 0; i < cles.size(); ++i) {
          const auto r = c.get(cles[i]);
          trouvees += r.has_value();
          ASSERT_EQ(l.get(cles[i]), r) << i;
          ASSERT_EQ(lot_lu[i], lot[i]) << i;
        }
        EXPECT_GT(trouvees, cles.size() / 8);  // half the keys are windows of the graph
        for (std::size_t d = 0; d < cles.size();) {
          const std::size_t m = std::min<std::size_t>(cles.size() - d, 9);
          const std::span<const ct::CleKmer> x(cles.data() + d, m), y(inverses.data() + d, m);
          std::vector<std::optional<pi::PaireCompacte>> a(m), o(m);
          const std::size_t n = c.get_brins_jusqua_trouvee(x, y, a);
          ASSERT_EQ(l.get_brins_jusqua_trouvee(x, y, o), n) << d;
          for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(o[i], a[i]) << d + i;
          d += n;
        }
      }
    // Through the index's own build, the list given up to it.
    std::vector<EdgeId> liste = b.aretes;
    const auto index = pi::EdgeIndex::construire(b.g.core(), k, std::move(liste), false, true, true);
    const auto reference = pi::EdgeIndex::construire(b.g.core(), k, b.aretes, false, true);
    for (std::size_t i = 0; i < cles.size(); ++i) ASSERT_EQ(index.get_cle(cles[i]), reference.get_cle(cles[i])) << i;
  }
}

TEST(EdgeIndex, PackedPositionsAnswerAsThePlainMapForEachWordCount) {
  for (const std::size_t k : {1u, 32u, 95u, 127u}) {
    SCOPED_TRACE(k);
    edge_index_essais::positions_compactes(k);
  }
}

// Two-word keys; every key length's stretches run in graphasm_paired_info_sweep_tests.
TEST(EdgeIndex, ManyEdgesSplitIntoStretchesGiveTheFirstOccurrenceOfTwoWordKeys) { edge_index_essais::etirements(32); }

// Partitions of hundreds of windows, as in an assembly's index (the other tests' partitions hold a
// window or two): canonical keys made to fall into three partitions, an edge each, a tenth of them
// on a second edge and the first on forty, so that the sort meets equal keys in short and long runs.
TEST(EdgeIndex, CrowdedPartitionsGiveTheFirstOccurrenceOfEveryWindow) {
  // The partition is the top 16 bits of the first word times an odd constant: its inverse modulo
  // 2^64 turns a partition and 48 free bits into a first word.
  std::uint64_t inverse = ct::NOMBRE_OR;
  for (int i = 0; i < 6; ++i) inverse *= 2 - ct::NOMBRE_OR * inverse;
  ASSERT_EQ(inverse * ct::NOMBRE_OR, 1u);
  for (const std::size_t k : {33u, 55u, 77u}) {
    SCOPED_TRACE(k);
    const std::size_t k1 = k + 1, mots = ct::rtseq::mots_utiles(k1);
    Graphe b(k, 900 + k);
    std::mt19937_64 alea(k);
    std::vector<std::string> cles;
    for (const std::uint32_t partition : {7u, 40000u, 65535u}) {
      for (std::size_t n = 0; n < 400;) {
        std::array<std::uint64_t, 4> m{};
        m[0] = ((std::uint64_t{partition} << 48) | (alea() >> 16)) * inverse;
        for (std::size_t j = 1; j < mots; ++j) m[j] = alea();
        m[mots - 1] &= ct::rtseq::masque_dernier(k1);
        const ct::RtSeq r(m, k1);
        if (!r.is_minimal()) continue;  // its partition is that of its reverse complement
        ASSERT_EQ(ct::rtseq::partition_de(r.cle()), partition);
        cles.push_back(r.texte());
        ++n;
      }
    }
    std::shuffle(cles.begin(), cles.end(), alea);
    auto ajouter = [&](const std::string& t) {
      const auto a = b.g.add_vertex(0), z = b.g.add_vertex(0);
      const EdgeId e = b.g.add_edge(a, z, cg::TE{ct::Sequence::depuis_texte(t), 0, 0});
      b.aretes.push_back(e);
      b.aretes.push_back(b.g.core().conjugate_edge(e));
    };
    for (std::size_t i = 0; i < cles.size(); ++i) {
      ajouter(cles[i]);
      if (i % 10 == 3) ajouter(cles[i - 2]);
      if (i < 40) ajouter(cles[0]);
    }
    const Attendu a = attendu(b, b.aretes);
    std::vector<EdgeId> triee = b.aretes;
    std::sort(triee.begin(), triee.end());
    for (const bool invalider : {false, true})
      for (const bool filtre : {false, true})
        for (const std::uint64_t budget : {std::uint64_t{1} << 30, std::uint64_t{1} << 14}) {
          const auto r = pi::canonique::construire_par_plages(b.g.core(), k1, triee, invalider, budget, false, filtre);
          EXPECT_EQ(r.doublons, a.doublons);
          std::uint64_t repondues = 0;
          for (const auto& [w, v] : a.fenetres) {
            const auto x = r.index.get(ct::RtSeq::from_acgt(w).cle());
            const bool absente = invalider && v.second > 1;
            repondues += !absente;
            ASSERT_EQ(x.has_value(), !absente) << w;
            if (x) {
              ASSERT_EQ(pi::elargir(*x), v.first) << w;
            }
          }
          EXPECT_EQ(r.index.nb_kmers, repondues);
        }
  }
}

namespace {
// Random edges without a repeated window, one letter changed in the edge `changee` when asked.
struct SansRepetition {
  std::size_t k;
  cg::ObservableGraph<cg::TM> g;
  std::vector<EdgeId> aretes;
  SansRepetition(std::size_t k_, std::uint64_t graine, std::size_t changee = 99) : k(k_), g(cg::TM{k_}) {
    std::mt19937_64 alea(graine);
    for (std::size_t i = 0; i < 6; ++i) {
      std::string t(k + 40 + 7 * i, 'A');
      for (auto& c : t) c = "ACGT"[alea() % 4];
      if (i == changee) t[t.size() / 2] = t[t.size() / 2] == 'A' ? 'C' : 'A';
      const auto a = g.add_vertex(0), b = g.add_vertex(0);
      const EdgeId e = g.add_edge(a, b, cg::TE{ct::Sequence::depuis_texte(t), 0, 0});
      aretes.push_back(e);
      aretes.push_back(g.core().conjugate_edge(e));
    }
  }
};
}  // namespace

TEST(EdgeIndex, AnIndexIsReusableOnlyOverTheSameEdgesAndTextsWithoutRepeats) {
  for (const std::size_t k : {21u, 77u}) {
    const SansRepetition b(k, 5 + k);
    for (const bool invalider : {true, false}) {
      const auto idx = pi::EdgeIndex::construire(b.g.core(), k, b.aretes, invalider, true);
      ASSERT_EQ(idx.doublons(), (std::pair<std::uint64_t, std::uint64_t>{0, 0})) << "the fixture repeats a window";
      EXPECT_TRUE(idx.reutilisable(b.g.core(), k, b.aretes, true)) << k;
      EXPECT_TRUE(idx.reutilisable(b.g.core(), k, b.aretes, false));
      // In any order; the answers are those of the other build.
      std::vector<EdgeId> melangee(b.aretes.rbegin(), b.aretes.rend());
      EXPECT_TRUE(idx.reutilisable(b.g.core(), k, melangee, true));
      const auto autre = pi::EdgeIndex::construire(b.g.core(), k, b.aretes, !invalider, true);
      EXPECT_EQ(idx.len(), autre.len());
      for (const EdgeId e : b.aretes) {
        const std::string s = b.g.core().edge_data(e).sequence.to_string_seq();
        for (std::size_t p = 0; p + k + 1 <= s.size(); ++p)
          ASSERT_EQ(idx.get(s.substr(p, k + 1)), autre.get(s.substr(p, k + 1)));
      }
      // Another key length, a list without one conjugate pair, a changed letter.
      EXPECT_FALSE(idx.reutilisable(b.g.core(), k + 1, b.aretes, true));
      const std::vector<EdgeId> moins(b.aretes.begin() + 2, b.aretes.end());
      EXPECT_FALSE(idx.reutilisable(b.g.core(), k, moins, true));
      for (const std::size_t changee : {0u, 3u, 5u}) {
        const SansRepetition c(k, 5 + k, changee);
        ASSERT_EQ(c.aretes, b.aretes);
        EXPECT_FALSE(idx.reutilisable(c.g.core(), k, c.aretes, true)) << changee;
      }
    }
    // Texts read from the graph are whatever it holds at the later stage: built again.
    {
      std::vector<EdgeId> liste = b.aretes;
      const auto lue = pi::EdgeIndex::construire(b.g.core(), k, std::move(liste), false, true, true);
      ASSERT_EQ(lue.doublons(), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
      EXPECT_FALSE(lue.reutilisable(b.g.core(), k, b.aretes, true));
      EXPECT_FALSE(lue.reutilisable(b.g.core(), k, b.aretes, false));
    }
    // Without the filter asked for, or in the two-strand form: built again.
    const auto sans_filtre = pi::EdgeIndex::construire(b.g.core(), k, b.aretes, false, false);
    EXPECT_FALSE(sans_filtre.reutilisable(b.g.core(), k, b.aretes, true));
    EXPECT_TRUE(sans_filtre.reutilisable(b.g.core(), k, b.aretes, false));
    {
      const Forme forme(true);
      const auto deux = pi::EdgeIndex::construire(b.g.core(), k, b.aretes, false, true);
      EXPECT_FALSE(deux.reutilisable(b.g.core(), k, b.aretes, false));
    }
  }
  // Windows seen twice: invalidation would change the answers.
  const Graphe r(21, 8);
  const auto avec = pi::EdgeIndex::construire(r.g.core(), 21, r.aretes, false, true);
  EXPECT_FALSE(avec.reutilisable(r.g.core(), 21, r.aretes, true));
}
