#include "orvan/graphasm/core_types/sequence.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "orvan/base/nucleotide.hpp"

namespace ct = orvan::graphasm::core_types;
using ct::Sequence;

namespace {
// Capital A C G T complemented, any other byte read as A (the fixtures hold bases only).
std::string revcomp(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'A'});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}
}  // namespace

TEST(Sequence, ReverseViewsOfSubrangesReadTheRightBases) {
  const Sequence s = Sequence::depuis_texte("AACCGGTT");
  const Sequence milieu = s.subseq(2, 6);
  EXPECT_EQ(milieu.to_string_seq(), "CCGG");
  const Sequence rc = milieu.complement_view();
  EXPECT_EQ(rc.to_string_seq(), "CCGG");
  EXPECT_TRUE(rc.is_rtl());
  EXPECT_EQ(rc.subseq(0, 3).to_string_seq(), "CCG");
  EXPECT_EQ(rc.tampon(), s.tampon());  // views share the buffer
}

TEST(Sequence, ViewsAgreeWithTextOverWordBoundaries) {
  std::mt19937_64 g(7);
  for (std::size_t n : {1u, 31u, 32u, 33u, 64u, 65u, 150u}) {
    std::string t(n, 'A');
    for (auto& c : t) c = "ACGT"[g() % 4];
    const Sequence s = Sequence::depuis_texte(t);
    ASSERT_EQ(s.to_string_seq(), t);
    const std::string rc = revcomp(t);
    ASSERT_EQ(s.complement_view().to_string_seq(), rc);
    for (std::size_t a = 0; a <= n; a += 7) {
      for (std::size_t b = a; b <= n; b += 5) {
        ASSERT_EQ(s.subseq(a, b).to_string_seq(), t.substr(a, b - a));
        ASSERT_EQ(s.complement_view().subseq(a, b).to_string_seq(), rc.substr(a, b - a));
      }
    }
    if (n <= 128) {
      EXPECT_EQ(s.start_rseq(n).texte(), t);
      EXPECT_EQ(s.complement_view().end_rseq(n).texte(), rc);
    }
  }
}

TEST(Sequence, AssemblerConcatenatesForwardAndReverseParts) {
  const Sequence a = Sequence::depuis_texte("ACGTTGCA");
  const Sequence b = Sequence::depuis_texte("GGGATC");
  const std::vector<Sequence> parts{a.subseq(1, 8), b.complement_view(), Sequence()};
  const Sequence r = Sequence::assembler(parts);
  EXPECT_EQ(r.to_string_seq(), "CGTTGCA" + revcomp("GGGATC"));
  EXPECT_FALSE(r.is_rtl());
  EXPECT_EQ(Sequence::assembler({}).tampon(), Sequence().tampon());
  EXPECT_EQ(Sequence::depuis_texte("").tampon(), Sequence().tampon());
}

TEST(Sequence, EqualityComparesBasesInViewOrder) {
  const Sequence pal = Sequence::depuis_texte("ACGT");
  EXPECT_EQ(pal, pal.complement_view());
  EXPECT_FALSE(Sequence::depuis_texte("ACGA") == Sequence::depuis_texte("ACGA").complement_view());
  EXPECT_FALSE(Sequence::depuis_texte("AC") == Sequence::depuis_texte("ACG"));
}

TEST(SequenceDeath, OutOfRangeViewsStop) {
  const Sequence s = Sequence::depuis_texte("ACGT");
  EXPECT_DEATH(s.subseq(3, 5), "to >= from && to <= self.len");
  EXPECT_DEATH(s.get(4), "index < self.len");
  EXPECT_DEATH(Sequence::depuis_texte("ACNT"), "Invalid nucleotide: N");
}

TEST(Sequence, PartialCmpOrdersByLengthThenBases) {
  struct Cas {
    const char *a, *b;
    int attendu;
  };
  const Cas cas[] = {{"TTT", "AAAA", -1}, {"ACG", "ACT", -1}, {"GA", "CT", 1}, {"ACGT", "ACGT", 0}};
  for (const auto& c : cas) {
    EXPECT_EQ(Sequence::partial_cmp_seq(Sequence::depuis_texte(c.a), Sequence::depuis_texte(c.b)), c.attendu)
        << c.a << " " << c.b;
  }
  // Reverse views compare in view order.
  EXPECT_EQ(Sequence::partial_cmp_seq(Sequence::depuis_texte("AAC").complement_view(), Sequence::depuis_texte("GTA")),
            1);
}

TEST(Sequence, RawWordsMatchTheViewWhateverItsOffsetOrDirection) {
  std::mt19937_64 g(11);
  std::string t(100, 'A');
  for (auto& c : t) c = "ACGT"[g() % 4];
  const Sequence s = Sequence::depuis_texte(t);
  // Reference: the view's bases repacked into a fresh buffer, whose stored words are the raw words.
  const auto attendu = [](const Sequence& v, std::size_t i) {
    return Sequence::depuis_texte(v.to_string_seq()).mot_brut(i);
  };
  const Sequence vues[] = {s, s.subseq(0, 40), s.subseq(3, 77), s.complement_view(), s.complement_view().subseq(0, 33)};
  for (const Sequence& v : vues) {
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(v.mot_brut(i), attendu(v, i)) << v.to_string_seq() << " " << i;
  }
  // A prefix view starting at offset 0 does not expose the bases that follow it.
  EXPECT_EQ(Sequence::depuis_texte("ACGTT").subseq(0, 2).mot_brut(0), 0b0100u);
  EXPECT_EQ(Sequence::depuis_texte("ACGT").mot_brut(0), 228u);
  EXPECT_EQ(Sequence::depuis_texte("ACGT").mot_brut(1), 0u);
}

TEST(Sequence, RawCmpOrdersByLengthThenPackedWords) {
  struct Cas {
    const char *a, *b;
    int attendu;
  };
  // Within a word the last base is the most significant, so "CA" (0b0001) < "AC" (0b0100).
  const Cas cas[] = {{"TTT", "AAAA", -1}, {"CA", "AC", -1}, {"AC", "CA", 1}, {"GGT", "GGT", 0}, {"", "", 0}};
  for (const auto& c : cas) {
    EXPECT_EQ(Sequence::raw_cmp(Sequence::depuis_texte(c.a), Sequence::depuis_texte(c.b)), c.attendu)
        << c.a << " " << c.b;
  }
  // A second word decides only when the first ties.
  const std::string a = std::string(32, 'A') + "C", b = std::string(32, 'A') + "G";
  EXPECT_LT(Sequence::raw_cmp(Sequence::depuis_texte(a), Sequence::depuis_texte(b)), 0);
  EXPECT_EQ(Sequence::raw_cmp(Sequence::depuis_texte("ACGT").complement_view(), Sequence::depuis_texte("ACGT")), 0);
}
