/*
 * Builds extension indexes from a few short literal sequences and checks the resulting table,
 * index, log output and files, either against values worked out by hand or against a brute-force
 * count. The builder is steered by its arguments and by environment variables, which are
 * process-wide: each test sets them before a build and clears them afterwards, so that the next
 * build does not inherit them.
 */
#include "orvan/graphasm/bin/index_extension.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <cstdlib>

#include "fixtures.hpp"
#include "index_extension_fixture.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace gb = orvan::graphasm::bin;
namespace ct = orvan::graphasm::core_types;
namespace ci = orvan::graphasm::core_index;
using ct::RtSeq;

TEST(BuildExtensionIndex, SmallGraphAndMinimumCoverage) {
  // Declared before the build results, so it is destroyed after them: the folder is removed only
  // once the index that may use its files is gone.
  Dossier d("graphasm_bei_");
  ::setenv("GASM_EXTENSION_KEYS_RAM", "", 1);
  // K = 2, one (K+1)-mer ACG: AC may be followed by G... through the canonical form of ACG.
  auto r = gb::build_extension_index(ct::Source({"ACG"}), 2, 1, 1, d.d / "k1mers_K2.depot", false, std::nullopt);
  EXPECT_TRUE(r.index.check_outgoing(RtSeq::from_acgt("AC"), 2));
  // Letter codes run A = 0 to T = 3: A precedes CG here, as G (2) follows AC above.
  EXPECT_TRUE(r.index.check_incoming(RtSeq::from_acgt("CG"), 0));
  // ACG and its reverse complement CGT share one entry.
  EXPECT_EQ(r.table.len(), 1u);
  EXPECT_FALSE(r.histogramme.has_value());
  ::unsetenv("GASM_EXTENSION_KEYS_RAM");

  // min_cov = 2 drops (K+1)-mers seen once; the index holds only the survivors.
  const std::vector<std::string> reads{"ACGTTGCA", "ACGTTG", "GGGACCAT"};
  auto f =
      gb::build_extension_index(ct::Source(reads), 4, 2, reads.size(), d.d / "k1mers_K4.depot", false, std::nullopt);
  // ACGTT and CGTTG occur in the first two reads, so they reach 2; the other 5-mers occur once.
  const auto brut = essais::compter_brut(reads, 5, false);
  std::size_t survivants = 0;
  for (const auto& [w, c] : brut) survivants += c >= 2;
  EXPECT_EQ(f.table.len(), survivants);
  EXPECT_TRUE(f.index.sur_disque_fige());
  EXPECT_TRUE(f.index.contains(RtSeq::from_acgt("ACGT")));
  EXPECT_FALSE(f.index.contains(RtSeq::from_acgt("GGGC")));
  EXPECT_TRUE(std::filesystem::exists(d.d / "k1mers_K4.extension"));
}

// The second pass splits its table into ranges only when the keys exceed the entry budget: a
// budget equal to the key count keeps one range and says nothing.
TEST(BuildExtensionIndex, SecondPassRangesOnlyPastTheBudget) {
  Dossier d("graphasm_bei_plages_");
  const std::vector<std::string> reads{"ACGTTGCA", "ACGTTG", "GGGACCAT", "TTGACCATGA"};
  // Unsplit reference: 14 windows of 5 letters plus 2 repeated from the second read give 12
  // distinct keys, as GACCA and ACCAT also recur.
  const auto m = gb::build_extension_index(ct::Source(reads), 4, 1, reads.size(), d.d / "k1mers_K4_0.depot", false,
                                           std::nullopt)
                     .table.len();
  // Keeps the budget m - 1 used below well above zero.
  ASSERT_GE(m, 4u);
  const auto lignes = [&](std::uint64_t budget, const char* nom) {
    const std::string texte = std::to_string(budget);
    ::setenv("GASM_BUDGET_KMERS", texte.c_str(), 1);
    testing::internal::CaptureStderr();
    // Each call gets its own depot name, so builds do not share files.
    const auto r = gb::build_extension_index(ct::Source(reads), 4, 1, reads.size(), d.d / nom, false, std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();
    ::unsetenv("GASM_BUDGET_KMERS");
    EXPECT_EQ(r.table.len(), m);
    return err;
  };
  EXPECT_EQ(lignes(m, "k1mers_K4_1.depot").find("[3c]"), std::string::npos);
  // With 12 keys, a budget of 11 forces two ranges; the message is matched to the letter, so
  // rewording it breaks this test.
  EXPECT_NE(lignes(m - 1, "k1mers_K4_2.depot")
                .find("  [3c] index d'extension construit en 2 plages de partitions (budget " + std::to_string(m - 1) +
                      " entrees)\n"),
            std::string::npos);
}

TEST(BuildExtensionIndex, FusedPassKeepsContigOnlyWordsAtCountZero) {
  Dossier d("graphasm_bei_fus_");
  ::setenv("GASM_EXTENSION_KEYS_RAM", "1", 1);
  const std::vector<std::string> seqs{"AACCGGTTAC", "ACGTACGG", /* contig */ "TTTTTGGGGA"};
  // The fourth argument, 2, marks how many leading sequences are counted as reads; the third only
  // contributes keys.
  auto r = gb::build_extension_index(ct::Source(seqs), 4, 1, 2, d.d / "k1mers_K4.depot", true, std::nullopt);
  ASSERT_TRUE(r.histogramme.has_value());
  EXPECT_EQ(r.histogramme->distincts, r.table.len());
  const auto lus = essais::compter_brut({seqs[0], seqs[1]}, 5, true);
  const auto contig = essais::compter_brut({seqs[2]}, 5, true);
  std::map<std::string, std::uint32_t> attendu;
  for (const auto& [w, c] : contig) attendu[w] = 0;
  // Runs after the zeros, so a word found in both would keep its read count.
  for (const auto& [w, c] : lus) attendu[w] = static_cast<std::uint32_t>(c);
  const auto e = empreinte(r, 4);
  std::map<std::string, std::uint32_t> obtenu;
  // Table keys may be on either strand, so both sides are compared in minimal form: AACCG and
  // CGGTT of the first read make one key, counted twice.
  for (const auto& [w, c] : e.table) obtenu[RtSeq::from_acgt(w).get_minimal().texte()] = c;
  EXPECT_EQ(obtenu, attendu);
  EXPECT_EQ(::setenv("GASM_EXTENSION_KEYS_RAM", "", 1), 0);
  ::unsetenv("GASM_EXTENSION_KEYS_RAM");
  EXPECT_DEATH(gb::build_extension_index(ct::Source(seqs), 4, 2, 2, d.d / "x.depot", true, std::nullopt),
               "R-perf 1 : la passe fusionnee suppose min_cov <= 1");
}
