/*
 * Checks the on-disk format of packed reads by driving a writer, finishing it into a file handle,
 * and reading ranges back through readers, at times also comparing the raw bytes. Reads are pushed
 * in order, and finishing consumes the writer, hence the std::move before finir. A finished handle
 * gives out any number of independent readers, and two single files can be merged into one pair
 * file whose handles each pick a side. The disk files belong to the writer or to the handles, so
 * several tests also follow when they appear and vanish.
 */
#include "orvan/graphasm/core_types/lectures_binaires.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "orvan/base/error.hpp"

namespace lb = orvan::graphasm::core_types::lectures_binaires;
namespace fs = std::filesystem;

namespace {
struct Dossier {
  // The process id and the test name keep tests running at the same time out of each other's
  // directory. current_test_info() is null outside a running test, so create this object only
  // inside a test body.
  fs::path d = fs::temp_directory_path() / ("graphasm_lb_" + std::to_string(::getpid()) + "_" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
  Dossier() {
    // Clears what an earlier run with the same process id may have left; a leftover .seq or .off
    // would make the writer's constructor throw.
    fs::remove_all(d);
    fs::create_directories(d);
  }
  ~Dossier() { fs::remove_all(d); }
};

// Returns the raw bytes of a file, or an empty string if it cannot be opened, so a missing file
// and an empty one look the same here.
std::string octets(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream text;
  if (f) text << f.rdbuf();
  return std::move(text).str();
}

// Gives n reads of 0 to 79 bases, empty ones included. The output of mt19937_64 is fixed by the
// standard and is reduced with a plain modulo, so a seed gives the same reads on every platform.
std::vector<std::string> lectures(int n, std::uint64_t graine) {
  std::mt19937_64 r(graine);
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) {
    std::string s(r() % 80, 'A');
    for (auto& c : s) c = "ACGT"[r() % 4];
    v.push_back(s);
  }
  return v;
}

// Takes the reader by value and drains it until lire reports the end of its range.
std::vector<std::string> relire(lb::Lecteur l) {
  std::vector<std::string> v;
  std::string s;
  while (l.lire(s)) v.push_back(s);
  return v;
}
}  // namespace

// The size adds up as 24 bytes of header, 8 of length, 8 for one packed word and 12 zero bytes, 52
// in all. Integers are little-endian.
TEST(LecturesBinaires, RecordLayoutOfOneRead) {
  Dossier d;
  lb::Ecrivain w(d.d / "single_0", 0);
  w.pousser("ACGTA");
  const lb::Fichier f = std::move(w).finir();
  const std::string seq = octets(f.fichiers()->seq);
  ASSERT_EQ(seq.size(), 52u);
  const std::string attendu_entete("\x01\0\0\0\0\0\0\0\x05\0\0\0\0\0\0\0\x05\0\0\0\0\0\0\0", 24);
  EXPECT_EQ(seq.substr(0, 24), attendu_entete);
  // With A, C, G, T coded 0 to 3 and the first base in the lowest bits, ACGT gives 0 + (1 << 2) +
  // (2 << 4) + (3 << 6) = 0xE4; the fifth base, an A, adds nothing.
  EXPECT_EQ(seq.substr(24, 16), std::string("\x05\0\0\0\0\0\0\0\xE4\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(seq.substr(40), std::string(12, '\0'));
  // The single index entry is 0x18 = 24, the offset of the first record, right after the header.
  EXPECT_EQ(octets(f.fichiers()->off), std::string("\x18\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(f.stat().count, 1u);
  EXPECT_EQ(f.stat().longueur_max, 5u);
  EXPECT_EQ(f.stat().total_nt, 5u);
  // A requested buffer of 0 still ends up as one of at least 8192.
  EXPECT_GE(f.tampon(), 8192u);
}

TEST(LecturesBinaires, RangesStartFromTheIndex) {
  Dossier d;
  auto lus = lectures(300, 1);
  // An empty read, one that fills a word exactly and one that spills a single base into a second
  // word, side by side: a wrong record size would shift every read after them.
  lus[7] = "";
  lus[8] = std::string(32, 'G');
  lus[9] = std::string(33, 'T');
  lb::Ecrivain w(d.d / "single_0", 100);
  for (const auto& s : lus) w.pousser(s);
  const lb::Fichier f = std::move(w).finir();
  EXPECT_EQ(octets(f.fichiers()->off).size(), 24u);  // entries 0, 100, 200
  EXPECT_EQ(relire(f.lecteur(0, 300)), lus);
  // Read 150 has no index entry, so the reader has to start from an earlier record and skip
  // forward; the range then runs past entry 200.
  EXPECT_EQ(relire(f.lecteur(150, 250)), std::vector<std::string>(lus.begin() + 150, lus.begin() + 250));
  EXPECT_TRUE(relire(f.lecteur(42, 42)).empty());
  EXPECT_EQ(relire(f.lecteur(299, 300)), std::vector<std::string>{lus[299]});
}

TEST(LecturesBinaires, PairFileServesEitherMateOrBoth) {
  Dossier d;
  const auto r1 = lectures(150, 2), r2 = lectures(150, 3);
  lb::Ecrivain a(d.d / "single_0", 0), b(d.d / "single_1", 0);
  for (const auto& s : r1) a.pousser(s);
  for (const auto& s : r2) b.pousser(s);
  lb::Fichier fa = std::move(a).finir(), fb = std::move(b).finir();
  const lb::Fichier p = lb::apparier(fa, fb, d.d / "paired");
  EXPECT_EQ(p.stat().count, 150u);
  // 150 pairs need index entries for pairs 0 and 100 only, 8 bytes each: the index counts pairs,
  // not mates.
  EXPECT_EQ(octets(p.fichiers()->off).size(), 16u);
  const lb::Fichier gauche = p.avec_cote(lb::Cote::Gauche), droite = p.avec_cote(lb::Cote::Droite);
  // Pairing needs the left side first and both handles on the same file; swapped sides or a side
  // of another file are refused.
  EXPECT_TRUE(gauche.peut_apparier(droite, 150));
  EXPECT_FALSE(droite.peut_apparier(gauche, 150));
  EXPECT_FALSE(gauche.peut_apparier(fb.avec_cote(lb::Cote::Droite), 150));
  EXPECT_EQ(relire(gauche.lecteur(100, 150)), std::vector<std::string>(r1.begin() + 100, r1.end()));
  EXPECT_EQ(relire(droite.lecteur(100, 150)), std::vector<std::string>(r2.begin() + 100, r2.end()));
  auto l = gauche.lecteur_paire(120, 122);
  std::string x, y;
  ASSERT_TRUE(l.lire_paire(x, y));
  EXPECT_EQ(x, r1[120]);
  EXPECT_EQ(y, r2[120]);
  ASSERT_TRUE(l.lire_paire(x, y));
  EXPECT_FALSE(l.lire_paire(x, y));
  // The single files go when their last holder does.
  const fs::path seul = fa.fichiers()->seq;
  // Assigning over fa drops the last handle on the first single file. The path was copied
  // beforehand because fa names the pair file from here on.
  fa = p;
  EXPECT_FALSE(fs::exists(seul));
}

// Pairing copies the stored records: its files must hold the bytes a pair writer fed with the
// decoded reads gives, for lengths around the word boundaries and more than one index step.
TEST(LecturesBinaires, PairingCopiesRecordsAsThePairWriterWouldWriteThem) {
  Dossier d;
  auto r1 = lectures(230, 4), r2 = lectures(230, 5);
  const std::size_t longueurs[] = {0, 1, 31, 32, 33, 63, 64, 65, 150};
  for (std::size_t i = 0; i < std::size(longueurs); ++i) {
    // The left mates vary at pairs 0 to 8 and the right ones at pairs 100 to 108, so odd record
    // sizes also fall just after the second index entry.
    r1[i] = std::string(longueurs[i], "ACGT"[i % 4]);
    r2[i + 100] = lectures(1, 10 + i)[0] + std::string(longueurs[i], 'T');
  }
  lb::Ecrivain a(d.d / "single_0", 0), b(d.d / "single_1", 0), attendu(d.d / "attendu", 0);
  for (std::size_t i = 0; i < r1.size(); ++i) {
    a.pousser(r1[i]);
    b.pousser(r2[i]);
    attendu.paire(r1[i], r2[i]);
  }
  const lb::Fichier fa = std::move(a).finir(), fb = std::move(b).finir();
  const lb::Fichier e = std::move(attendu).finir();
  const lb::Fichier p = lb::apparier(fa, fb, d.d / "paired");
  EXPECT_EQ(octets(p.fichiers()->seq), octets(e.fichiers()->seq));
  EXPECT_EQ(octets(p.fichiers()->off), octets(e.fichiers()->off));
  EXPECT_EQ(p.stat().count, e.stat().count);
  EXPECT_EQ(p.stat().longueur_max, e.stat().longueur_max);
  EXPECT_EQ(p.stat().total_nt, e.stat().total_nt);
  EXPECT_EQ(relire(p.avec_cote(lb::Cote::Droite).lecteur(0, 230)), r2);
}

TEST(LecturesBinaires, FilesAreTemporaryAndBasesChecked) {
  Dossier d;
  {
    lb::Ecrivain w(d.d / "single_0", 0);
    w.pousser("ACGT");
    // A refused read leaves the writer usable and its files in place; they go only when the writer
    // is destroyed unfinished, at the end of this block.
    EXPECT_THROW(w.pousser("ACGN"), orvan::base::Error);
    EXPECT_THROW(w.pousser("acgt"), orvan::base::Error);
    EXPECT_TRUE(fs::exists(d.d / "single_0.seq"));
  }
  EXPECT_FALSE(fs::exists(d.d / "single_0.seq"));  // dropped without finishing
  EXPECT_FALSE(fs::exists(d.d / "single_0.off"));
  // An existing file is never overwritten.
  std::ofstream(d.d / "single_1.seq") << "x";
  EXPECT_THROW(lb::Ecrivain(d.d / "single_1", 0), orvan::base::Error);
  // The failed constructor must not delete or empty a file it did not create.
  EXPECT_EQ(octets(d.d / "single_1.seq"), "x");
  std::ofstream(d.d / "single_2.off") << "y";
  EXPECT_THROW(lb::Ecrivain(d.d / "single_2", 0), orvan::base::Error);
  // When only the .off file is in the way, no .seq may be left behind by the failed attempt.
  EXPECT_FALSE(fs::exists(d.d / "single_2.seq"));
}

// Cuts fall on multiples of 100, the index step, except at the end. For 1000 reads in 3 parts, the
// 10 blocks are shared as 4, 3 and 3. Asking for 0 parts gives one, and no reads gives empty
// ranges.
TEST(LecturesBinaires, Portions) {
  using P = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(lb::portions(250, 2), (P{{0, 200}, {200, 250}}));
  EXPECT_EQ(lb::portions(0, 4), (P{{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(lb::portions(77, 0), (P{{0, 77}}));
  EXPECT_EQ(lb::portions(1000, 3), (P{{0, 400}, {400, 700}, {700, 1000}}));
}

TEST(LecturesBinairesDeath, RangeAndSideChecks) {
  Dossier d;
  lb::Ecrivain w(d.d / "single_0", 0);
  w.pousser("AC");
  const lb::Fichier f = std::move(w).finir();
  EXPECT_DEATH(f.lecteur(0, 2), "debut <= fin && fin <= self.stat.count");
  // The statements sit in a lambda because the comma in the declaration of x and y would otherwise
  // split the macro's arguments.
  const auto paire_sur_simple = [&] {
    auto l = f.lecteur(0, 1);
    std::string x, y;
    l.lire_paire(x, y);
  };
  EXPECT_DEATH(paire_sur_simple(), "left != right");
}

// The packed words are those of the plain packing (code of base j at bits 2(j mod 32) of word
// j / 32) for reads of every length around the word and eight-base boundaries; a read with one
// base outside upper-case A/C/G/T, wherever it falls, is refused with nothing written.
TEST(LecturesBinaires, PackedWordsMatchThePlainPacking) {
  Dossier d;
  std::mt19937_64 r(7);
  std::vector<std::string> lus;
  for (std::size_t n = 0; n <= 200; ++n) {
    for (int fois = 0; fois < 3; ++fois) {
      std::string s(n, 'A');
      for (auto& c : s) c = "ACGT"[r() % 4];
      lus.push_back(s);
    }
  }
  lb::Ecrivain w(d.d / "single_0", 0);
  for (const auto& s : lus) {
    w.pousser(s);
    if (s.empty()) continue;
    // First, middle and last base, so that a bad one is met both in the eight-base groups and in
    // the remainder.
    for (const std::size_t i : {std::size_t{0}, s.size() / 2, s.size() - 1}) {
      for (const char mauvais : {'N', 'a', 't', '\0', 'U', static_cast<char>(0xC3)}) {
        std::string faux = s;
        faux[i] = mauvais;
        EXPECT_THROW(w.pousser(faux), orvan::base::Error) << faux;
      }
    }
  }
  const lb::Fichier f = std::move(w).finir();
  // The count shows that none of the refused reads, pushed between the good ones, left a record.
  ASSERT_EQ(f.stat().count, lus.size());
  auto l = f.lecteur(0, lus.size());
  std::vector<std::uint64_t> mots;
  std::uint64_t n = 0;
  for (const auto& s : lus) {
    ASSERT_TRUE(l.lire_mots(mots, n));
    ASSERT_EQ(n, s.size());
    // Whole words are compared, so the unused high bits must be zero too. A read of 33 bases takes
    // 2 words, the last base in bits 0 and 1 of the second; an empty read takes none.
    std::vector<std::uint64_t> attendus((s.size() + 31) / 32, 0);
    for (std::size_t j = 0; j < s.size(); ++j)
      attendus[j / 32] |= std::uint64_t(std::string_view("ACGT").find(s[j])) << (2 * (j % 32));
    ASSERT_EQ(mots, attendus) << s;
  }
  EXPECT_EQ(relire(f.lecteur(0, lus.size())), lus);
}
