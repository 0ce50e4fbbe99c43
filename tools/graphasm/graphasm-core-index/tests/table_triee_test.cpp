/*
 * Builds sorted k-mer tables from random keys and checks them against an ordered map that holds
 * the same keys and counts. Keys go into partition tables, a builder absorbs these range by range
 * from partition 0 up, and the finished table is queried by position, walked by blocks, deposited
 * to disk and read back. The in-memory result, or a plain one-at-a-time computation, serves as the
 * expected value for the batched, deposited and pre-sorted paths. Seeds are fixed, so a failure
 * repeats with the same keys. The tests share two things outside their own variables: the
 * GASM_HIST_DOUBLE environment variable, which changes histogram weights, and one temporary
 * directory per process.
 */
#include "orvan/graphasm/core_index/table_triee.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <tuple>

#include "orvan/base/error.hpp"
#include "outils.hpp"

namespace ci = orvan::graphasm::core_index;
namespace ct = orvan::graphasm::core_types;
using ct::CleKmer;

namespace {
// Partition first, then key: this is the order of the sorted table, so the rank of a key while
// iterating over a Reference is also its expected position in the table. Plain key order would not
// do, since the partition comes from a multiplied first word and does not grow with the key.
struct Ordre {
  bool operator()(const CleKmer& a, const CleKmer& b) const {
    const auto pa = ct::rtseq::partition_de(a), pb = ct::rtseq::partition_de(b);
    return pa != pb ? pa < pb : a < b;
  }
};
using Reference = std::map<CleKmer, std::uint32_t, Ordre>;

// Puts the same keys and counts in the partition tables and in the returned map. The keys are
// distinct, so each insertion creates its entry and v is stored as the initial value; nothing is
// accumulated. Each key must go to the table of its own partition, because the builder takes
// partitions in order.
Reference remplir(ci::TablesPartitions<std::uint32_t>& tables, std::mt19937_64& g, std::size_t n, std::size_t k) {
  Reference ref;
  for (const auto& c : essais::cles_distinctes(g, n, k)) {
    const std::uint32_t v = static_cast<std::uint32_t>(g() % 5);  // 0: seen for presence only
    tables[ct::rtseq::partition_de(c)].table.obtenir_ou_inserer(c, v);
    ref[c] = v;
  }
  return ref;
}

// A sorted table of n random keys of size k, built from its tables in one go.
ci::TableTriee table_aleatoire(std::mt19937_64& g, std::size_t n, std::size_t k) {
  // The tables only live until the builder has absorbed them; the returned table stands on its
  // own. One range from 0 to NB_PARTITIONS covers everything, which finir requires.
  ci::TablesPartitions<std::uint32_t> tables(k);
  remplir(tables, g, n, k);
  ci::ConstructeurTrie c(k);
  c.absorber(tables, 0, ct::NB_PARTITIONS);
  return c.finir();
}

// The process id keeps test processes running at the same time out of each other's files. Within
// one process every call gives the same directory, so a test that uses it removes it at its end.
std::filesystem::path dossier_temp() {
  auto d = std::filesystem::temp_directory_path() / ("graphasm_trie_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(d);
  return d;
}

using Corps =
    std::function<void(std::span<const std::uint32_t>, std::span<const std::uint64_t>, std::span<const std::uint32_t>)>;
// The table's blocks given to f through one of its two readers: pour_chaque_bloc, or
// lire_chaque_bloc into two sets of arrays taken in turn, left with other values of other sizes
// by the block before (as a reader one block ahead leaves them).
void par_blocs(const ci::TableTriee& t, bool dans_nos_tableaux, const Corps& f) {
  if (!dans_nos_tableaux) return t.pour_chaque_bloc(f);
  std::array<ci::TableTriee::BlocLu, 2> lus;
  for (auto& b : lus) {
    // The stale sizes differ from what a block needs: 300 bounds where a block has 257, for
    // instance. A reader that appended, or kept the old length, would hand f leftover sevens.
    b.bornes.assign(300, 7);
    b.mots.assign(5000, 7);
    b.comptes.assign(2000, 7);
  }
  std::size_t i = 0;
  // The first function says where the next block is written, the second consumes it. Only the
  // second advances i, so both see the same element for one block, and the next block goes to the
  // other one.
  t.lire_chaque_bloc([&]() -> ci::TableTriee::BlocLu& { return lus[i % 2]; },
                     [&] {
                       const ci::TableTriee::BlocLu& b = lus[i++ % 2];
                       f(b.bornes, b.mots, b.comptes);
                     });
}
}  // namespace

TEST(TableTriee, BuiltInRangesHoldsEveryKeyInTableOrder) {
  ::unsetenv("GASM_HIST_DOUBLE");
  std::mt19937_64 g(5);
  for (std::size_t k : {22u, 33u, 65u}) {
    ci::TablesPartitions<std::uint32_t> tables(k);
    const Reference ref = remplir(tables, g, 6000, k);
    ci::ConstructeurTrie c(k);
    // Three adjoining ranges of very different widths: each starts where the one before ended, and
    // the last ends at NB_PARTITIONS. Splitting the work this way must not show in the finished
    // table.
    c.absorber(tables, 0, 10);
    c.absorber(tables, 10, 40000);
    c.absorber(tables, 40000, ct::NB_PARTITIONS);
    auto r = c.finir_avec_comptage();
    const ci::TableTriee& t = r.table;
    ASSERT_EQ(t.len(), ref.size());
    std::size_t i = 0;
    std::uint64_t nonnuls = 0;
    std::vector<std::uint64_t> hist;
    for (const auto& [cle, v] : ref) {
      EXPECT_EQ(t.position_cle(cle), i);
      EXPECT_EQ(t.compte(i), v);
      nonnuls += v != 0;
      if (v) {
        // Entry v - 1 stands for the count v, and zero counts have no entry. Growing only to the
        // largest count seen matters, since comparing vectors also compares their lengths: with
        // counts up to 4 the histogram has 4 entries.
        if (hist.size() < v) hist.resize(v);
        hist[v - 1] += 2;  // unset GASM_HIST_DOUBLE weighs 2
      }
      ++i;
    }
    EXPECT_EQ(r.nonnuls, nonnuls);
    EXPECT_EQ(r.histogramme, hist);
    // Batched search agrees with the single one, including absent keys.
    const auto absents = essais::cles_distinctes(g, 64, k);
    std::vector<CleKmer> lot;
    // Even slots take present keys of rank 100 * j (0, 200, 400, 600) and odd slots take freshly
    // drawn keys, so hits and misses alternate within one batch.
    for (std::size_t j = 0; j < 8; ++j) lot.push_back(j % 2 ? absents[j] : std::next(ref.begin(), j * 100)->first);
    std::pair<bool, std::size_t> out[8];
    t.positions_lot(lot, out);
    // The position is compared only for keys that are found; for an absent key just the flag
    // counts.
    for (std::size_t j = 0; j < 8; ++j) {
      const auto p = t.position_cle(lot[j]);
      EXPECT_EQ(out[j].first, p.has_value());
      if (p) {
        EXPECT_EQ(out[j].second, *p);
      }
    }
  }
}

// Two keys of count 3 end up in entry 2 of the histogram. At weight 2 that entry is 2 * 2 = 4, and
// at weight 1 it is 2. Only the exact value "0" gives weight 1: an unset variable, "1" and even
// "00" give weight 2.
TEST(TableTriee, HistogramWeightFollowsTheSwitch) {
  struct Cas {
    const char* valeur;
    std::uint64_t attendu;
  } cas[] = {{nullptr, 4}, {"0", 2}, {"00", 4}, {"1", 4}};
  for (const auto& c : cas) {
    if (c.valeur) {
      ::setenv("GASM_HIST_DOUBLE", c.valeur, 1);
    } else {
      ::unsetenv("GASM_HIST_DOUBLE");
    }
    // Everything is rebuilt after the variable is set, so the whole construction runs under the
    // value being tested.
    ci::TablesPartitions<std::uint32_t> tables(21);
    std::mt19937_64 g(6);
    for (const auto& k : essais::cles_distinctes(g, 2, 21)) {
      tables[ct::rtseq::partition_de(k)].table.obtenir_ou_inserer(k, 3);
    }
    ci::ConstructeurTrie t(21);
    t.absorber(tables, 0, ct::NB_PARTITIONS);
    EXPECT_EQ(t.finir_avec_comptage().histogramme, (std::vector<std::uint64_t>{0, 0, c.attendu}));
  }
  ::unsetenv("GASM_HIST_DOUBLE");
}

// A list of counts, short or long enough for its small counts to be tallied apart, adds to a
// histogram what one count at a time would: zeros left out, the small counts' bound (64, 65),
// large counts, and a histogram already longer or shorter than the largest count.
TEST(TableTriee, HistogramOfShortAndLongCountListsMatchesOneCountAtATime) {
  struct Cas {
    const char* nom;
    std::size_t n;
    std::uint32_t plafond;  // counts drawn in [0, plafond], mostly small
    std::size_t deja;       // the histogram's entries before
  };
  const Cas cas[] = {
      {"short", 100, 300, 0},
      {"long, small counts only", 10003, 40, 0},
      {"long, past 64", 20000, 70, 5},
      {"long, large counts", 9000, 100000, 0},
      {"long, into a longer histogram", 5000, 10, 200},
      {"long, zeros only", 4096, 0, 3},
  };
  std::mt19937_64 g(31);
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    std::vector<std::uint32_t> comptes(c.n);
    for (auto& v : comptes) {
      // Half the keys seen once, the rest anywhere up to the bound.
      v = g() % 2 == 0 ? std::min<std::uint32_t>(1, c.plafond) : static_cast<std::uint32_t>(g() % (c.plafond + 1));
    }
    // The random draw might miss the two values on either side of the bound, so they are forced in
    // wherever the case's ceiling allows them.
    if (c.plafond >= 65) comptes[7] = 64, comptes[8] = 65;
    // Existing entries start at 9 rather than 0, which tells adding to the histogram apart from
    // overwriting it.
    std::vector<std::uint64_t> h(c.deja, 9), attendu = h;
    for (std::uint32_t v : comptes) {
      // Without this skip, v - 1 would wrap around to the largest 32-bit value and the resize and
      // index below would be wrong.
      if (v == 0) continue;
      if (attendu.size() < v) attendu.resize(v, 0);
      attendu[v - 1] += 3;
    }
    // Weight 3 is applied to the histogram only; the returned number counts nonzero entries once
    // each. A list holding 64 twice adds 6 to entry 63 and 2 to the result.
    const std::uint64_t nonnuls = ci::ajouter_histogramme(h, comptes, 3);
    EXPECT_EQ(h, attendu);
    EXPECT_EQ(nonnuls, static_cast<std::uint64_t>(
                           std::count_if(comptes.begin(), comptes.end(), [](std::uint32_t v) { return v != 0; })));
  }
}

TEST(TableTriee, RetainDepositAndReload) {
  std::mt19937_64 g(8);
  const std::size_t k = 40;
  ci::TablesPartitions<std::uint32_t> tables(k);
  Reference ref = remplir(tables, g, 8000, k);
  const auto dossier = dossier_temp();
  // The first pass builds in memory, filters, then deposits; the second has the builder write to
  // disk as it goes, with no filtering. Both must leave a table that reads and reloads alike.
  for (bool en_cours : {false, true}) {
    ci::TablesPartitions<std::uint32_t> copie(k);
    for (const auto& [c, v] : ref) copie[ct::rtseq::partition_de(c)].table.obtenir_ou_inserer(c, v);
    auto c = en_cours ? ci::ConstructeurTrie::vers_disque(k, dossier / "k1mers_K40.depot") : ci::ConstructeurTrie(k);
    c.absorber(copie, 0, ct::NB_PARTITIONS);
    ci::TableTriee t = c.finir();
    if (!en_cours) {
      // Counts are drawn from 0 to 4, so this keeps 2, 3 and 4. It runs before the deposits so
      // that the key file and the count file describe the same filtered entries.
      t.retain([](std::uint32_t v) { return v >= 2; });
      t.deposer(dossier / "k1mers_K40.depot");
      t.deposer_comptes(dossier / "k1mers_K40.comptes");
    }
    ASSERT_TRUE(std::filesystem::exists(dossier / "k1mers_K40.comptes"));
    std::vector<std::pair<CleKmer, std::uint32_t>> attendu;
    for (const auto& [cle, v] : ref) {
      if (en_cours || v >= 2) attendu.emplace_back(cle, v);
    }
    ASSERT_EQ(t.len(), attendu.size());
    std::size_t i = 0;
    t.pour_chaque_cle([&](const CleKmer& cle) { EXPECT_EQ(cle, attendu[i++].first); });
    EXPECT_EQ(i, attendu.size());
    std::size_t j = 0;
    t.pour_chaque_bloc([&](std::span<const std::uint32_t> bornes, std::span<const std::uint64_t> mots,
                           std::span<const std::uint32_t> comptes) {
      // A block covers 256 partitions, hence 257 bounds: partition p of the block holds entries
      // bornes[p] up to, not including, bornes[p + 1], and the last bound is the block's number of
      // keys.
      EXPECT_EQ(bornes.size(), 257u);
      EXPECT_EQ(comptes.size(), bornes.back());
      for (std::size_t q = 0; q < comptes.size(); ++q, ++j) {
        // A key of 40 bases takes two words, so key q of the block starts at word q * 2. The index
        // q restarts with each block while j runs on over the whole table.
        EXPECT_EQ(mots[q * 2], attendu[j].first.mots[0]);
        EXPECT_EQ(comptes[q], attendu[j].second);
      }
    });
    EXPECT_EQ(j, attendu.size());
    // Reloading brings the keys back into memory and removes the key file; the search by key that
    // follows then works on the reloaded keys.
    t.reprendre();
    EXPECT_FALSE(std::filesystem::exists(dossier / "k1mers_K40.depot"));
    EXPECT_EQ(t.position_cle(attendu[17].first), 17u);
  }
  std::filesystem::remove_all(dossier);
}

TEST(TableTriee, ReloadRefusesALongerDeposit) {
  std::mt19937_64 g(9);
  ci::TableTriee t = table_aleatoire(g, 100, 21);
  const auto dossier = dossier_temp();
  const auto chemin = dossier / "k1mers_K20.depot";
  t.deposer(chemin);
  // The stream is a temporary, closed at the end of this statement, so the extra byte is in the
  // file before the reload starts.
  std::ofstream(chemin, std::ios::app) << 'x';
  try {
    t.reprendre();
    FAIL() << "a deposit longer than the table was accepted";
  } catch (const orvan::base::Error& e) {
    EXPECT_EQ(std::string(e.what()), "R-mem 16 : depot des (k+1)-mers plus long que la table");
  }
  // A refused reload still removes the file and leaves the table empty, so a caller that catches
  // the error cannot go on with half-loaded keys.
  EXPECT_FALSE(std::filesystem::exists(chemin));
  EXPECT_EQ(t.len(), 0u);
  std::filesystem::remove_all(dossier);
}

TEST(TableTriee, RangesOutOfOrderAbort) {
  // The first range must start at partition 0; starting at 10 would leave partitions 0 to 9 out of
  // the table.
  EXPECT_DEATH(
      {
        ci::TablesPartitions<std::uint32_t> tables(21);
        ci::ConstructeurTrie c(21);
        c.absorber(tables, 10, 20);
      },
      "plages absorbees hors ordre");
  // Here the order is right but the ranges stop at 100, short of NB_PARTITIONS, and it is finir
  // that aborts.
  EXPECT_DEATH(
      {
        ci::TablesPartitions<std::uint32_t> tables(21);
        ci::ConstructeurTrie c(21);
        c.absorber(tables, 0, 100);
        c.finir();
      },
      "plages absorbees incompletes");
}

// Ranges handed over already sorted (the disk counter's merged buckets) build the same table,
// counts, partition bounds and histogram as the same keys absorbed from partition tables, in
// memory and straight to a deposit.
TEST(TableTriee, SortedRangesBuildTheSameTableAsPartitionTables) {
  ::unsetenv("GASM_HIST_DOUBLE");
  const auto dossier = dossier_temp();
  std::mt19937_64 g(9);
  for (std::size_t k : {22u, 64u, 65u}) {
    ci::TablesPartitions<std::uint32_t> tables(k);
    const Reference ref = remplir(tables, g, 7000, k);
    const std::size_t mots = ct::rtseq::mots_utiles(k);
    for (bool disque : {false, true}) {
      auto chemin = [&](const char* nom) { return dossier / (std::string(nom) + std::to_string(k) + ".depot"); };
      auto depuis_tables = disque ? ci::ConstructeurTrie::vers_disque(k, chemin("t")) : ci::ConstructeurTrie(k);
      auto depuis_plages = disque ? ci::ConstructeurTrie::vers_disque(k, chemin("p")) : ci::ConstructeurTrie(k);
      ci::TablesPartitions<std::uint32_t> copie(k);
      for (const auto& [c, v] : ref) copie[ct::rtseq::partition_de(c)].table.obtenir_ou_inserer(c, v);
      // Ranges of 0, 1, a few and many partitions, some of them empty.
      const std::size_t coupes[] = {0, 0, 1, 7, 300, 30000, ct::NB_PARTITIONS};
      // One iterator runs through the reference across all the ranges. This works because the map
      // is ordered by partition first, so the keys of each partition are contiguous and come up
      // just when h reaches them.
      auto it = ref.begin();
      for (std::size_t r = 0; r + 1 < std::size(coupes); ++r) {
        const std::size_t a = coupes[r], b = coupes[r + 1];
        depuis_tables.absorber(copie, a, b);
        // The bounds are relative to the range and number b - a + 1: the range from 1 to 7 gives 7
        // of them. An empty range gives the single bound 0 and no keys.
        std::vector<std::uint32_t> bornes{0};
        std::vector<std::uint64_t> cles;
        std::vector<std::uint32_t> comptes;
        for (std::size_t h = a; h < b; ++h) {
          for (; it != ref.end() && ct::rtseq::partition_de(it->first) == h; ++it) {
            // Only the words in use are copied, with no padding: 1, 2 and 3 words per key for k =
            // 22, 64 and 65.
            cles.insert(cles.end(), it->first.mots.begin(), it->first.mots.begin() + mots);
            comptes.push_back(it->second);
          }
          // Pushed for every partition, even one without keys, which then repeats the bound before
          // it. Skipping it would shift all later partitions.
          bornes.push_back(static_cast<std::uint32_t>(comptes.size()));
        }
        depuis_plages.absorber_trie(a, b, bornes, cles, comptes);
      }
      // Every reference key has been handed over; otherwise the second builder would have received
      // a smaller set.
      ASSERT_EQ(it, ref.end());
      auto rt = depuis_tables.finir_avec_comptage();
      auto rp = depuis_plages.finir_avec_comptage();
      EXPECT_EQ(rp.histogramme, rt.histogramme) << k;
      EXPECT_EQ(rp.nonnuls, rt.nonnuls);
      EXPECT_TRUE(std::ranges::equal(rp.table.bornes(), rt.table.bornes()));
      if (disque) {
        auto lire = [](const std::filesystem::path& f) {
          std::ifstream in(f, std::ios::binary);
          return std::string(std::istreambuf_iterator<char>(in), {});
        };
        // The files are compared before the reload, which removes a key deposit.
        EXPECT_EQ(lire(chemin("p")), lire(chemin("t")));
        EXPECT_EQ(lire(ci::chemin_comptes(chemin("p"))), lire(ci::chemin_comptes(chemin("t"))));
      }
      rt.table.reprendre();
      rp.table.reprendre();
      ASSERT_EQ(rp.table.len(), ref.size());
      ASSERT_EQ(rt.table.len(), ref.size());
      std::vector<CleKmer> vt, vp;
      rt.table.pour_chaque_cle([&](const CleKmer& c) { vt.push_back(c); });
      rp.table.pour_chaque_cle([&](const CleKmer& c) { vp.push_back(c); });
      EXPECT_EQ(vp, vt) << k << (disque ? " deposit" : " memory");
      // For deposits, the counts were already compared through the bytes of their files.
      if (!disque) {
        for (std::size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(rp.table.compte(i), rt.table.compte(i));
      }
    }
  }
  std::filesystem::remove_all(dossier);
}

// The deposited keys, read a block ahead by another thread, come in the same blocks and order as
// the keys in memory, for block sizes from a few keys to more than the table; an error of the
// consumer or of the file reaches the caller.
TEST(TableTriee, DepositedBlocksMatchTheBlocksInMemory) {
  std::mt19937_64 g(12);
  const auto dossier = dossier_temp();
  for (std::size_t k : {21u, 55u, 77u}) {
    ci::TableTriee t = table_aleatoire(g, 3000, k);
    const std::size_t n = t.len();
    auto blocs = [&](std::size_t lot) {
      // Each block is copied out of its span so that whole passes can be compared afterwards.
      std::vector<std::vector<std::uint64_t>> r;
      t.pour_chaque_lot(lot, [&](std::span<const std::uint64_t> b) { r.emplace_back(b.begin(), b.end()); });
      return r;
    };
    const std::vector<std::size_t> lots = {97, 1000, n, n + 7};
    std::vector<std::vector<std::vector<std::uint64_t>>> en_memoire;
    for (std::size_t lot : lots) en_memoire.push_back(blocs(lot));
    const auto chemin = dossier / ("k1mers_K" + std::to_string(k) + ".depot");
    t.deposer(chemin);
    for (std::size_t i = 0; i < lots.size(); ++i) {
      EXPECT_EQ(blocs(lots[i]), en_memoire[i]) << "k=" << k << " lot=" << lots[i];
      // The number of blocks is n / lot rounded up. With 3000 keys, blocks of 97 give 31, the last
      // one partial, blocks of 1000 give 3, and both n and n + 7 give a single block.
      EXPECT_EQ(en_memoire[i].size(), (n + lots[i] - 1) / lots[i]);
    }
    std::size_t vus = 0;
    EXPECT_THROW(t.pour_chaque_lot(97,
                                   [&](std::span<const std::uint64_t>) {
                                     if (++vus == 2) throw std::runtime_error("arret");
                                   }),
                 std::runtime_error);
    // The consumer threw on its second block, and no further block was delivered to it, even
    // though another thread reads ahead.
    EXPECT_EQ(vus, 2u);
    // A deposit cut short: the block that cannot be read fails the pass after the blocks before it.
    std::filesystem::resize_file(chemin, std::filesystem::file_size(chemin) - 8);
    std::size_t lus = 0;
    EXPECT_THROW(t.pour_chaque_lot(100, [&](std::span<const std::uint64_t>) { ++lus; }), orvan::base::Error);
    // The missing 8 bytes are the last word of the last key, so only the final block fails. With
    // 3000 keys in blocks of 100, that is (3000 - 1) / 100 = 29 blocks delivered before the error.
    EXPECT_EQ(lus, (n - 1) / 100);
  }
  std::filesystem::remove_all(dossier);
}

// The deposited blocks of keys and counts read back by blocks refuse a file longer or shorter
// than the table, whichever of the two it is.
TEST(TableTriee, DepositedBlocksRefuseAFileOfTheWrongLength) {
  // The sign of ecart picks the change: positive appends one byte, negative cuts that many.
  // Cutting 8 bytes removes one key word, and cutting 4 removes one count.
  struct Cas {
    const char* nom;
    bool comptes;
    int ecart;
  };
  const std::vector<Cas> cas = {
      {"keys longer", false, 1}, {"keys shorter", false, -8}, {"counts longer", true, 1}, {"counts shorter", true, -4}};
  const auto dossier = dossier_temp();
  for (const bool dans_nos_tableaux : {false, true}) {
    for (const Cas& c : cas) {
      SCOPED_TRACE(c.nom);
      SCOPED_TRACE(dans_nos_tableaux ? "read into the caller's arrays" : "mapped");
      // Reseeded for every case, so that all of them damage a deposit of the same table.
      std::mt19937_64 g(14);
      ci::TableTriee t = table_aleatoire(g, 5000, 55);
      t.deposer(dossier / "k1mers_K55.depot");
      t.deposer_comptes(dossier / "k1mers_K55.comptes");
      const auto chemin = dossier / (c.comptes ? "k1mers_K55.comptes" : "k1mers_K55.depot");
      if (c.ecart > 0) {
        std::ofstream(chemin, std::ios::app) << 'x';
      } else {
        std::filesystem::resize_file(chemin,
                                     std::filesystem::file_size(chemin) - static_cast<std::uintmax_t>(-c.ecart));
      }
      std::size_t vus = 0;
      try {
        par_blocs(t, dans_nos_tableaux,
                  [&](std::span<const std::uint32_t>, std::span<const std::uint64_t>,
                      std::span<const std::uint32_t> comptes) { vus += comptes.size(); });
        FAIL() << "a deposit of the wrong length was read";
      } catch (const orvan::base::Error& e) {
        if (c.ecart > 0) {
          EXPECT_EQ(std::string(e.what()), "R-mem 26 : depot des (k+1)-mers plus long que la table");
          // Extra bytes are reported only after all the blocks have gone through, so the consumer
          // has already seen every key when the error arrives. With a short file, the block that
          // lacks data never reaches it, hence the smaller total below.
          EXPECT_EQ(vus, t.len());
        } else {
          EXPECT_LT(vus, t.len());
        }
      }
    }
  }
  std::filesystem::remove_all(dossier);
}

// The blocks read into the caller's arrays are those of pour_chaque_bloc, whether the keys and the
// counts are in memory or deposited, for keys of one, two and three words.
TEST(TableTriee, BlocksReadIntoTheCallersArraysAreTheMappedBlocks) {
  using Blocs =
      std::vector<std::tuple<std::vector<std::uint32_t>, std::vector<std::uint64_t>, std::vector<std::uint32_t>>>;
  const auto blocs = [](const ci::TableTriee& t, bool dans_nos_tableaux) {
    Blocs r;
    par_blocs(
        t, dans_nos_tableaux,
        [&](std::span<const std::uint32_t> b, std::span<const std::uint64_t> m, std::span<const std::uint32_t> c) {
          // The copies are necessary: par_blocs reuses its two sets of arrays, so a stored span
          // would later show another block's contents.
          r.emplace_back(std::vector<std::uint32_t>(b.begin(), b.end()), std::vector<std::uint64_t>(m.begin(), m.end()),
                         std::vector<std::uint32_t>(c.begin(), c.end()));
        });
    return r;
  };
  std::mt19937_64 g(15);
  const auto dossier = dossier_temp();
  for (std::size_t k : {21u, 55u, 77u}) {
    SCOPED_TRACE(k);
    ci::TableTriee t = table_aleatoire(g, 4000, k);
    const Blocs en_memoire = blocs(t, false);
    // The number of blocks depends on the partitions and not on the keys: 256 blocks of 256
    // partitions each.
    ASSERT_EQ(en_memoire.size(), 256u);
    EXPECT_EQ(blocs(t, true), en_memoire);
    t.deposer(dossier / "k1mers.depot");
    // At this stage the keys come from the file while the counts are still in memory, a mix that
    // the later checks, with both deposited, do not cover.
    EXPECT_EQ(blocs(t, true), en_memoire) << "keys deposited";
    t.deposer_comptes(dossier / "k1mers.comptes");
    EXPECT_EQ(blocs(t, true), en_memoire) << "keys and counts deposited";
    EXPECT_EQ(blocs(t, false), en_memoire);
  }
  std::filesystem::remove_all(dossier);
}
