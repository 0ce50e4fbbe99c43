/*
 * Tests how two paired reads are aligned over their shared bases, and what is then done with that
 * alignment: merging the pair into one read or correcting the weaker base. The alignment tests
 * compute an OverlapInfo from sequences, while the merge and correction tests hand one in, so they
 * don't depend on the search. Read 2 is sequenced from the opposite strand, so its reverse
 * complement is what faces read 1.
 */
#include <gtest/gtest.h>

#include "orvan/readscrub/overlap.hpp"
#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

TEST(Overlap, Analyze) {
  const std::string fragment = test::random_bases(100, 21);
  const std::string adapter1 = test::random_bases(50, 22), adapter2 = test::random_bases(50, 23);
  // 150 cycles from a 100-base fragment: each read holds the fragment then 50 adapter bases
  std::string r1 = fragment + adapter1;
  // Reverse-complemented, read 2 has its 50 adapter bases in front of the fragment. Base 0 of read
  // 1 therefore faces base 50, which gives offset -50 and 100 facing bases.
  std::string r2 = reverse_complement(fragment) + adapter2;
  EXPECT_EQ(overlap::analyze(r1, r2, 5, 30, 20), (OverlapInfo{-50, 100, 0, true}));

  const std::string same = test::random_bases(100, 24);
  EXPECT_EQ(overlap::analyze(same, reverse_complement(same), 5, 30, 20), (OverlapInfo{0, 100, 0, true}));

  std::string thirty = test::random_bases(30, 25);
  // A perfect match of exactly 30 bases is not enough: the overlap has to be longer than the
  // required length.
  EXPECT_FALSE(overlap::analyze(thirty, reverse_complement(thirty), 5, 30, 20).overlapped);

  // An empty read 2 is reported as overlapped with length 0, so the flag alone doesn't prove that
  // any bases face each other.
  EXPECT_EQ(overlap::analyze_rc(test::random_bases(40, 26), "", 5, 30, 20, false), (OverlapInfo{0, 0, 0, true}));

  // 60 facing bases: 2 differences in the first 50 and 8 in the last 10 are accepted with 10
  std::string s1 = test::random_bases(60, 27);
  // analyze_rc takes read 2 already reverse-complemented, so a plain copy of read 1 is a perfect
  // partner.
  std::string rc = s1;
  for (int i : {5, 17}) rc[static_cast<std::size_t>(i)] = rc[static_cast<std::size_t>(i)] == 'A' ? 'C' : 'A';
  // These eight bring the total to 10, above the limit of 5. The overlap still stands because its
  // first 50 bases hold only two, and the reported count includes them all.
  for (int i = 50; i < 58; ++i) rc[static_cast<std::size_t>(i)] = rc[static_cast<std::size_t>(i)] == 'A' ? 'C' : 'A';
  EXPECT_EQ(overlap::analyze_rc(s1, rc, 5, 30, 20, false), (OverlapInfo{0, 60, 10, true}));

  // 20 facing bases allow min(5, 20 x 20 %) = 4 differences: 4 are accepted, 5 are not
  const std::string s20 = test::random_bases(20, 28);
  for (int diffs : {4, 5}) {
    std::string r20 = s20;
    for (int k = 0; k < diffs; ++k) {
      // Spreads the changes over bases 1, 5, 9, 13 and 17, all inside the 20.
      auto& c = r20[static_cast<std::size_t>(1 + 4 * k)];
      c = c == 'A' ? 'C' : 'A';
    }
    const OverlapInfo got = overlap::analyze_rc(s20, r20, 5, 10, 20, false);
    if (diffs == 4) {
      EXPECT_EQ(got, (OverlapInfo{0, 20, 4, true}));
    } else {
      // Rules out only the full-length alignment, since random bases could still match at some
      // other offset.
      EXPECT_FALSE(got.overlapped && got.offset == 0 && got.overlap_len == 20) << got.diff;
    }
  }
}

// The first sequence is one base longer, and the extra base may sit in the middle or at either
// end. The last call differs in 6 of 8 bases whichever T is skipped, over the limit of 2, so it
// gives -1.
TEST(Overlap, OneInsertion) {
  EXPECT_EQ(overlap::diff_with_one_insertion("ACGTTACGT", "ACGTACGT", 8, 2), 0);
  EXPECT_EQ(overlap::diff_with_one_insertion("XACGTACGT", "ACGTACGT", 8, 2), 0);
  EXPECT_EQ(overlap::diff_with_one_insertion("ACGTACGTX", "ACGTACGT", 8, 2), 0);
  EXPECT_EQ(overlap::diff_with_one_insertion("TTTTTTTTT", "ACGTACGT", 8, 2), -1);
}

TEST(Overlap, MergeReads) {
  Read r1{"@p", "ACGTAAAA", "+", "IIIIIIII"};
  // read 2's reverse complement: AAAACCCC with one mismatch facing read 1
  Read r2{"@p2", reverse_complement("AATACCCC"), "+", "IIIIIIII"};
  auto m = overlap::merge_reads(r1, r2, OverlapInfo{4, 4, 1, true});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->seq, "ACGTAAAACCCC");
  EXPECT_EQ(m->quality.substr(4, 4), "qqIq");  // matching 'I' twice gives Phred 80; tie keeps read 1
  EXPECT_EQ(m->name, "@p merged_offset:4_overlap:4_diff:1");
  EXPECT_EQ(m->strand, "+");
  // Adding Phred 93 twice would leave the printable range, so the sum is capped at '~'.
  Read t1{"@t", "AC", "+", "~~"}, t2{"@t2", "GT", "+", "~~"};
  auto tm = overlap::merge_reads(t1, t2, OverlapInfo{0, 2, 0, true});
  EXPECT_EQ(tm->quality, "~~");
  EXPECT_FALSE(overlap::merge_reads(r1, r2, OverlapInfo{}));
  EXPECT_EQ(overlap::merge_reads(r1, r2, OverlapInfo{-3, 97, 2, true})->name, "@p merged_offset:-3_overlap:97_diff:2");
}

TEST(BaseCorrector, CorrectsTheWeakerBase) {
  Read r1{"@a", "ACGTACGT", "+", "IIIIIIII"};
  Read r2{"@b", reverse_complement("ACGAACGT"), "+", "########"};
  FilterResult fr;
  basecorrector::correct_by_overlap(r1, r2, fr, OverlapInfo{0, 8, 1, true});
  EXPECT_EQ(r2.seq, reverse_complement("ACGTACGT"));
  // Base 3 of the overlap is base 8 - 1 - 3 = 4 in read 2's own direction. The corrected base
  // takes read 1's quality along with its complement.
  EXPECT_EQ(r2.quality[4], 'I');
  EXPECT_EQ(fr.corrected_reads, 1u);
  EXPECT_EQ(fr.corrected_bases(), 1u);

  // With equal qualities neither base is the weaker one, so the mismatch is left alone and nothing
  // is counted.
  Read e1{"@a", "ACGTACGT", "+", "55555555"};
  Read e2{"@b", reverse_complement("ACGAACGT"), "+", "55555555"};
  FilterResult none;
  basecorrector::correct_by_overlap(e1, e2, none, OverlapInfo{0, 8, 1, true});
  EXPECT_EQ(none.corrected_reads, 0u);
}

}  // namespace
}  // namespace orvan::readscrub
