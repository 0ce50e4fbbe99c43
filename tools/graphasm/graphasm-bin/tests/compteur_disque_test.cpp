#include "orvan/graphasm/bin/compteur_disque.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/graphasm/core_types/fichiers.hpp"

namespace gb = orvan::graphasm::bin;
namespace ct = orvan::graphasm::core_types;
using ct::CleKmer;

namespace {
std::vector<std::pair<CleKmer, std::uint32_t>> tout(gb::Fusion& f) {
  std::vector<std::pair<CleKmer, std::uint32_t>> out;
  while (auto e = f.next()) out.push_back(*e);
  return out;
}
// The same stream through pour_chaque, compiled for the key's word count.
std::vector<std::pair<CleKmer, std::uint32_t>> tout_par_mots(gb::Fusion& f, std::size_t k) {
  const std::size_t mots = ct::rtseq::mots_utiles(k);
  std::vector<std::pair<CleKmer, std::uint32_t>> out;
  const auto recevoir = [&](const std::uint64_t* w, std::uint32_t c) {
    out.emplace_back(CleKmer::depuis_mots(std::span<const std::uint64_t>(w, mots), k), c);
  };
  switch (mots) {
    case 1:
      f.pour_chaque<1>(recevoir);
      break;
    case 2:
      f.pour_chaque<2>(recevoir);
      break;
    case 3:
      f.pour_chaque<3>(recevoir);
      break;
    default:
      f.pour_chaque<4>(recevoir);
      break;
  }
  return out;
}
CleKmer cle(std::uint64_t w0, std::uint64_t w1 = 0) {
  CleKmer c;
  c.mots = {w0, w1, 0, 0};
  return c;
}
// The plain tally of keys drawn from a list by their index: a count per index, then every key
// drawn in ascending order with the counts of its copies in the list summed. The same list as a
// map of keys updated per draw, for a search per draw fewer (the tests draw some 400,000).
struct TallyParTirage {
  explicit TallyParTirage(const std::vector<CleKmer>& c) : cles(c), comptes(c.size(), 0), tirees(c.size(), false) {}
  void tirer(std::size_t i, bool compter) {
    comptes[i] += compter;
    tirees[i] = true;
  }
  std::vector<std::pair<CleKmer, std::uint32_t>> liste() const {
    std::vector<std::pair<CleKmer, std::uint32_t>> l;
    for (std::size_t i = 0; i < cles.size(); ++i)
      if (tirees[i]) l.emplace_back(cles[i], comptes[i]);
    std::sort(l.begin(), l.end());
    std::size_t n = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (n > 0 && l[n - 1].first == l[i].first) {
        l[n - 1].second += l[i].second;
      } else {
        l[n++] = l[i];
      }
    }
    l.resize(n);
    return l;
  }
  const std::vector<CleKmer>& cles;
  std::vector<std::uint32_t> comptes;
  std::vector<bool> tirees;
};
}  // namespace

TEST(Seaux, FlushesCountMarkedOccurrencesPerRunAndMergeSumsRuns) {
  // k = 32 keeps the mark in a word of its own; k = 31 in bit 63 of the key word; k = 64 spans two words.
  for (std::size_t k : {31u, 32u, 64u}) {
    auto s = gb::Seaux::avec_budget(k, 1, 1 << 20);
    const std::uint64_t haut = k == 31 ? (1ULL << 61) : (1ULL << 63);  // the top used bit
    const CleKmer x = cle(haut | 5, k == 64 ? 9 : 0), y = cle(7);
    const CleKmer lot1[] = {x, x, x, y};
    s->ajouter(0, lot1, true);
    const CleKmer lot2[] = {x, x};
    s->ajouter(0, lot2, false);
    s->vider();
    s->ajouter(0, lot1, false);  // second run: presence only
    s->sceller();
    EXPECT_EQ(s->bornes(0), (std::pair<std::size_t, std::size_t>{0, 65536}));
    // Two runs: {x:3, y:1} then {x:0, y:0}; the data file holds 4 records.
    EXPECT_EQ(s->octets_de_tri(0), 4 * (8 * ct::rtseq::mots_utiles(k) + 4));
    auto f = s->trier(0);
    auto attendu = std::vector<std::pair<CleKmer, std::uint32_t>>{{y, 1}, {x, 3}};
    EXPECT_EQ(tout(*f), attendu) << "k=" << k;
    // A second merge reopens the merged file without rewriting it.
    const auto avant = std::filesystem::last_write_time(s->dossier() / "merged_0");
    auto g = s->trier(0);
    EXPECT_EQ(tout(*g), attendu);
    EXPECT_EQ(std::filesystem::last_write_time(s->dossier() / "merged_0"), avant);
  }
}

// Runs above a few thousand records are spread by their top bits before sorting: the merged
// counts must match a plain tally, the mark in the key word (k = 31) or in a word of its own.
TEST(Seaux, LargeRunsCountLikeAPlainTally) {
  // Runs of every slicing width, keys mostly distinct or repeated, and keys whose first word is
  // small (the slices then come from lower bits).
  struct Cas {
    std::size_t occurrences, distinctes;
    std::uint64_t masque_premier;
  };
  const Cas cas[] = {{40000, 5000, ~0ULL}, {140000, 90000, ~0ULL}, {140000, 50, ~0ULL}, {100000, 30000, 0xFFFFF}};
  for (const Cas& x : cas) {
    for (std::size_t k : {31u, 32u, 64u, 77u}) {
      auto s = gb::Seaux::avec_budget(k, 1, 256 << 20);
      std::mt19937_64 g(k);
      std::vector<CleKmer> distinctes(x.distinctes);
      for (auto& c : distinctes) {
        const std::uint64_t w[4] = {g() & x.masque_premier, g(), g(), g()};
        c = CleKmer::depuis_mots(w, k);
      }
      TallyParTirage attendu(distinctes);
      std::vector<CleKmer> comptees, presentes;
      for (std::size_t i = 0; i < x.occurrences; ++i) {
        const std::size_t j = g() % distinctes.size();
        const bool compter = g() % 3 != 0;
        (compter ? comptees : presentes).push_back(distinctes[j]);
        attendu.tirer(j, compter);
      }
      s->ajouter(0, comptees, true);
      s->ajouter(0, presentes, false);
      s->sceller();
      auto f = s->trier(0);
      const std::vector<std::pair<CleKmer, std::uint32_t>> vu = tout(*f);
      const std::vector<std::pair<CleKmer, std::uint32_t>> compte = attendu.liste();
      EXPECT_EQ(vu, compte) << "k=" << k << " occurrences=" << x.occurrences << " distinct=" << x.distinctes;
    }
  }
}

TEST(Seaux, BucketsFollowPartitionRangesAndFolderIsRemoved) {
  auto s = gb::Seaux::avec_budget(21, 10, 0);
  EXPECT_EQ(s->cellules(), 1u);  // a budget too small still gives one cell
  EXPECT_EQ(gb::seau_de(6553, 10), 0u);
  EXPECT_EQ(gb::seau_de(6554, 10), 1u);
  EXPECT_EQ(s->bornes(1), (std::pair<std::size_t, std::size_t>{6554, 13108}));
  const CleKmer un[] = {cle(1)};
  s->ajouter(0, un, true);
  EXPECT_TRUE(s->plein());
  s->vider();
  EXPECT_FALSE(s->plein());
  s->sceller();
  std::size_t avec_run = 0;
  for (std::size_t i = 0; i < 10; ++i) {
    auto f = s->trier(i);  // empty buckets still give a stream
    avec_run += !tout(*f).empty();
  }
  EXPECT_EQ(avec_run, 1u);
  const auto dossier = s->dossier();
  auto t = gb::Seaux::avec_budget(21, 1, 0);
  EXPECT_NE(t->dossier(), dossier);
  s.reset();
  EXPECT_FALSE(std::filesystem::exists(dossier));
}

// A spent bucket's files and then the folder go to the cleaning thread: once it is done they are
// gone, while the buckets not yet spent stay readable in between.
TEST(Seaux, SpentBucketsAndTheFolderAreRemovedByTheCleaner) {
  auto s = gb::Seaux::avec_budget(21, 4, 1 << 20);
  const CleKmer cles[] = {cle(1), cle(2), cle(0x9e3779b97f4a7c15ULL), cle(0x7f4a7c159e3779b9ULL)};
  s->ajouter(0, cles, true);
  s->vider();
  s->sceller();
  s->jeter(0);
  s->jeter(2);
  gb::attendre_nettoyage();
  for (std::size_t i = 0; i < 4; ++i) {
    const bool garde = i % 2 == 1;
    EXPECT_EQ(std::filesystem::exists(s->path(i)), garde) << i;
    EXPECT_EQ(std::filesystem::exists(s->idx(i)), garde) << i;
  }
  std::size_t restants = 0;
  for (std::size_t i : {1u, 3u}) restants += tout(*s->fusion(i)).size();
  const auto dossier = s->dossier();
  s->confier_au_nettoyage();
  EXPECT_TRUE(s->dossier().empty());
  s.reset();
  gb::attendre_nettoyage();
  EXPECT_FALSE(std::filesystem::exists(dossier));
  std::size_t total = 0;
  for (const CleKmer& c : cles) total += gb::seau_de(ct::rtseq::partition_de(c), 4) % 2 == 1;
  EXPECT_EQ(restants, total);
}

TEST(Fusion, DamagedRunFilesAreRefused) {
  const auto d = std::filesystem::temp_directory_path() / ("graphasm_fusion_" + std::to_string(::getpid()));
  std::filesystem::create_directories(d);
  auto ecrire = [&](const char* nom, std::size_t octets) {
    std::ofstream f(d / nom, std::ios::binary);
    for (std::size_t i = 0; i < octets; ++i) f.put(i == 0 ? 2 : 0);
  };
  struct Cas {
    std::size_t donnees, index;
    const char* message;
  } cas[] = {{24, 12, "index de runs tronqué"},
             {12, 8, "run k-mer tronqué"},  // index says 2 records of 12 bytes
             {36, 8, "index de runs incomplet"}};
  for (const auto& c : cas) {
    ecrire("d", c.donnees);
    ecrire("i", c.index);
    try {
      gb::Fusion f(d / "d", d / "i", 21, 1);
      ADD_FAILURE() << c.message;
    } catch (const orvan::base::Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  ecrire("d", 0);
  ecrire("i", 0);
  gb::Fusion vide(d / "d", d / "i", 21, 1);
  EXPECT_FALSE(vide.next().has_value());
  std::filesystem::remove_all(d);
}

// Several flushes of very different sizes (small runs sorted whole, large ones spread first;
// the flush scratch is reused and outgrown): the direct merge of the runs lists exactly the
// plain tally, like the merged file, and writes no merged file.
TEST(Seaux, DirectMergeOfReusedFlushesCountsLikeAPlainTally) {
  for (std::size_t k : {21u, 32u, 64u, 77u}) {
    auto s = gb::Seaux::avec_budget(k, 3, 256 << 20);
    std::mt19937_64 g(k + 1);
    std::vector<CleKmer> distinctes(20000);
    for (auto& c : distinctes) {
      const std::uint64_t w[4] = {g(), g(), g(), g()};
      c = CleKmer::depuis_mots(w, k);
    }
    TallyParTirage attendu(distinctes);
    for (std::size_t lot : {60000u, 500u, 9000u, 150000u, 0u, 20u}) {
      std::vector<CleKmer> comptees, presentes;
      for (std::size_t i = 0; i < lot; ++i) {
        const std::size_t j = g() % distinctes.size();
        const bool compter = g() % 4 != 0;
        (compter ? comptees : presentes).push_back(distinctes[j]);
        attendu.tirer(j, compter);
      }
      s->ajouter(0, comptees, true);
      s->ajouter(0, presentes, false);
      s->vider();
    }
    s->sceller();
    std::vector<std::pair<CleKmer, std::uint32_t>> direct;
    for (std::size_t i = 0; i < 3; ++i) {
      auto f = s->fusion(i);
      const auto v = tout(*f);
      EXPECT_FALSE(std::filesystem::exists(s->dossier() / ("merged_" + std::to_string(i))));
      auto m = s->trier(i);
      EXPECT_EQ(tout(*m), v) << "k=" << k << " bucket " << i;
      auto par_mots = s->fusion(i);
      EXPECT_EQ(tout_par_mots(*par_mots, k), v) << "k=" << k << " bucket " << i;
      for (const auto& e : v) {
        const auto [a, b] = s->bornes(i);
        const std::uint32_t h = ct::rtseq::partition_de(e.first);
        EXPECT_TRUE(h >= a && h < b);
      }
      direct.insert(direct.end(), v.begin(), v.end());
    }
    std::sort(direct.begin(), direct.end());
    EXPECT_EQ(direct, attendu.liste()) << "k=" << k;
  }
}

// Runs of keys into one bucket, `runs` of them, run r holding `taille(r, g)` keys made by
// `cle(r, g)`, each run added and flushed: the merge lists every key once, ascending, with the sum of
// its counts.
template <class Taille, class Cle>
void fusion_des_runs(std::size_t k, std::size_t runs, std::uint64_t graine, Taille taille, Cle cle,
                     const std::string& cas) {
  auto s = gb::Seaux::avec_budget(k, 1, 64 << 20);
  std::mt19937_64 g(graine);
  std::map<CleKmer, std::uint32_t> attendu;
  for (std::size_t r = 0; r < runs; ++r) {
    std::vector<CleKmer> comptees;
    const std::size_t n = taille(r, g);
    for (std::size_t i = 0; i < n; ++i) {
      comptees.push_back(cle(r, g));
      ++attendu[comptees.back()];
    }
    s->ajouter(0, comptees, true);
    s->vider();
  }
  s->sceller();
  const std::vector<std::pair<CleKmer, std::uint32_t>> liste(attendu.begin(), attendu.end());
  auto f = s->fusion(0);
  EXPECT_EQ(tout(*f), liste) << cas;
  auto par_mots = s->fusion(0);
  EXPECT_EQ(tout_par_mots(*par_mots, k), liste) << cas;
  // The merges of adjoining word-0 intervals, one after the other, are the whole stream: cuts at
  // even widths of word 0's used bits, and at a key's own word 0 and the value after it (the key
  // opens or closes a piece), some pieces empty.
  const unsigned bits = static_cast<unsigned>(std::min<std::size_t>(2 * k, 64));
  const auto mot0 = [&](std::size_t i) {
    return liste.empty() ? std::uint64_t{0} : liste[i % liste.size()].first.mots[0];
  };
  const std::vector<std::vector<std::uint64_t>> decoupes = {
      {std::uint64_t{1} << (bits - 1)},
      {(std::uint64_t{1} << (bits - 1)) >> 1, std::uint64_t{1} << (bits - 1), std::uint64_t{3} << (bits - 2)},
      {mot0(liste.size() / 2), mot0(liste.size() / 2) + 1, mot0(liste.size() / 2) + 2},
      {1, mot0(liste.size() - 1)}};
  for (const auto& d : decoupes) {
    std::vector<std::pair<CleKmer, std::uint32_t>> bout_a_bout;
    std::uint64_t debut = 0;
    for (std::size_t q = 0; q <= d.size(); ++q) {
      const std::uint64_t fin = q < d.size() ? d[q] - 1 : ~std::uint64_t{0};
      if (q < d.size() && d[q] <= debut) continue;
      auto f = s->fusion(0, debut, fin);
      const auto morceau = q % 2 == 0 ? tout_par_mots(*f, k) : tout(*f);
      for (const auto& e : morceau) EXPECT_TRUE(e.first.mots[0] >= debut && e.first.mots[0] <= fin) << cas;
      bout_a_bout.insert(bout_a_bout.end(), morceau.begin(), morceau.end());
      if (q < d.size()) debut = d[q];
    }
    EXPECT_EQ(bout_a_bout, liste) << cas << ", " << d.size() + 1 << " pieces";
  }
}

// Any number of runs, equal keys spread over several of them and runs that end early.
TEST(Fusion, ManyRunsSumSharedKeys) {
  for (std::size_t runs : {1u, 2u, 3u, 7u, 8u, 9u, 17u}) {
    fusion_des_runs(
        33, runs, runs,
        [](std::size_t r, std::mt19937_64& g) -> std::size_t {
          return 1 + g() % (r % 3 == 0 ? 20 : 400);
        },  // some runs far shorter
        [](std::size_t, std::mt19937_64& g) {
          const std::uint64_t w[2] = {g() % 64, g() % 4};  // few distinct keys: shared by runs
          return CleKmer::depuis_mots(w, 33);
        },
        std::to_string(runs) + " runs");
  }
}

// Keys of 32 bases or more whose first word is all ones (the largest first words, which a merge may
// also use to mark a spent run), some of them all ones in every word, come out last, in order and
// fully summed, while runs are spent around them, at every word count. One large flush of keys whose top bits are all
// zero puts them in few slices of the flush's spread, which must sort them all the same.
TEST(Fusion, KeysWithFirstWordAllOnesAndFlushesOfFewSlices) {
  for (std::size_t k : {32u, 64u, 96u, 128u}) {
    fusion_des_runs(
        k, 10, k,
        [](std::size_t r, std::mt19937_64& g) -> std::size_t {
          return r == 4 ? 20000 : 1 + g() % (r % 2 == 0 ? 5 : 60);
        },
        [k](std::size_t r, std::mt19937_64& g) {
          const bool haut = r != 4 && g() % 3 == 0;
          // Some keys all ones in every used bit: the largest key there is, still before a spent run.
          const bool tout = haut && g() % 4 == 0;
          const std::uint64_t autre = tout ? ~std::uint64_t{0} : g() % 3;
          const std::uint64_t w[4] = {haut ? ~std::uint64_t{0} : g() % 8, autre, tout ? autre : g() % 3,
                                      tout ? autre : g() % 3};
          return CleKmer::depuis_mots(w, k);
        },
        "k=" + std::to_string(k));
  }
}

// Large flushes of short keys: below 8 bases word 0 has fewer than the 16 used bits the flush's
// slices are cut from, and the flush counts its slices itself; from 8 on it takes the counts kept
// as the keys were added (8 bases: exactly 16 bits). Slices of one to thousands of records, their
// ends anywhere within a line.
TEST(Fusion, LargeFlushesOfShortKeysAroundTheSixteenBits) {
  for (std::size_t k : {3u, 7u, 8u, 9u, 13u}) {
    fusion_des_runs(
        k, 4, k + 100, [](std::size_t r, std::mt19937_64&) -> std::size_t { return r == 1 ? 300 : 30000 + 7 * r; },
        [k](std::size_t, std::mt19937_64& g) {
          const std::uint64_t w[1] = {g() % 2 == 0 ? g() % 97 : g()};
          return CleKmer::depuis_mots(w, k);
        },
        "k=" + std::to_string(k));
  }
}

// Flushes of 2^19 records or more are cut into more than 2^16 slices, the lower step taking more
// bits than the upper one; below 18 used bits (8 and 9 bases) the slices take only the bits there
// are. One to three words, the slices' counts kept as the keys came or counted by the flush, few
// distinct keys (long runs of equal keys in a slice) or many.
TEST(Fusion, FlushesOfMoreThanTwoToTheSixteenSlices) {
  struct Cas {
    std::size_t k;
    std::uint64_t distinctes;  // 0: any key
  };
  for (const Cas c : {Cas{8, 0}, Cas{21, 0}, Cas{21, 5000}, Cas{33, 0}, Cas{77, 0}}) {
    fusion_des_runs(
        c.k, 2, c.k + 1000, [](std::size_t r, std::mt19937_64&) -> std::size_t { return r == 0 ? 540000 : 300; },
        [c](std::size_t, std::mt19937_64& g) {
          std::uint64_t w[4] = {g(), g(), g(), g()};
          if (c.distinctes != 0) {
            // A few thousand keys, each word of them spread over all its bits.
            const std::uint64_t x = (g() % c.distinctes + 1) * 0x9E3779B97F4A7C15ull;
            for (std::uint64_t j = 0; j < 4; ++j) w[j] = (x ^ (x >> 29) ^ (j << 40)) * 0xBF58476D1CE4E5B9ull;
          }
          return CleKmer::depuis_mots(w, c.k);
        },
        "k=" + std::to_string(c.k) + ", " + std::to_string(c.distinctes) + " distinct");
  }
}

// The workers share one store of buffer space: a worker alone may fill all of it before the flush
// is called (with a buffer per worker and bucket, it was called once that worker's own share of a
// bucket was full), and keys added after the store is spent, up to several times its size, are
// still counted exactly, from both workers, in several flushes.
TEST(Seaux, OneWorkerFillsTheSharedStoreAndKeysPastItAreCounted) {
  for (std::size_t k : {21u, 77u}) {
    const std::size_t W = k / 32 + 1;
    // 4096 records per worker and bucket, whatever the number of workers.
    const std::size_t fils = gb::Seaux::avec_budget(k, 2, 0)->fils();
    if (fils < 2) GTEST_SKIP() << "one worker only";
    auto s = gb::Seaux::avec_budget(k, 2, fils * 2 * 4096 * 8 * W);
    ASSERT_EQ(s->cellules(), 4096u);
    const std::size_t capacite = fils * 2 * s->cellules();
    std::mt19937_64 g(k + 7);
    std::vector<CleKmer> distinctes(30000);
    for (auto& c : distinctes) {
      const std::uint64_t w[4] = {g(), g(), g(), g()};
      c = CleKmer::depuis_mots(w, k);
    }
    TallyParTirage attendu(distinctes);
    auto ajouter = [&](std::size_t fil, std::size_t n) {
      std::vector<CleKmer> lot;
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = g() % distinctes.size();
        lot.push_back(distinctes[j]);
        attendu.tirer(j, true);
      }
      s->ajouter(fil, lot, true);
    };
    std::size_t ajoutees = 0;
    while (!s->plein() && ajoutees < 2 * capacite) {
      ajouter(0, 32);
      ajoutees += 32;
    }
    EXPECT_TRUE(s->plein()) << "k=" << k;
    // Half the store is far more than worker 0's share of it, a (fils)th.
    EXPECT_GT(ajoutees, capacite / 2) << "k=" << k;
    EXPECT_LE(ajoutees, capacite) << "k=" << k;
    ajouter(1, 3 * capacite);
    ajouter(0, 1000);
    s->vider();
    EXPECT_FALSE(s->plein());
    ajouter(1, 5000);
    s->sceller();
    std::vector<std::pair<CleKmer, std::uint32_t>> vu;
    for (std::size_t i = 0; i < 2; ++i) {
      const auto v = tout(*s->fusion(i));
      vu.insert(vu.end(), v.begin(), v.end());
    }
    std::sort(vu.begin(), vu.end());
    EXPECT_EQ(vu, attendu.liste()) << "k=" << k;
  }
}
