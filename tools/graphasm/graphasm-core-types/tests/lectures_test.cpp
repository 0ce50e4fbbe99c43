/*
 * Checks a store of reads that works either in memory, with every read packed into one run of
 * words, or on disk, with one binary file per loaded input. Reads are pushed first, then a Source
 * taken from the store, with or without extra reads at its end, hands out readers over ranges of
 * read numbers or over mate pairs. On disk, each input is bracketed by debut_fichier and
 * fin_fichier, and sceller_paires then merges the first two into a pair file. The two modes treat
 * letters differently: memory folds case and turns unknown letters into N, while disk refuses
 * lower case.
 */
#include "orvan/graphasm/core_types/lectures.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "orvan/base/error.hpp"

namespace ct = orvan::graphasm::core_types;

namespace {
// Reads the whole source, extras included, since len() counts them.
std::vector<std::string> tout(const ct::Source& s) { return s.lecteur(0, s.len()).chaines(); }
}  // namespace

TEST(Lectures, PackedReadsComeBackUpperCaseWithN) {
  ct::Lectures l;
  l.pousser_verifie("ACGTN");
  l.pousser_verifie("acgt");
  l.pousser_verifie("");
  EXPECT_EQ(l.len(), 3u);
  EXPECT_EQ(l.nucleotides(), 9u);
  // N has no code of its own in two bits, so its position is kept in a separate list, counted over
  // all the bases of the store and not within the read.
  EXPECT_EQ(l.paquet().positions_n, std::vector<std::uint64_t>{4});
  EXPECT_EQ(tout(l.source()), (std::vector<std::string>{"ACGTN", "ACGT", ""}));
  // Position 5 is the first base of the second read, an A, whose code is 0.
  EXPECT_EQ(l.code_a(5), 0u);
  // Eight bytes each for 1 word (9 bases fit in 32), 4 starts (0, 5, 9, 9) and 1 position of N.
  // There is one more start than there are reads, so the empty read is simply two equal starts.
  EXPECT_EQ(l.octets(), 8u * (1 + 4 + 1));
}

TEST(Lectures, ReadsAcrossWordBoundaries) {
  ct::Lectures l = ct::Lectures::avec_capacite(3, 200);
  // The second read starts at position 31, the last slot of the first word, and its 69 bases run
  // to position 99 in the fourth word. Its x at index 67 comes back as N.
  const std::vector<std::string> lus{std::string(31, 'C'), "GATTACA" + std::string(60, 'T') + "xG", "AC"};
  for (const auto& s : lus) l.pousser(s);
  auto attendu = lus;
  attendu[1][67] = 'N';
  EXPECT_EQ(tout(l.source()), attendu);
}

TEST(Lectures, TruncationKeepsAWholePrefix) {
  ct::Lectures l;
  l.pousser("ACGTN");
  l.pousser("acgt");
  // A count above the number of reads changes nothing.
  l.tronquer(5);
  EXPECT_EQ(l.len(), 2u);
  l.tronquer(1);
  EXPECT_EQ(l.paquet().debuts, (std::vector<std::uint64_t>{0, 5}));
  ASSERT_EQ(l.paquet().mots.size(), 1u);
  // Five bases use 10 bits; the codes of the removed read must be cleared from the word they
  // shared.
  EXPECT_EQ(l.paquet().mots[0] >> 10, 0u);  // nothing above position 4
  EXPECT_EQ(l.paquet().positions_n, std::vector<std::uint64_t>{4});
  // GG lands on positions 5 and 6, where the removed read had its first two bases, and must come
  // back without a trace of them.
  l.pousser("GG");
  EXPECT_EQ(tout(l.source()), (std::vector<std::string>{"ACGTN", "GG"}));
}

TEST(Lectures, SourcesPrefixesRangesAndExtras) {
  ct::Lectures l;
  for (const char* s : {"AAAA", "CCCC", "GGGG"}) l.pousser(s);
  const ct::Source s = l.avec_extras({"TTTT", "acgx"});
  EXPECT_EQ(s.len(), 5u);
  EXPECT_EQ(tout(s).back(), "acgx");  // extras are handed out as given
  EXPECT_EQ(s.prefixe(2).len(), 2u);
  // A prefix longer than the source is cut to its length.
  EXPECT_EQ(s.prefixe(99).len(), 5u);
  EXPECT_EQ(s.tranches(2), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {2, 4}, {4, 5}}));
  // The last piece holds what is left over, here a single read.
  EXPECT_EQ(ct::Source(ct::Stock(100001)).tranches(50000).back(),
            (std::pair<std::size_t, std::size_t>{100000, 100001}));
  // Readers return the read's number in the whole source, not its rank in the range: 1 and 2 here,
  // then nothing.
  auto lecteur = s.lecteur(1, 3);
  std::string t;
  EXPECT_EQ(lecteur.lire(t), 1u);
  EXPECT_EQ(t, "CCCC");
  EXPECT_EQ(lecteur.lire(t), 2u);
  EXPECT_FALSE(lecteur.lire(t));
}

TEST(Lectures, MatePairsWithReversedSecondMates) {
  ct::Lectures l;
  for (const char* s : {"AAAC", "CCCG", "ACGTX", "TTGA"}) l.pousser(s);
  // The arguments are the range of pairs, the number of first mates and whether to reverse: pair i
  // joins reads i and 2 + i.
  auto paires = l.source().paires(0, 2, 2, true);
  auto p = paires.next();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->first, "AAAC");
  EXPECT_EQ(p->second, "NACGT");  // ACGTN reversed and complemented
  p = paires.next();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->second, "TCAA");
  EXPECT_FALSE(paires.next());
  // The same pairs in the reader's own buffers, the second mate reversed only when asked.
  for (const bool inverser : {true, false}) {
    auto a = l.source().paires(0, 2, 2, inverser), b = l.source().paires(0, 2, 2, inverser);
    for (int i = 0; i < 2; ++i) {
      const auto q = a.next();
      ASSERT_TRUE(q);
      ASSERT_TRUE(b.suivante());
      EXPECT_EQ(b.premiere(), q->first);
      EXPECT_EQ(b.seconde(), q->second);
    }
    EXPECT_FALSE(b.suivante());
  }
}

TEST(LecturesDeath, RangeChecks) {
  ct::Lectures l;
  l.pousser("AC");
  EXPECT_DEATH(l.source().lecteur(0, 2), "debut <= fin && fin <= self.fin");
  // The range of pairs fits the single read, but its second mate would be read 1, past the end.
  EXPECT_DEATH(l.source().paires(0, 1, 1, false), "debut <= fin && n1 \\+ fin <= self.fin");
}

namespace {
namespace fs = std::filesystem;
// Unlike a plain scratch directory, this one is only cleared, not created: the store has to make
// its own directories.
struct DossierDisque {
  fs::path d = fs::temp_directory_path() / ("graphasm_lectures_" + std::to_string(::getpid()) + "_" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
  DossierDisque() { fs::remove_all(d); }
  ~DossierDisque() { fs::remove_all(d); }
};
// Loads one input; each call becomes one file of the store, numbered in call order.
void charger(ct::Lectures& l, const std::vector<std::string>& lus) {
  l.debut_fichier();
  for (const auto& s : lus) l.pousser_verifie(s);
  l.fin_fichier();
}
}  // namespace

TEST(LecturesDisque, FilesInLoadOrderAndPairs) {
  DossierDisque d;
  ct::Lectures l = ct::Lectures::sur_disque(d.d / "run", 1 << 16);
  std::vector<std::string> r1, r2;
  for (int i = 0; i < 250; ++i) {
    r1.push_back(std::string(1 + i % 40, "ACGT"[i % 4]));
    r2.push_back(std::string(1 + i % 30, "TGCA"[i % 4]) + "AC");
  }
  charger(l, r1);
  charger(l, r2);
  charger(l, {"GATTACA"});
  EXPECT_EQ(l.len(), 501u);
  l.sceller_paires();
  EXPECT_TRUE(fs::exists(d.d / "run" / "paired.seq"));
  EXPECT_FALSE(fs::exists(d.d / "run" / "single_0.seq"));  // merged into the pair file
  // After the merge, the first file is the left side of the pair file, yet read numbers stay as
  // loaded: first mates, second mates, then the single read.
  EXPECT_EQ(l.fichiers()[0].cote(), ct::lectures_binaires::Cote::Gauche);
  std::vector<std::string> tous = r1;
  tous.insert(tous.end(), r2.begin(), r2.end());
  tous.push_back("GATTACA");
  const ct::Source s = l.avec_extras({"acgn"});
  EXPECT_EQ(tout(s), [&] {
    auto t = tous;
    t.push_back("acgn");
    return t;
  }());
  // Readers over ranges that cross files and start between index entries.
  EXPECT_EQ(s.lecteur(230, 260).chaines(), std::vector<std::string>(tous.begin() + 230, tous.begin() + 260));
  // Pair 120 joins reads 120 and 370, and lies between index entries 100 and 200.
  auto paires = s.paires(120, 123, 250, true);
  for (int i = 120; i < 123; ++i) {
    const auto p = paires.next();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->first, r1[i]);
    EXPECT_EQ(p->second, ct::complement_inverse(r2[i]));
  }
  EXPECT_FALSE(paires.next());
  // From the pair file, into the reader's buffers: a mate shorter than the one before it must not
  // keep the earlier one's tail.
  auto tampons = s.paires(100, 140, 250, true);
  // At pair 120 both mates shrink at once: the first from 40 bases to 1, the second from 32 to 3.
  for (int i = 100; i < 140; ++i) {
    ASSERT_TRUE(tampons.suivante());
    EXPECT_EQ(tampons.premiere(), r1[i]);
    EXPECT_EQ(tampons.seconde(), ct::complement_inverse(r2[i]));
  }
  EXPECT_FALSE(tampons.suivante());
  // The total covers the loaded files only; the extra read belongs to the source, not to the
  // store.
  EXPECT_EQ(l.nucleotides(), [&] {
    std::uint64_t n = 0;
    for (const auto& x : tous) n += x.size();
    return n;
  }());
}

// Reads of the binary files come as their packed words, everything else as text: decoded, the
// words give the texts the plain reader gives, over a pair file (both sides), a single file and
// the extras, for ranges that start anywhere.
TEST(LecturesDisque, PackedReadsGiveTheTextsOfThePlainReader) {
  DossierDisque d;
  ct::Lectures l = ct::Lectures::sur_disque(d.d / "run", 1 << 16);
  std::vector<std::string> r1, r2;
  for (int i = 0; i < 230; ++i) {
    r1.push_back(std::string(i % 70, "ACGT"[i % 4]) + "GATC");
    r2.push_back(std::string(1 + (7 * i) % 65, "TGCA"[i % 4]));
  }
  // An empty read must still come as packed, with length 0 and no words.
  r1[5] = "";
  charger(l, r1);
  charger(l, r2);
  charger(l, {"GATTACA", std::string(64, 'C')});
  l.sceller_paires();
  const ct::Source s = l.avec_extras({"acgn", "TTNA"});
  const std::size_t n = s.len();
  // The files hold reads 0 to 229, 230 to 459 and 460 to 461, and the extras are 462 and 463. The
  // last three ranges cross an index entry and the two sides, just the change of side, and the
  // step from packed reads to text.
  for (const auto& [debut, fin] :
       std::vector<std::pair<std::size_t, std::size_t>>{{0, n}, {99, 301}, {229, 233}, {461, n}}) {
    auto plain = s.lecteur(debut, fin), emballe = s.lecteur(debut, fin);
    std::string a, b;
    std::vector<std::uint64_t> mots;
    std::uint64_t longueur = 0;
    bool est_emballee = false;
    for (std::size_t i = debut; i < fin; ++i) {
      ASSERT_EQ(plain.lire(a), i);
      ASSERT_EQ(emballe.lire_emballee(b, mots, longueur, est_emballee), i);
      // Only the extras, numbered from l.len() on, come as text.
      EXPECT_EQ(est_emballee, i < l.len()) << i;
      if (est_emballee) {
        ASSERT_EQ(mots.size(), (longueur + 31) / 32);
        // Packed reads are decoded into b, so one comparison below serves both forms.
        b.clear();
        for (std::uint64_t p = 0; p < longueur; ++p) b.push_back("ACGT"[(mots[p / 32] >> (2 * (p % 32))) & 3]);
      }
      EXPECT_EQ(b, a) << i;
    }
    EXPECT_FALSE(emballe.lire_emballee(b, mots, longueur, est_emballee));
  }
}

TEST(LecturesDisque, TruncationBackToAFileBoundaryAndBaseCheck) {
  DossierDisque d;
  ct::Lectures l = ct::Lectures::sur_disque(d.d, 0);
  charger(l, {"ACGT", "GG"});
  l.debut_fichier();
  l.pousser_verifie("TTT");
  EXPECT_THROW(l.pousser_verifie("acgt"), orvan::base::Error);  // the loader upper-cases first
  // The good read pushed before the failure already counts, although its file was never closed.
  EXPECT_EQ(l.len(), 3u);
  l.tronquer(2);  // the failed file goes, with its disk files
  EXPECT_EQ(l.len(), 2u);
  EXPECT_FALSE(fs::exists(d.d / "single_1.seq"));
  EXPECT_EQ(tout(l.source()), (std::vector<std::string>{"ACGT", "GG"}));
  charger(l, {"CCC"});
  EXPECT_EQ(tout(l.source()), (std::vector<std::string>{"ACGT", "GG", "CCC"}));
  // The first file holds two reads, so cutting after one would split it; on disk, only whole files
  // can be dropped.
  EXPECT_DEATH(l.tronquer(1), "tronquage à une frontière de fichier");
}
