/*
 * Checks the extraction of unbranching paths and loops from a de Bruijn index against a
 * brute-force answer worked out on plain strings. Texts are cut into (k+1)-mers on both strands;
 * the same set feeds the index and the brute-force walk, and the two results are then compared.
 * The number of brute-force paths also splits the extractor's flat list, which has to give paths
 * first and loops after. A full extraction is expected to leave no links, so every run builds its
 * own index. Further tests pin the order of the list under various thread counts, the handling of
 * palindromes, and the trace text.
 */
#include "orvan/graphasm/construction/unbranching_path_extractor.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "orvan/base/nucleotide.hpp"
#include "orvan/graphasm/construction/morceaux.hpp"

namespace gc = orvan::graphasm::construction;
namespace ci = orvan::graphasm::core_index;
using orvan::graphasm::core_types::RtSeq;

namespace {
// Capital A C G T complemented, any other byte read as A (the fixtures hold bases only).
std::string revcomp(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'A'});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}
std::string aleatoire(std::mt19937_64& g, std::size_t n) {
  std::string s(n, 'A');
  // Letters come straight from the generator, whose output the standard fixes, and not from a
  // library distribution, whose results may differ between implementations. A given seed therefore
  // draws the same bases everywhere.
  for (auto& c : s) c = "ACGT"[g() % 4];
  return s;
}

// Every (k+1)-mer of the texts, both strands.
std::set<std::string> aretes_de(const std::vector<std::string>& textes, std::size_t k) {
  std::set<std::string> a;
  for (const auto& t : textes) {
    // The bound adds to i instead of subtracting from t.size(), which is unsigned, so a text
    // shorter than k+1 yields nothing. With k = 5, ACCGTA has one window and puts two strings in
    // the set, ACCGTA and TACGGT.
    for (std::size_t i = 0; i + k + 1 <= t.size(); ++i) {
      a.insert(t.substr(i, k + 1));
      a.insert(revcomp(t.substr(i, k + 1)));
    }
  }
  return a;
}

// The three forms of the index: still being built, frozen in RAM, frozen on disk (perfect hash).
enum class Forme { construction, figee, disque };

// Each (k+1)-mer is recorded at both of its ends: for ACCGTA and k = 5, the last A goes out of
// ACCGT and the first A comes into CCGTA. Links are added between preparer_plage and
// absorber_plage, and figer comes last, skipped for the form still under construction.
ci::DeBruijnExtensionIndex indexer(const std::set<std::string>& aretes, std::size_t k, Forme forme) {
  // The counter gives each disk index of this process its own key file, and the process id keeps
  // apart test processes running at the same time.
  static int fichiers = 0;
  ci::DeBruijnExtensionIndex index =
      forme == Forme::disque
          ? ci::DeBruijnExtensionIndex::sur_disque(
                k, std::filesystem::temp_directory_path() /
                       ("upe_test_" + std::to_string(::getpid()) + "_" + std::to_string(fichiers++) + ".cles"))
          : ci::DeBruijnExtensionIndex(k);
  index.preparer_plage(0, orvan::graphasm::core_types::NB_PARTITIONS);
  for (const auto& e : aretes) {
    const RtSeq r = RtSeq::from_acgt(e);
    index.add_outgoing(r.prefix(k), r.get(k));
    index.add_incoming(r.without_first(r.len() - 1), r.get(0));
  }
  index.absorber_plage();
  if (forme != Forme::construction) index.figer();
  return index;
}

// Unitigs by brute force over k-mer strings: the paths from every junction, each kept in the
// orientation that is not smaller than its reverse complement.
std::set<std::string> chemins_attendus(const std::set<std::string>& aretes, std::size_t k) {
  std::map<std::string, std::vector<char>> suiv;
  std::map<std::string, int> nb_prec;
  for (const auto& e : aretes) {
    suiv[e.substr(0, k)].push_back(e[k]);
    // Creates an empty entry for the k-mer at the far end. Without it a dead end would not be a
    // key of the map, and the loop below would not visit it as a junction.
    suiv[e.substr(1)];
    ++nb_prec[e.substr(1)];
  }
  // A k-mer is passed through only with exactly one successor and one predecessor; dead ends count
  // as junctions too. A perfect loop has no junction, so no walk starts on it and it adds nothing
  // to the result.
  auto jonction = [&](const std::string& x) { return suiv[x].size() != 1 || nb_prec[x] != 1; };
  std::set<std::string> r;
  for (const auto& [x, s] : suiv) {
    if (!jonction(x)) continue;
    for (char c : s) {
      std::string t = x + c;
      std::string cur = t.substr(1);
      // The walk ends because it starts at a junction: coming back to a k-mer already passed would
      // need a second predecessor, which would make that k-mer a junction.
      while (!jonction(cur)) {
        t += suiv[cur][0];
        cur = t.substr(t.size() - k);
      }
      // As the input holds both strands, a path is normally walked once from each end. Taking the
      // greater of the two readings makes both walks give the same string, which the set keeps
      // once.
      r.insert(std::max(t, revcomp(t)));
    }
  }
  return r;
}

struct Resultat {
  std::vector<std::string> chemins, boucles;
};

// Splits the list by position: the first n_chemins sequences are taken as paths and the rest as
// loops, so an output with too few or too many paths shows up in the callers' comparisons.
Resultat extraire(const std::set<std::string>& aretes, std::size_t k, Forme forme) {
  auto index = indexer(aretes, k, forme);
  gc::UnbranchingPathExtractor x(index, k);
  const auto tout = x.extract_unbranching_paths_and_loops();
  const std::size_t n_chemins = chemins_attendus(aretes, k).size();
  Resultat r;
  for (std::size_t i = 0; i < tout.size(); ++i)
    (i < n_chemins ? r.chemins : r.boucles).push_back(tout[i].to_string_seq());
  // After the extraction each key must still be found, but with an empty mask: the links have been
  // used up, and the index cannot serve a second extraction.
  index.keys([&](const RtSeq& cle) {
    const auto m = ci::Connexions(index).get_mask_and_conjugated(cle);
    EXPECT_TRUE(m && m->first.m == 0) << cle.texte();
  });
  return r;
}

// Each canonical (k+1)-mer of the input lies on exactly one output sequence, and no oriented
// (k+1)-mer twice on it (a path through a hairpin holds both strands of its mirrored part).
void verifier_partition(const Resultat& r, const std::set<std::string>& aretes, std::size_t k) {
  // Maps each canonical (k+1)-mer to the numbers of the sequences that carry it. Since these are
  // sets, a hairpin path that reads the same (k+1)-mer on both strands counts once.
  std::map<std::string, std::set<std::size_t>> porteurs;
  std::size_t n = 0;
  for (const auto* l : {&r.chemins, &r.boucles}) {
    for (const auto& s : *l) {
      ASSERT_GE(s.size(), k + 1);
      std::set<std::string> orientees;
      for (std::size_t i = 0; i + k + 1 <= s.size(); ++i) {
        const std::string e = s.substr(i, k + 1);
        EXPECT_TRUE(orientees.insert(e).second) << e << " twice on " << s;
        porteurs[std::min(e, revcomp(e))].insert(n);
      }
      ++n;
    }
  }
  std::set<std::string> canon;
  for (const auto& e : aretes) canon.insert(std::min(e, revcomp(e)));
  // Equal sizes, together with the membership test below, prove that the two sets are the same:
  // nothing lost and nothing invented.
  ASSERT_EQ(porteurs.size(), canon.size());
  for (const auto& [e, p] : porteurs) {
    EXPECT_TRUE(canon.count(e)) << e;
    EXPECT_EQ(p.size(), 1u) << e;
  }
}
}  // namespace

TEST(Morceaux, CoversTheRangeInOrder) {
  tbb::task_arena a(4);
  a.execute([] {
    const auto m = gc::morceaux(100, 16);
    ASSERT_EQ(m.size(), 50u);
    EXPECT_EQ(m.front(), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(m.back(), (std::pair<std::size_t, std::size_t>{98, 100}));
    EXPECT_TRUE(gc::morceaux(0, 16).empty());
    EXPECT_EQ(gc::morceaux(3, 16).size(), 3u);
  });
}

TEST(UnbranchingPathExtractor, GenomesGiveTheirUnitigs) {
  std::mt19937_64 g(29);
  struct Cas {
    const char* nom;
    std::size_t k;
    std::vector<std::string> textes;
  };
  const std::string a = aleatoire(g, 400), b = aleatoire(g, 300), rep = aleatoire(g, 60);
  const std::string bulle = a.substr(0, 200) + "G" + a.substr(201);
  // The replacement base always differs from a[200]. With k = 21 the change touches the 22 windows
  // of k+1 letters that cover it, giving two parallel branches between shared flanks.
  std::string autre = a.substr(0, 200) + (a[200] == 'G' ? "T" : "G") + a.substr(201);
  const std::string pal = aleatoire(g, 40);
  // A k-mer can be its own reverse complement only when k is even, hence k = 20 around a 20-letter
  // palindrome. With k = 5 there are just 1024 possible k-mers for 600 letters and their reverse
  // strand, which forces many branches.
  std::vector<Cas> cas = {
      {"lineaire", 21, {a}},
      {"repetition", 21, {a.substr(0, 150) + rep + b.substr(0, 100) + rep + a.substr(150)}},
      {"bulle", 21, {a, autre}},
      {"epingle", 21, {b + pal + revcomp(pal) + a}},
      {"palindrome_pair", 20, {b.substr(0, 50) + pal.substr(0, 10) + revcomp(pal.substr(0, 10)) + a.substr(0, 50)}},
      {"k_court_branche", 5, {aleatoire(g, 600)}},
      {"k_court_pair", 6, {aleatoire(g, 600), aleatoire(g, 200)}},
  };
  (void)bulle;
  for (const auto& c : cas) {
    const auto aretes = aretes_de(c.textes, c.k);
    const auto attendus = chemins_attendus(aretes, c.k);
    for (Forme forme : {Forme::figee, Forme::construction, Forme::disque}) {
      const Resultat r = extraire(aretes, c.k, forme);
      std::vector<std::string> chemins = r.chemins;
      // The expected set is already sorted. Comparing vectors, not sets, also makes a path emitted
      // twice fail.
      std::sort(chemins.begin(), chemins.end());
      EXPECT_EQ(chemins, (std::vector<std::string>{attendus.begin(), attendus.end()}))
          << c.nom << " " << static_cast<int>(forme);
      verifier_partition(r, aretes, c.k);
    }
  }
}

TEST(UnbranchingPathExtractor, LinearGenomeIsOnePathInItsGreaterOrientation) {
  std::mt19937_64 g(5);
  const std::string a = aleatoire(g, 300);
  const Resultat r = extraire(aretes_de({a}, 21), 21, Forme::figee);
  ASSERT_EQ(r.chemins.size(), 1u);
  EXPECT_EQ(r.chemins[0], std::max(a, revcomp(a)));
  EXPECT_TRUE(r.boucles.empty());
}

TEST(UnbranchingPathExtractor, LoopsAreRotatedAndSplitAtPalindromes) {
  // k A's with the edge A..A -> A..A: one loop, emitted as k+1 T's.
  {
    const Resultat r = extraire({std::string(6, 'A'), std::string(6, 'T')}, 5, Forme::figee);
    EXPECT_TRUE(r.chemins.empty());
    EXPECT_EQ(r.boucles, std::vector<std::string>{"TTTTTT"});
  }
  // A perfect loop and its reverse complement: one sequence, closed, starting at the smallest k-mer.
  {
    const std::size_t k = 5;
    const std::string cycle = "ACGGTTCAGGCTTACC";  // rotation text of 16 k-mers
    const std::string texte = cycle + cycle.substr(0, k);
    const auto aretes = aretes_de({texte}, k);
    const Resultat r = extraire(aretes, k, Forme::figee);
    EXPECT_TRUE(r.chemins.empty());
    ASSERT_EQ(r.boucles.size(), 1u);
    const std::string& s = r.boucles[0];
    EXPECT_EQ(s.size(), cycle.size() + k);
    EXPECT_EQ(s.substr(0, k), s.substr(s.size() - k));
    // Starts from the greatest 5-mer, so any k-mer can replace it. Over both strands of this cycle
    // the smallest is AACCG, the reverse complement of CGGTT, and the loop may start with either
    // of them.
    std::string plus_petit = "TTTTT";
    for (std::size_t i = 0; i < cycle.size(); ++i) {
      const std::string x = texte.substr(i, k);
      plus_petit = std::min({plus_petit, x, revcomp(x)});
    }
    EXPECT_TRUE(s.substr(0, k) == plus_petit || s.substr(0, k) == revcomp(plus_petit)) << s;
    verifier_partition(r, aretes, k);
  }
  // A loop holding a self-complementary (k+1)-mer: U + rc(U) read circularly is its own reverse
  // complement. It comes out as two pieces: that window, then the rest of the cycle.
  {
    const std::size_t k = 5;
    std::mt19937_64 g(17);
    for (int essai = 0; essai < 200; ++essai) {
      const std::string u = aleatoire(g, 14);
      const std::string cycle = u + revcomp(u);
      const std::string texte = cycle + cycle.substr(0, k);
      const auto aretes = aretes_de({texte}, k);
      // A usable draw has no junction and 28 distinct (k+1)-mers, one per position of the cycle.
      // The reverse strand adds none, since the cycle is its own reverse complement.
      if (!chemins_attendus(aretes, k).empty() || aretes.size() != cycle.size()) continue;  // not a perfect loop
      const Resultat r = extraire(aretes, k, Forme::figee);
      verifier_partition(r, aretes, k);
      ASSERT_EQ(r.boucles.size(), 2u) << cycle;
      EXPECT_EQ(r.boucles[0].size(), k + 1);
      EXPECT_EQ(r.boucles[0], revcomp(r.boucles[0]));
      // The text has 28 + 5 = 33 letters, so this piece has 32 and holds 27 windows of six. With
      // the single window of the first piece, that makes the 28 of the cycle.
      EXPECT_EQ(r.boucles[1].size(), texte.size() - 1);
      return;
    }
    FAIL() << "no perfect self-complementary loop drawn";
  }
}

TEST(UnbranchingPathExtractor, SameListForAnyThreadCount) {
  std::mt19937_64 g(11);
  const auto aretes = aretes_de({aleatoire(g, 3000), aleatoire(g, 2000)}, 7);
  for (Forme forme : {Forme::figee, Forme::disque}) {
    std::vector<std::vector<std::string>> listes;
    for (int fils : {1, 4}) {
      tbb::task_arena arene(fils);
      arene.execute([&] {
        const Resultat r = extraire(aretes, 7, forme);
        // Paths and loops are joined again in emission order and left unsorted, so the comparison
        // covers the order as well as the content.
        listes.push_back(r.chemins);
        listes.back().insert(listes.back().end(), r.boucles.begin(), r.boucles.end());
      });
    }
    EXPECT_EQ(listes[0], listes[1]);
    EXPECT_GT(listes[0].size(), 100u);
  }
}

// The extraction that walks many paths at once and lets one walk stand for both ends of a path
// gives the list of the plain walk from every depart of every seed, in the same order; also when
// some links are cut on one side only, so that a path does not read the same from both ends.
TEST(UnbranchingPathExtractor, SharedWalksKeepTheSeedOrder) {
  std::mt19937_64 g(23);
  struct Cas {
    std::size_t k;
    std::vector<std::string> textes;
  };
  const std::string pal = aleatoire(g, 30);
  const std::vector<Cas> cas = {
      {7, {aleatoire(g, 3000), aleatoire(g, 2000)}},
      {9, {aleatoire(g, 4000)}},
      {6, {aleatoire(g, 300) + pal + revcomp(pal) + aleatoire(g, 300), aleatoire(g, 1500)}},
      {8, {aleatoire(g, 2500)}},
  };
  for (const auto& c : cas) {
    const auto aretes = aretes_de(c.textes, c.k);
    for (Forme forme : {Forme::figee, Forme::disque}) {
      for (int fils : {1, 4}) {
        for (bool coupes : {false, true}) {
          tbb::task_arena arene(fils);
          arene.execute([&] {
            auto index = indexer(aretes, c.k, forme);
            if (coupes) {
              // The keys are gathered first, so that no link is deleted while the index is being
              // traversed.
              std::vector<RtSeq> cles;
              index.keys([&](const RtSeq& cle) { cles.push_back(cle); });
              std::mt19937_64 h(7);
              for (const RtSeq& cle : cles) {
                if (h() % 16 != 0) continue;
                index.delete_outgoing(h() % 2 ? cle : cle.complement_view(), static_cast<unsigned>(h() % 4));
              }
            }
            gc::UnbranchingPathExtractor x(index, c.k);
            // The paths-only call has to come first: the full extraction empties the links, while
            // this one must leave them in place for the next call.
            const auto seules = x.extract_unbranching_paths().first;
            const auto tout = x.extract_unbranching_paths_and_loops();
            // Must hold before the loop, which reads tout at every index of seules. What follows
            // that prefix in tout is not compared here.
            ASSERT_GE(tout.size(), seules.size());
            EXPECT_GT(seules.size(), 50u);
            for (std::size_t i = 0; i < seules.size(); ++i)
              ASSERT_EQ(tout[i].to_string_seq(), seules[i].to_string_seq())
                  << "k=" << c.k << " forme " << static_cast<int>(forme) << " fils " << fils << " coupes " << coupes
                  << " chemin " << i;
          });
        }
      }
    }
  }
}

TEST(UnbranchingPathExtractor, TraceSwitchesWriteTheirLines) {
  ::setenv("GASM_WALK_DEBUG", "0", 1);  // on whatever the value
  ::setenv("GASM_DBG", "", 1);
  {
    // An empty index: no ranges, no sequence.
    ci::DeBruijnExtensionIndex vide(5);
    vide.figer();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(gc::UnbranchingPathExtractor(vide, 5).extract_unbranching_paths_and_loops().empty());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[paths] 0 jonctions, 0 séquences gardées\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[extract] 0 chemins/boucles : []\n"), std::string::npos) << err;
  }
  {
    // Two dead-end junctions joined by one (k+1)-mer: one sequence of k+1 letters.
    const Resultat attendu{{std::max(std::string("ACCGTA"), revcomp("ACCGTA"))}, {}};
    // Both strands are indexed, giving four oriented k-mers, yet the trace counts two junctions
    // because a k-mer and its reverse complement count as one. The sequence expected is TACGGT,
    // greater than ACCGTA.
    auto index = indexer(aretes_de({"ACCGTA"}, 5), 5, Forme::figee);
    // Capture starts once the index is built, so the text examined comes from the extraction
    // alone.
    testing::internal::CaptureStderr();
    const auto l = gc::UnbranchingPathExtractor(index, 5).extract_unbranching_paths_and_loops();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].to_string_seq(), attendu.chemins[0]);
    EXPECT_NE(err.find("[paths] 2 jonctions, 1 séquences gardées\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[walk] STOP après 0 pas"), std::string::npos) << err;
    EXPECT_NE(
        err.find("[extract] 1 chemins/boucles : [\"" + attendu.chemins[0] + ".." + attendu.chemins[0] + "(6bp)\"]"),
        std::string::npos)
        << err;
  }
  ::unsetenv("GASM_WALK_DEBUG");
  ::unsetenv("GASM_DBG");
}
