/*
 * Compares packed k-mers with the same operations done on plain strings, so shifts, prefixes,
 * complements and canonical forms have an independent reference. Keys are then sorted and counted
 * to check the partition bounds against a direct look at each slot. Fixed seeds give the random
 * tests the same data on each run. The memory test changes a limit that later calls read, so it
 * puts it back to 0 at the end.
 */
#include "orvan/graphasm/core_types/rtseq.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "orvan/base/nucleotide.hpp"
#include "orvan/graphasm/core_types/duree.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace ct = orvan::graphasm::core_types;
using ct::RtSeq;

namespace {
std::string aleatoire(std::mt19937_64& g, std::size_t n) {
  std::string s(n, 'A');
  for (auto& c : s) c = "ACGT"[g() % 4];
  return s;
}
// Capital A C G T complemented, any other byte read as A (the fixtures hold bases only).
std::string revcomp(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'A'});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}
}  // namespace

TEST(RtSeq, CanonicalFormFollowsBaseOrder) {
  // CAT reads ATG on the other strand, and ATG sorts first, so both give ATG.
  struct Cas {
    const char* kmer;
    const char* canonique;
  } cas[] = {{"TTT", "AAA"}, {"AAA", "AAA"}, {"CAT", "ATG"}, {"ATG", "ATG"}, {"ACGT", "ACGT"}, {"GGC", "GCC"}};
  for (const auto& c : cas) {
    EXPECT_EQ(RtSeq::from_acgt(c.kmer).get_minimal().texte(), c.canonique) << c.kmer;
  }
  EXPECT_TRUE(RtSeq::from_acgt("ACGT").is_minimal());  // a palindrome is its own canonical form
}

TEST(RtSeq, ShiftsAndComplementMatchTextAcrossWordBoundaries) {
  std::mt19937_64 g(7);
  // A 64-bit word holds 32 bases of 2 bits, so many of these lengths sit on or next to a word
  // limit; 128 bases fill the four words of a key.
  for (std::size_t k : {1u, 5u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 128u}) {
    for (int essai = 0; essai < 20; ++essai) {
      const std::string s = aleatoire(g, k);
      const RtSeq r = RtSeq::from_acgt(s);
      EXPECT_EQ(r.texte(), s);
      EXPECT_EQ(r.complement_view().texte(), revcomp(s));
      // A shift keeps the length: one base leaves at one end and the given code enters at the
      // other. From ACGT, shift_left(2) gives CGTG and shift_right(3) gives TACG.
      EXPECT_EQ(r.shift_left(2).texte(), s.substr(1) + "G");
      EXPECT_EQ(r.shift_right(3).texte(), "T" + s.substr(0, k - 1));
      // The argument counts the bases kept after the first is dropped, so k - 1 is the largest
      // allowed.
      EXPECT_EQ(r.without_first(k - 1).texte(), s.substr(1));
      EXPECT_EQ(r.without_first(k / 2).texte(), s.substr(1, k / 2));
      EXPECT_EQ(r.prefix(k / 2).texte(), s.substr(0, k / 2));
      EXPECT_EQ(r.is_minimal(), s <= revcomp(s));
      EXPECT_EQ(r.complement_view().complement_view().cle(), r.cle());
      if (k % 2 == 0) {  // a palindrome, and one letter off it on either side of the middle
        // Only an even length can be a palindrome, as a middle base would have to be its own
        // complement. The half AC gives ACGT.
        const std::string p = s.substr(0, k / 2) + revcomp(s.substr(0, k / 2));
        EXPECT_TRUE(RtSeq::from_acgt(p).is_minimal()) << p;
        std::string q = p;
        // Changing the last base of the first half makes the text and its reverse complement first
        // differ right there, so a comparison has to reach the middle to decide.
        q[k / 2 - 1] = q[k / 2 - 1] == 'A' ? 'C' : 'A';
        EXPECT_EQ(RtSeq::from_acgt(q).is_minimal(), q <= revcomp(q)) << q;
        EXPECT_EQ(RtSeq::from_acgt(q).complement_view().texte(), revcomp(q)) << q;
      }
      // Unused bits stay zero, so keys built from the same bases compare equal.
      EXPECT_EQ(r.shift_left(1).cle(), RtSeq::from_acgt(s.substr(1) + "C").cle());
      EXPECT_EQ(r.shift_right(0).cle(), RtSeq::from_acgt("A" + s.substr(0, k - 1)).cle());
    }
  }
}

// A k-mer rolled from a key (the walks' and the coverage fill's) keeps its unused bits zero, so its
// words copied whole are its key.
TEST(RtSeq, KeyAsIsOfRolledKmersIsTheMaskedKey) {
  std::mt19937_64 g(11);
  const std::uint64_t pleins[4] = {~0ULL, ~0ULL, ~0ULL, ~0ULL};
  for (std::size_t k : {1u, 21u, 31u, 32u, 33u, 55u, 64u, 77u, 96u, 127u, 128u}) {
    // All-one words cut to k bases give a run of T, so a bit left set past the end would show from
    // the start.
    RtSeq x = ct::CleKmer::depuis_mots(pleins, k).rtseq(k);
    RtSeq rc = x.complement_view();
    for (int pas = 0; pas < 300; ++pas) {
      const auto n = static_cast<unsigned>(g() % 4);
      // Adding base n at one end of x means adding its complement 3 - n at the other end of rc: G
      // (2) appended to x puts C (1) in front of rc. The two directions are mixed at random, and
      // both the in-place and the copying shifts are used.
      if (g() % 2 == 0) {
        x.decaler_gauche(n);
        rc.decaler_droite(3 - n);
      } else {
        x = x.shift_right(n);
        rc = rc.shift_left(3 - n);
      }
      ASSERT_EQ(x.cle_telle_quelle(), x.cle()) << k << " " << pas;
      ASSERT_EQ(rc.cle_telle_quelle(), rc.cle()) << k << " " << pas;
      ASSERT_EQ(rc.cle(), x.complement_view().cle()) << k << " " << pas;
      ASSERT_EQ(x.complement_view().cle_telle_quelle(), rc.cle()) << k << " " << pas;
    }
  }
}

TEST(RtSeq, KeyMasksUnusedBitsAndRejectsLongK) {
  std::uint64_t mots[4] = {~0ULL, ~0ULL, ~0ULL, ~0ULL};
  const auto c = ct::CleKmer::depuis_mots(mots, 33);
  EXPECT_EQ(c.mots[0], ~0ULL);
  // 33 bases take 66 bits: the first word is full and the second keeps its two lowest bits, hence
  // 3.
  EXPECT_EQ(c.mots[1], 3u);
  EXPECT_EQ(c.mots[2], 0u);
  EXPECT_DEATH(ct::CleKmer::depuis_mots(mots, 129), "assertion failed: k <= MAX_K");
}

TEST(RtSeq, BaseIndexAndLengthsBeyondTheSizeStopTheProgram) {
  const RtSeq r = RtSeq::from_acgt("ACGTA");
  // The bounds themselves are valid.
  EXPECT_EQ(r.get(4), 0u);
  EXPECT_EQ(r.prefix(5).texte(), "ACGTA");
  EXPECT_EQ(r.prefix(0).texte(), "");
  EXPECT_EQ(r.without_first(4).texte(), "CGTA");
  EXPECT_EQ(r.without_first(0).texte(), "");
  struct Cas {
    const char* quoi;
    void (*faire)(const RtSeq&);
    const char* message;
  };
  const Cas cas[] = {
      {"get", [](const RtSeq& x) { (void)x.get(5); }, "assertion failed: i < self.size"},
      {"get far", [](const RtSeq& x) { (void)x.get(200); }, "assertion failed: i < self.size"},
      {"set", [](const RtSeq& x) { RtSeq y = x; y.set(5, 1); }, "assertion failed: i < self.size"},
      {"prefix", [](const RtSeq& x) { (void)x.prefix(6); }, "assertion failed: k <= self.size"},
      {"without_first", [](const RtSeq& x) { (void)x.without_first(5); }, "assertion failed: k < self.size"},
      {"without_first of nothing", [](const RtSeq&) { (void)RtSeq(0).without_first(0); },
       "assertion failed: k < self.size"},
  };
  for (const auto& c : cas) EXPECT_DEATH(c.faire(r), c.message) << c.quoi;
}

TEST(SousPartitions, BitsAndBoundsMatchBruteForce) {
  EXPECT_EQ(ct::bits_de_sous_partition(1000000, 31), 0u);
  EXPECT_EQ(ct::bits_de_sous_partition(100000000, 40), 7u);
  EXPECT_EQ(ct::bits_de_sous_partition(~0ULL >> 4, 3), 6u);
  EXPECT_EQ(ct::bits_de_sous_partition(5, 0), 0u);

  // Random keys of k = 20, sorted by (partition, key), against a direct search per slot.
  std::mt19937_64 g(3);
  const std::size_t k = 20;
  std::vector<ct::CleKmer> cles(5000);
  for (auto& c : cles) c = RtSeq::from_acgt(aleatoire(g, k)).cle();
  std::sort(cles.begin(), cles.end(), [](const auto& a, const auto& b) {
    const auto pa = ct::rtseq::partition_de(a), pb = ct::rtseq::partition_de(b);
    return pa != pb ? pa < pb : a < b;
  });
  std::vector<std::uint64_t> mots;
  std::vector<std::uint32_t> bornes(ct::NB_PARTITIONS + 1, 0);
  for (const auto& c : cles) {
    // Twenty bases take 40 bits, so the first word alone holds the key.
    mots.push_back(c.mots[0]);
    bornes[ct::rtseq::partition_de(c) + 1]++;
  }
  // Counts were stored one place ahead, so the running sum turns them into start positions: counts
  // 2, 0, 3 become 0, 2, 2, 5.
  for (std::size_t p = 0; p < ct::NB_PARTITIONS; ++p) bornes[p + 1] += bornes[p];
  for (std::uint32_t b : {0u, 3u}) {
    const auto sb = ct::rtseq::sous_bornes(bornes, mots, 1, k, b);
    ASSERT_EQ(sb.size(), (ct::NB_PARTITIONS << b) + 1);
    for (std::size_t i = 0; i < cles.size(); ++i) {
      // Position i must fall inside its slot, from sb[s] up to but not including sb[s + 1]; with b
      // = 3 each partition is split into 8 slots.
      const auto s = ct::rtseq::sous_partition(ct::rtseq::partition_de(cles[i]), mots[i], k, b);
      EXPECT_LE(sb[s], i);
      EXPECT_GT(sb[s + 1], i);
    }
  }
}

TEST(Memoire, PrivateUseComesFromStatusLines) {
  // Anonymous and swapped memory are added, 1024 + 10 = 1034 kB, and returned in bytes.
  EXPECT_EQ(ct::memoire::prive_depuis_status("Name:\tx\nRssAnon:\t  1024 kB\nVmSwap:\t 10 kB\n"), 1034u * 1024);
  EXPECT_FALSE(ct::memoire::prive_depuis_status("Name:\tx\n").has_value());
  EXPECT_TRUE(ct::memoire::virtuel().has_value());
  // A limit of 0 means none, so the margin is the largest 64-bit value.
  ct::memoire::fixer_limite(0);
  EXPECT_EQ(ct::memoire::marge(), ~0ULL);
  EXPECT_EQ(ct::memoire::travail(2), 1024ULL * 1024 * 1024);
  // A limit below the current use leaves no margin, so the work budget falls to its floor.
  ct::memoire::fixer_limite(4096);
  EXPECT_EQ(ct::memoire::marge(), 0u);
  EXPECT_EQ(ct::memoire::travail(4), 8192u);
  ct::memoire::fixer_limite(0);
}

TEST(Duree, LargestUnitWithoutTrailingZeros) {
  using namespace std::chrono;
  EXPECT_EQ(ct::duree(milliseconds(1500)), "1.5s");
  EXPECT_EQ(ct::duree(milliseconds(250)), "250ms");
  EXPECT_EQ(ct::duree(nanoseconds(12)), "12ns");
  EXPECT_EQ(ct::duree(microseconds(3)), "3µs");
  // Every decimal down to the nanosecond, none rounded away.
  EXPECT_EQ(ct::duree(nanoseconds(12345678)), "12.345678ms");
  EXPECT_EQ(ct::duree(nanoseconds(1000000001)), "1.000000001s");
  // This is 400 ns short of a second, so the unit stays ms rather than rounding up to 1s.
  EXPECT_EQ(ct::duree(nanoseconds(999999600)), "999.9996ms");
  EXPECT_EQ(ct::duree(nanoseconds(1234)), "1.234µs");
  EXPECT_EQ(ct::duree(nanoseconds(0)), "0ns");
}
