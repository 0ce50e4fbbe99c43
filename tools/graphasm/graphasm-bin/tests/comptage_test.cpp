#include "orvan/graphasm/bin/comptage.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.hpp"
#include "orvan/graphasm/bin/chargement.hpp"
#include "orvan/graphasm/bin/compteur_partitionne.hpp"
#include "orvan/graphasm/core_types/lectures.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace gb = orvan::graphasm::bin;
namespace ct = orvan::graphasm::core_types;

namespace {
// Histogram of a brute-force count, weighted 2 as with GASM_HIST_DOUBLE unset.
gb::Histogramme attendu(const std::map<std::string, std::uint64_t>& m) {
  gb::Histogramme h;
  for (const auto& [w, c] : m) {
    if (h.comptes.size() < c) h.comptes.resize(c);
    h.comptes[c - 1] += 2;
  }
  h.distincts = m.size();
  return h;
}

struct Budget {
  explicit Budget(const char* v) { ::setenv("GASM_BUDGET_KMERS", v, 1); }
  ~Budget() { ::unsetenv("GASM_BUDGET_KMERS"); }
};
struct Limite {
  explicit Limite(std::uint64_t marge) { essais::limite_avec_marge(marge); }
  ~Limite() { ct::memoire::fixer_limite(0); }
};
// What a road hands over for a range of partitions, added into `vu`: the disk road's sorted
// keys (counted in `disque`) or the in-memory tables (in `memoire`).
auto recueillir(std::map<ct::CleKmer, std::uint64_t>& vu, std::size_t& disque, std::size_t& memoire, std::size_t k) {
  return [&vu, &disque, &memoire, k, mots = ct::rtseq::mots_utiles(k)](gb::CompteurPartitionne& c, std::size_t a,
                                                                       std::size_t fin) {
    if (const gb::PlageTriee* t = c.plage_triee()) {
      ++disque;
      for (std::size_t i = 0; i < t->comptes.size(); ++i)
        vu[ct::CleKmer::depuis_mots(std::span(&t->mots[i * mots], mots), k)] += t->comptes[i];
      return;
    }
    ++memoire;
    for (std::size_t p = a; p < fin; ++p)
      c.tables()[p].table.pour_chaque([&](const ct::CleKmer& cle, std::uint32_t n) { vu[cle] += n; });
  };
}
}  // namespace

// The entry budget of one in-memory range: 64000000 without a memory limit, a share of the margin
// with one; the switch, a decimal number with an optional "+", can only lower it.
TEST(BudgetKmers, SwitchOnlyLowersTheBudget) {
  EXPECT_EQ(gb::budget_kmers(21, 4), 64000000u);
  EXPECT_EQ(gb::budget_kmers(55, 1), 64000000u);
  struct Cas {
    const char* valeur;
    std::uint64_t budget;
  };
  const Cas cas[] = {{"1000", 1000},          {"+1000", 1000},   {"0001000", 1000},
                     {"64000000", 64000000},  {"64000001", 64000000}, {"0", 64000000},
                     {"", 64000000},          {"abc", 64000000}, {"-5", 64000000},
                     {" 5", 64000000},        {"1e3", 64000000}, {"18446744073709551617", 64000000}};
  for (const Cas& c : cas) {
    Budget b(c.valeur);
    EXPECT_EQ(gb::budget_kmers(21, 4), c.budget) << '"' << c.valeur << '"';
  }
  // Under a limit: a third of the margin over 16 bytes a key word, twice the value bytes and 2
  // (26 bytes a key for k = 21 and 4 value bytes); the switch lowers that, never raises it.
  Limite l(3 * 26 * 100000);
  const std::uint64_t sous_limite = gb::budget_kmers(21, 4);
  EXPECT_GT(sous_limite, 90000u * essais::facteur_marge);
  EXPECT_LT(sous_limite, 110000u * essais::facteur_marge);
  {
    Budget b("64000000");
    EXPECT_LT(gb::budget_kmers(21, 4), 110000u * essais::facteur_marge);
  }
  Budget b("5");
  EXPECT_EQ(gb::budget_kmers(21, 4), 5u);
}

TEST(CountKmers, SmallCasesFollowTheScanRules) {
  ::unsetenv("GASM_HIST_DOUBLE");
  struct Cas {
    std::vector<std::string> seqs;
    std::size_t k;
    std::vector<std::uint64_t> hist;
    std::uint64_t distincts;
  } cas[] = {
      {{"AACCNAACC"}, 4, {0, 2}, 1},   // AACC twice, nothing across the N
      {{"aacc"}, 4, {}, 0},            // lowercase breaks the run
      {{"ACGT"}, 4, {0, 2}, 1},        // a palindrome counts twice
      {{"AAA", "TTT"}, 3, {0, 2}, 1},  // both strands give the key of AAA
      {{"ACG"}, 4, {}, 0},             // shorter than w
      {{}, 5, {}, 0},
  };
  for (const auto& c : cas) {
    const auto h = gb::count_kmers(ct::Source(c.seqs), c.k);
    EXPECT_EQ(h.comptes, c.hist) << c.seqs.size();
    EXPECT_EQ(h.distincts, c.distincts);
  }
  EXPECT_EQ(gb::count_kmers(ct::Source({"ACGT"}), 0).distincts, 0u);
  ::setenv("GASM_HIST_DOUBLE", "0", 1);
  std::vector<std::string> dix;
  for (int i = 0; i < 3; ++i) dix.push_back("ACCAGGATTTAG");  // 10 distinct 3-mers? checked below
  const auto brut = essais::compter_brut(dix, 5, true);
  const auto h = gb::count_kmers(ct::Source(dix), 5);
  EXPECT_EQ(h.comptes[2], brut.size());  // weight 1: one per distinct key of count 3
  ::unsetenv("GASM_HIST_DOUBLE");
}

TEST(CountKmers, MatchesBruteForceInMemoryAndThroughDiskBuckets) {
  std::mt19937_64 g(21);
  auto reads = essais::lectures_aleatoires(g, 500);
  const auto demo = essais::lectures_demo(300);
  reads.insert(reads.end(), demo.begin(), demo.end());
  const ct::Source source(reads);
  for (std::size_t k : {21u, 32u, 33u, 65u}) {
    const auto ref = attendu(essais::compter_brut(reads, k, true));
    {
      const auto h = gb::count_kmers(source, k);
      EXPECT_EQ(h.comptes, ref.comptes) << "memory k=" << k;
      EXPECT_EQ(h.distincts, ref.distincts);
    }
    {
      // A budget below the distinct count: the whole range overflows and is split (each split
      // builds a full set of partition tables, so a few ranges show it as well as many).
      Budget b(std::to_string(ref.distincts * 3 / 4).c_str());
      const auto h = gb::count_kmers(source, k);
      EXPECT_EQ(h.comptes, ref.comptes) << "ranges k=" << k;
      EXPECT_EQ(h.distincts, ref.distincts);
    }
    {
      // Under a memory limit with a budget below the distinct count: the one-range attempt
      // overflows and the count starts afresh through disk buckets. The road is set by the budget,
      // not the margin; the margin holds the buckets' buffers, the writers and the readers with
      // room to spare (at 12 MiB a loaded machine sometimes left under 50 kB for the sort check).
      tbb::task_arena arene(3);
      essais::demarrer_fils(arene);
      Limite l(12 << 20);
      Budget b(std::to_string(ref.distincts / 2).c_str());
      gb::Histogramme h;
      testing::internal::CaptureStderr();
      arene.execute([&] { h = gb::count_kmers(source, k); });
      EXPECT_NE(testing::internal::GetCapturedStderr().find("[CPP-memory] occurrences"), std::string::npos);
      EXPECT_EQ(h.comptes, ref.comptes) << "disk k=" << k;
      EXPECT_EQ(h.distincts, ref.distincts);
    }
    {
      // Under a memory limit whose budget holds every key: the separate count still goes
      // through the disk buckets (only the index build tries a small count in memory first).
      tbb::task_arena arene(3);
      essais::demarrer_fils(arene);
      Limite l(12 << 20);
      Budget b(std::to_string(ref.distincts).c_str());
      gb::Histogramme h;
      testing::internal::CaptureStderr();
      arene.execute([&] { h = gb::count_kmers(source, k); });
      EXPECT_NE(testing::internal::GetCapturedStderr().find("[CPP-memory] occurrences"), std::string::npos);
      EXPECT_EQ(h.comptes, ref.comptes) << "limit, budget holding every key k=" << k;
      EXPECT_EQ(h.distincts, ref.distincts);
    }
  }
}

TEST(CountKmers, DiskPassesResumeWithoutRecounting) {
  // Tiny buffers force many flushes; every occurrence must still be counted exactly once.
  std::mt19937_64 g(22);
  const auto reads = essais::lectures_aleatoires(g, 2 * gb::SEQUENCES_PAR_TRANCHE + 500, 26);  // three chunks
  const ct::Source source(reads);
  const auto ref = attendu(essais::compter_brut(reads, 25, true));
  tbb::task_arena arene(2);
  essais::demarrer_fils(arene);
  Limite l(12 << 20);
  Budget b("1");  // no in-memory attempt can hold the keys
  gb::Histogramme h;
  arene.execute([&] { h = gb::count_kmers(source, 25); });
  EXPECT_EQ(h.comptes, ref.comptes);
  EXPECT_EQ(h.distincts, ref.distincts);
}

// Reads of a read set on disk are scanned from their packed words, the extras (contigs) from
// text: both give the counts of a brute-force count over the same texts.
TEST(CountKmers, ReadsOnDiskCountLikeTheirTexts) {
  const auto d = std::filesystem::temp_directory_path() / ("graphasm_comptage_disque_" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  std::mt19937_64 g(24);
  // As the loader keeps them: upper case, cut to their longest A/C/G/T run.
  std::vector<std::string> reads;
  for (std::string r : essais::lectures_aleatoires(g, 700)) {
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    reads.emplace_back(gb::plus_longue_suite_valide(r));
  }
  {
    ct::Lectures l = ct::Lectures::sur_disque(d, 1 << 16);
    l.debut_fichier();
    for (const auto& r : reads) l.pousser_verifie(r);
    l.fin_fichier();
    const std::vector<std::string> extras = {reads[3] + "NACGTACGTTGCA" + reads[9], "acgtacgtacgtacgtacgtacgtacgtacgt"};
    auto tous = reads;
    tous.insert(tous.end(), extras.begin(), extras.end());
    const ct::Source source = l.avec_extras(extras);
    for (std::size_t k : {21u, 33u, 65u}) {
      const auto ref = attendu(essais::compter_brut(tous, k, true));
      const auto h = gb::count_kmers(source, k);
      EXPECT_EQ(h.comptes, ref.comptes) << "k=" << k;
      EXPECT_EQ(h.distincts, ref.distincts) << "k=" << k;
    }
  }
  std::filesystem::remove_all(d);
}

// Through disk buckets the ranges are handed on while later buckets still merge: they must come
// in ascending order, cover every partition once and hold each key once with its full count,
// whatever the order the merges end in (a slow consumer lets later merges finish first).
TEST(CountKmers, DiskRangesComeInBucketOrderWithTheirCounts) {
  std::mt19937_64 g(23);
  // Enough reads for buckets of tens of KB at 4 threads, which are merged in pieces.
  const auto reads = essais::lectures_aleatoires(g, 12000);
  const ct::Source source(reads);
  for (std::size_t k : {21u, 33u}) {
    const auto brut = essais::compter_brut(reads, k, true);
    std::map<ct::CleKmer, std::uint64_t> attendu;
    for (const auto& [texte, c] : brut) attendu[ct::RtSeq::from_acgt(texte).get_minimal().cle()] = c;
    // At 3 threads and more each bucket is merged in pieces of its key order; at 6 there are more
    // workers than buckets in memory at once, and a bucket's scratch goes with its token.
    for (int fils : {1, 3, 4, 6}) {
      tbb::task_arena arene(fils);
      essais::demarrer_fils(arene);
      Limite l(12 << 20);
      Budget b("1");
      const auto liste = gb::tranches(source);
      const gb::OptionsBalayage options;
      std::size_t prochain = 0, plages = 0;
      bool en_ordre = true;
      std::map<ct::CleKmer, std::uint64_t> vu;
      std::size_t doublons = 0;
      const std::size_t mots = ct::rtseq::mots_utiles(k);
      arene.execute([&] {
        gb::balayer_par_plages(
            k, liste.size(), 1, [&](gb::CompteurPartitionne& c) { gb::balayer_tranches(source, k, liste, options, c); },
            [&](gb::CompteurPartitionne& c, std::size_t a, std::size_t fin) {
              en_ordre &= a == prochain && fin > a;
              prochain = fin;
              ++plages;
              const gb::PlageTriee* t = c.plage_triee();
              ASSERT_NE(t, nullptr);
              // Each partition's stretch holds its own keys only, ascending: the consumer reads
              // them in that order without a table.
              ASSERT_EQ(t->bornes.size(), fin - a + 1);
              ASSERT_EQ(t->bornes.back(), t->comptes.size());
              for (std::size_t p = a; p < fin; ++p) {
                std::optional<ct::CleKmer> avant;
                for (std::size_t i = t->bornes[p - a]; i < t->bornes[p - a + 1]; ++i) {
                  const auto cle = ct::CleKmer::depuis_mots(std::span(&t->mots[i * mots], mots), k);
                  en_ordre &= ct::rtseq::partition_de(cle) == p && (!avant || *avant < cle);
                  avant = cle;
                }
              }
              for (std::size_t i = 0; i < t->comptes.size(); ++i) {
                const auto cle = ct::CleKmer::depuis_mots(std::span(&t->mots[i * mots], mots), k);
                const std::uint32_t h = ct::rtseq::partition_de(cle);
                en_ordre &= h >= a && h < fin;
                doublons += vu.count(cle);
                vu[cle] += t->comptes[i];
              }
              if (plages % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            });
      });
      EXPECT_TRUE(en_ordre) << "k=" << k << " threads=" << fils;
      EXPECT_EQ(prochain, ct::NB_PARTITIONS);
      EXPECT_GT(plages, 1u);
      EXPECT_EQ(doublons, 0u);
      EXPECT_EQ(vu, attendu) << "k=" << k << " threads=" << fils;
    }
  }
}

// Under a memory limit a small count stays in memory, unless more keys than one memory attempt
// holds are expected: then it goes straight to the disk buckets, with the same keys and counts.
TEST(CountKmers, ExpectedKeysChooseTheRoadNotTheCounts) {
  std::mt19937_64 g(29);
  const auto reads = essais::lectures_aleatoires(g, 2000);
  const ct::Source source(reads);
  constexpr std::size_t k = 33;
  const auto brut = essais::compter_brut(reads, k, true);
  std::map<ct::CleKmer, std::uint64_t> attendu;
  for (const auto& [texte, c] : brut) attendu[ct::RtSeq::from_acgt(texte).get_minimal().cle()] = c;
  Limite l(64 << 20);
  const auto liste = gb::tranches(source);
  const gb::OptionsBalayage options;
  struct Cas {
    std::uint64_t attendues;
    bool sur_disque;
  };
  for (const Cas& cas : {Cas{0, false}, Cas{4000000, false}, Cas{4000001, true}, Cas{50000000, true}}) {
    std::map<ct::CleKmer, std::uint64_t> vu;
    std::size_t disque = 0, memoire = 0;
    gb::balayer_par_plages(
        k, liste.size(), 1, [&](gb::CompteurPartitionne& c) { gb::balayer_tranches(source, k, liste, options, c); },
        recueillir(vu, disque, memoire, k), cas.attendues);
    EXPECT_EQ(disque > 0, cas.sur_disque) << cas.attendues;
    EXPECT_EQ(memoire > 0, !cas.sur_disque) << cas.attendues;
    EXPECT_EQ(vu, attendu) << cas.attendues;
  }
}

// With no expected size, a large input starts on the disk road and keeps to it only when its first
// flush holds more distinct keys than the in-memory attempt may: otherwise it gives way to the
// attempt, before anything is consumed or logged, and the road, the counts and the log lines are
// those of the attempt first. A limit of D - 1 (D the distinct keys) makes the attempt overflow
// while the first of several flushes holds fewer: the disk road gives way, then comes back.
TEST(CountKmers, TheDiskRoadFirstNeedsItsFirstFlushToProveTheAttemptFull) {
  std::mt19937_64 g(31);
  // Reads of a small genome, enough for several flushes (a store of at most a third of the 12 MiB
  // margin), then reads of their own: the last flush brings keys that no earlier one held.
  auto reads = essais::lectures_aleatoires(g, 8000, 100);
  for (int i = 0; i < 300; ++i) {
    std::string s(100, 'A');
    for (auto& c : s) c = "ACGT"[g() % 4];
    reads.push_back(s);
  }
  const ct::Source source(reads);
  constexpr std::size_t k = 21;
  std::map<ct::CleKmer, std::uint64_t> attendu;
  for (const auto& [texte, c] : essais::compter_brut(reads, k, true))
    attendu[ct::RtSeq::from_acgt(texte).get_minimal().cle()] = c;
  const std::string D = std::to_string(attendu.size()), D_moins_1 = std::to_string(attendu.size() - 1);
  const auto liste = gb::tranches(source);
  const gb::OptionsBalayage options;
  struct Cas {
    const char* budget;
    std::size_t taches;
    bool sur_disque;
    bool repli;  // the disk road gave way to an attempt that overflowed
  };
  const Cas cas_[] = {
      {"1", gb::TACHES_DISQUE_D_ABORD, true, false},         // the first flush proves it
      {D.c_str(), gb::TACHES_DISQUE_D_ABORD, false, false},  // every key fits: the attempt counts
      {D_moins_1.c_str(), gb::TACHES_DISQUE_D_ABORD, true, true},
      {"1", gb::TACHES_DISQUE_D_ABORD - 1, true, false},  // a small input: the attempt first, as before
  };
  tbb::task_arena arene(1);
  essais::demarrer_fils(arene);
  for (const Cas& cas : cas_) {
    Limite l(12 << 20);
    Budget b(cas.budget);
    std::map<ct::CleKmer, std::uint64_t> vu;
    std::size_t disque = 0, memoire = 0, balayages = 0;
    testing::internal::CaptureStderr();
    arene.execute([&] {
      gb::balayer_par_plages(
          k, std::max(liste.size(), cas.taches), 1,
          [&](gb::CompteurPartitionne& c) {
            ++balayages;
            gb::balayer_tranches(source, k, liste, options, c);
          },
          recueillir(vu, disque, memoire, k));
    });
    const std::string log = testing::internal::GetCapturedStderr();
    const auto fois = [&](const std::string& texte) {
      std::size_t n = 0;
      for (auto i = log.find(texte); i != std::string::npos; i = log.find(texte, i + 1)) ++n;
      return n;
    };
    const std::string contexte = std::string("budget ") + cas.budget + ", tasks " + std::to_string(cas.taches);
    EXPECT_EQ(vu, attendu) << contexte;
    EXPECT_EQ(disque > 0, cas.sur_disque) << contexte;
    EXPECT_EQ(memoire > 0, !cas.sur_disque) << contexte;
    EXPECT_EQ(fois("tampons privés :"), cas.sur_disque ? 1u : 0u) << contexte << "\n" << log;
    EXPECT_EQ(fois("dumps des tampons"), cas.sur_disque ? 1u : 0u) << contexte << "\n" << log;
    if (!cas.sur_disque) continue;
    const auto d = log.find(" dumps");
    const std::size_t passes = std::stoul(log.substr(log.rfind(' ', d - 1) + 1));
    // The attempt scans once before the disk road; the road given up scanned once more.
    const bool essai_d_abord = cas.taches < gb::TACHES_DISQUE_D_ABORD;
    // With a single flush (the store held the whole count) that flush held every key: no give-way.
    const bool repli = cas.repli && passes >= 2;
    EXPECT_EQ(balayages, passes + (essai_d_abord ? 1 : 0) + (repli ? 2 : 0)) << contexte << "\n" << log;
  }
}

// Without a memory limit the ranges are counted in memory: the estimate sets the first width, a
// range that overflows is split in two (the first half first), a width once consumed is never
// exceeded again, a single partition over the budget is kept with its warning, and the summary
// line counts the ranges and the scans given up.
TEST(CountKmers, InMemoryRangesSplitOnOverflowAndReportTheirCount) {
  constexpr std::size_t k = 21;
  // n random keys whose partitions lie in [de, a), distinct.
  std::mt19937_64 g(33);
  const auto cles_dans = [&](std::size_t de, std::size_t a, std::size_t n) {
    std::vector<ct::CleKmer> r;
    while (r.size() < n) {
      std::string s(k, 'A');
      for (auto& c : s) c = "ACGT"[g() % 4];
      const ct::CleKmer cle = ct::RtSeq::from_acgt(s).cle();
      const std::size_t h = ct::rtseq::partition_de(cle);
      if (h >= de && h < a && std::find(r.begin(), r.end(), cle) == r.end()) r.push_back(cle);
    }
    return r;
  };
  // Two keys of the last partition: with a budget of one key, every range holding it overflows.
  const auto derniere = cles_dans(ct::NB_PARTITIONS - 1, ct::NB_PARTITIONS, 2);
  // One key in each of the first two quarters: (0, 32768) overflows, its halves do not.
  auto quarts = cles_dans(0, 16384, 1);
  quarts.push_back(cles_dans(16384, 32768, 1)[0]);
  struct Cas {
    const char* budget;  // nullptr: unset
    std::uint64_t p;
    const std::vector<ct::CleKmer>* cles;
    std::vector<std::pair<std::size_t, std::size_t>> plages;
    std::vector<std::string> lignes;
  };
  std::vector<std::pair<std::size_t, std::size_t>> moities;
  for (std::size_t a = 0, l = ct::NB_PARTITIONS / 2; l >= 1; a += l, l /= 2) moities.emplace_back(a, a + l);
  moities.emplace_back(ct::NB_PARTITIONS - 1, ct::NB_PARTITIONS);
  std::vector<std::pair<std::size_t, std::size_t>> huitiemes;
  for (std::size_t a = 0; a < ct::NB_PARTITIONS; a += 8192) huitiemes.emplace_back(a, a + 8192);
  const Cas cas_[] = {
      {nullptr, 1, &derniere, {{0, ct::NB_PARTITIONS}}, {}},
      // p = 5: 8 ranges of 8192 from the start.
      {nullptr, 5, &derniere, huitiemes,
       {"  [3a] 8 plages de partitions absorbees, 0 balayage(s) abandonne(s) (budget 64000000 entrees)\n"}},
      {"1", 1, &derniere, moities,
       {"  [3a] AVERTISSEMENT : la partition 65535 depasse a elle seule le budget de 1 entrees\n",
        "  [3a] 17 plages de partitions absorbees, 16 balayage(s) abandonne(s) (budget 1 entrees)\n"}},
      // (16384, 32768) is counted whole after (0, 16384); (32768, 65536), wider than that, is
      // split before it is scanned.
      {"1", 1, &quarts, {{0, 16384}, {16384, 32768}, {32768, 49152}, {49152, 65536}},
       {"  [3a] 4 plages de partitions absorbees, 2 balayage(s) abandonne(s) (budget 1 entrees)\n"}},
  };
  ASSERT_EQ(ct::memoire::limite(), 0u);
  for (const Cas& cas : cas_) {
    SCOPED_TRACE(std::string("budget ") + (cas.budget ? cas.budget : "unset") + ", p " + std::to_string(cas.p));
    std::optional<Budget> b;
    if (cas.budget != nullptr) b.emplace(cas.budget);
    const std::vector<ct::CleKmer>& cles = *cas.cles;
    std::vector<std::pair<std::size_t, std::size_t>> vues;
    std::map<ct::CleKmer, std::uint64_t> vu;
    testing::internal::CaptureStderr();
    gb::balayer_par_plages(
        k, 1, cas.p,
        [&](gb::CompteurPartitionne& c) {
          c.ajouter_lot(cles);
          c.ajouter_lot(std::span(cles).first(1));
        },
        [&](gb::CompteurPartitionne& c, std::size_t a, std::size_t fin) {
          vues.emplace_back(a, fin);
          for (std::size_t p = a; p < fin; ++p)
            c.tables()[p].table.pour_chaque([&](const ct::CleKmer& cle, std::uint32_t n) { vu[cle] += n; });
        });
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(vues, cas.plages);
    std::string lignes;
    for (const auto& l : cas.lignes) lignes += l;
    EXPECT_EQ(log, lignes);
    EXPECT_EQ(vu, (std::map<ct::CleKmer, std::uint64_t>{{cles[0], 2}, {cles[1], 1}}));
  }
}

// A batch handed to the in-memory tables may hold more keys than their prefetch group: every key
// of it counts (or is only ensured), however long the batch.
TEST(CountKmers, LongBatchesCountEveryKeyInMemory) {
  std::mt19937_64 g(30);
  constexpr std::size_t k = 33;
  const auto reads = essais::lectures_aleatoires(g, 40);
  std::vector<ct::CleKmer> cles;
  for (const auto& r : reads)
    for (std::size_t p = 0; p + k <= r.size() && cles.size() < 300; p += 3)
      cles.push_back(ct::RtSeq::from_acgt(r.substr(p, k)).get_minimal().cle());
  ASSERT_GE(cles.size(), 200u);
  for (std::size_t lot : {1u, 8u, 9u, 32u, 300u}) {
    auto c = gb::CompteurPartitionne::nouveau(k);
    std::map<ct::CleKmer, std::uint64_t> attendu;
    for (std::size_t d = 0; d < cles.size(); d += lot) {
      const std::size_t n = std::min(lot, cles.size() - d);
      const std::span<const ct::CleKmer> s(&cles[d], n);
      // Every other batch only ensures its keys: they exist with no count of their own.
      if ((d / lot) % 2 == 0) {
        c->ajouter_lot(s);
        for (const auto& x : s) attendu[x] += 1;
      } else {
        c->assurer_lot(s);
        for (const auto& x : s) attendu[x] += 0;
      }
    }
    std::map<ct::CleKmer, std::uint64_t> vu;
    for (std::size_t p = 0; p < ct::NB_PARTITIONS; ++p)
      c->tables()[p].table.pour_chaque([&](const ct::CleKmer& cle, std::uint32_t n) { vu[cle] += n; });
    EXPECT_EQ(vu, attendu) << "batches of " << lot;
  }
}

TEST(FluxDePaires, PairsSequenceWithItsMate) {
  const ct::Source source({"AAAC", "CCCA", "GGGA", "TTTG", "ACGG", "AAAA", "CCCC"});
  const std::size_t m = 5;
  bool brin = true;
  gb::FluxDePaires flux(source, m, brin);
  auto l = flux.portion(0, 2);
  EXPECT_EQ(l.next(), (std::pair<std::string, std::string>{"AAAC", "AAAA"}));
  EXPECT_EQ(l.next(), (std::pair<std::string, std::string>{"CCCA", "CCCC"}));
  EXPECT_FALSE(l.next().has_value());
  brin = false;  // the flag is read at each portion: the second mate is now reverse-complemented
  EXPECT_EQ(flux.portion(1, 2).next()->second, "GGGG");
}
