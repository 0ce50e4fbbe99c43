#include "orvan/graphasm/bin/index_extension.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <cstdlib>

#include "fixtures.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace gb = orvan::graphasm::bin;
namespace ct = orvan::graphasm::core_types;
namespace ci = orvan::graphasm::core_index;
using ct::RtSeq;

namespace {
struct Dossier {
  std::filesystem::path d;
  explicit Dossier(const char* nom)
      : d(std::filesystem::temp_directory_path() / (std::string(nom) + std::to_string(::getpid()))) {
    std::filesystem::create_directories(d);
  }
  ~Dossier() { std::filesystem::remove_all(d); }
};

// The table's keys with counts and the index's keys with masks, for comparisons.
struct Empreinte {
  std::vector<std::pair<std::string, std::uint32_t>> table;
  std::vector<std::pair<std::string, std::uint8_t>> index;
  friend bool operator==(const Empreinte&, const Empreinte&) = default;
};
Empreinte empreinte(const gb::IndexConstruit& r, std::size_t K) {
  Empreinte e;
  std::size_t i = 0;
  std::vector<std::uint32_t> comptes;
  if (r.table.comptes_disponibles()) {
    r.table.pour_chaque_bloc(
        [&](auto, auto, std::span<const std::uint32_t> c) { comptes.insert(comptes.end(), c.begin(), c.end()); });
  }
  r.table.pour_chaque_cle([&](const ct::CleKmer& c) {
    e.table.emplace_back(c.rtseq(K + 1).texte(), comptes.empty() ? 0 : comptes[i]);
    ++i;
  });
  r.index.keys([&](const RtSeq& k) { e.index.emplace_back(k.texte(), r.index.get_mask_and_conjugated(k)->first.m); });
  std::sort(e.index.begin(), e.index.end());
  return e;
}
}  // namespace

TEST(BuildExtensionIndex, SmallGraphAndMinimumCoverage) {
  Dossier d("graphasm_bei_");
  ::setenv("GASM_EXTENSION_KEYS_RAM", "", 1);
  // K = 2, one (K+1)-mer ACG: AC may be followed by G... through the canonical form of ACG.
  auto r = gb::build_extension_index(ct::Source({"ACG"}), 2, 1, 1, d.d / "k1mers_K2.depot", false, std::nullopt);
  EXPECT_TRUE(r.index.check_outgoing(RtSeq::from_acgt("AC"), 2));
  EXPECT_TRUE(r.index.check_incoming(RtSeq::from_acgt("CG"), 0));
  EXPECT_EQ(r.table.len(), 1u);
  EXPECT_FALSE(r.histogramme.has_value());
  ::unsetenv("GASM_EXTENSION_KEYS_RAM");

  // min_cov = 2 drops (K+1)-mers seen once; the index holds only the survivors.
  const std::vector<std::string> reads{"ACGTTGCA", "ACGTTG", "GGGACCAT"};
  auto f =
      gb::build_extension_index(ct::Source(reads), 4, 2, reads.size(), d.d / "k1mers_K4.depot", false, std::nullopt);
  const auto brut = essais::compter_brut(reads, 5, false);
  std::size_t survivants = 0;
  for (const auto& [w, c] : brut) survivants += c >= 2;
  EXPECT_EQ(f.table.len(), survivants);
  EXPECT_TRUE(f.index.sur_disque_fige());
  EXPECT_TRUE(f.index.contains(RtSeq::from_acgt("ACGT")));
  EXPECT_FALSE(f.index.contains(RtSeq::from_acgt("GGGC")));
  EXPECT_TRUE(std::filesystem::exists(d.d / "k1mers_K4.extension"));
}

TEST(BuildExtensionIndex, FusedPassKeepsContigOnlyWordsAtCountZero) {
  Dossier d("graphasm_bei_fus_");
  ::setenv("GASM_EXTENSION_KEYS_RAM", "1", 1);
  const std::vector<std::string> seqs{"AACCGGTTAC", "ACGTACGG", /* contig */ "TTTTTGGGGA"};
  auto r = gb::build_extension_index(ct::Source(seqs), 4, 1, 2, d.d / "k1mers_K4.depot", true, std::nullopt);
  ASSERT_TRUE(r.histogramme.has_value());
  EXPECT_EQ(r.histogramme->distincts, r.table.len());
  const auto lus = essais::compter_brut({seqs[0], seqs[1]}, 5, true);
  const auto contig = essais::compter_brut({seqs[2]}, 5, true);
  std::map<std::string, std::uint32_t> attendu;
  for (const auto& [w, c] : contig) attendu[w] = 0;
  for (const auto& [w, c] : lus) attendu[w] = static_cast<std::uint32_t>(c);
  const auto e = empreinte(r, 4);
  std::map<std::string, std::uint32_t> obtenu;
  for (const auto& [w, c] : e.table) obtenu[RtSeq::from_acgt(w).get_minimal().texte()] = c;
  EXPECT_EQ(obtenu, attendu);
  EXPECT_EQ(::setenv("GASM_EXTENSION_KEYS_RAM", "", 1), 0);
  ::unsetenv("GASM_EXTENSION_KEYS_RAM");
  EXPECT_DEATH(gb::build_extension_index(ct::Source(seqs), 4, 2, 2, d.d / "x.depot", true, std::nullopt),
               "R-perf 1 : la passe fusionnee suppose min_cov <= 1");
}

TEST(BuildExtensionIndex, SameTableAndIndexForAnyThreadCountAndMode) {
  std::mt19937_64 g(31);
  auto reads = essais::lectures_aleatoires(g, 250);
  const auto demo = essais::lectures_demo(250);
  reads.insert(reads.end(), demo.begin(), demo.end());
  const ct::Source source(reads);
  const std::size_t K = 32;
  Dossier d("graphasm_bei_fils_");
  std::optional<Empreinte> reference;
  struct Cas {
    int fils;
    bool disque_memoire;
    bool cles_ram;
    bool disque = false;  // a budget below the key count: under a limit, counted through disk buckets
  } cas[] = {{1, false, true}, {4, true, false}, {2, false, false}, {3, true, false, true}};
  int n = 0;
  for (const auto& c : cas) {
    if (c.cles_ram) {
      ::setenv("GASM_EXTENSION_KEYS_RAM", "", 1);
    } else {
      ::unsetenv("GASM_EXTENSION_KEYS_RAM");
    }
    tbb::task_arena arene(c.fils);
    essais::demarrer_fils(arene);
    if (c.disque_memoire) essais::limite_avec_marge(48 << 20);
    if (c.disque) ::setenv("GASM_BUDGET_KMERS", std::to_string(reference->table.size() / 2).c_str(), 1);
    std::optional<Empreinte> e;
    arene.execute([&] {
      auto r = gb::build_extension_index(source, K, 1, source.len(),
                                         d.d / ("k1mers_K32_" + std::to_string(n++) + ".depot"), true, std::nullopt);
      e = empreinte(r, K);
    });
    ct::memoire::fixer_limite(0);
    ::unsetenv("GASM_BUDGET_KMERS");
    if (!reference) {
      reference = e;
      // Every (K+1)-mer of the reads, each with its brute-force count.
      const auto brut = essais::compter_brut(reads, K + 1, true);
      ASSERT_EQ(reference->table.size(), brut.size());
      std::map<std::string, std::uint32_t> obtenu;
      for (const auto& [w, cnt] : reference->table) obtenu[w] = cnt;
      for (const auto& [w, cnt] : brut) ASSERT_EQ(obtenu[w], cnt) << w;
    } else {
      EXPECT_TRUE(*e == *reference) << c.fils << " threads";
    }
  }
  ::unsetenv("GASM_EXTENSION_KEYS_RAM");
}
