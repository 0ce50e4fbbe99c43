#include "orvan/protscan/seg.hpp"

#include <gtest/gtest.h>

#include "orvan/protscan/sequence.hpp"

namespace orvan::protscan {
namespace {

using Codes = std::vector<std::int8_t>;
using Intervals = std::vector<SeqInterval>;
Codes protein(std::string_view s) { return Sequence::from_string(s, amino_acid_traits()); }
const SegSettings kOn{std::nullopt, true};

// A varied protein (a beta-lactamase fragment) has no low-complexity stretch.
constexpr std::string_view kVaried =
    "MRYIRLCIISLLATLPLAVHASPQPLEQIKLSESQLSGRVGMIEMDLASGRTLTAWRADERFPMMSTFKVVLCGAVLARVDAGDEQLERKIHYRQQDLVDYSPVSEKHLADGMT"
    "VGELCAAAITMSDNSAANLLLATVGGPAGLTAFLRQIGDNVTRLDRWETELNEALPGDARDTTTPASMAATLRKLLTSQRLSARSQRQLLQWMVDDRVAGPLIRSVLPAGWFIA"
    "DKTGAGERGARGIVALLGPNNKAERIVVIYLRDTPASMAERNQQIAGIGAALIEHWQR";

TEST(Seg, FindsRepeatsAndLeavesVariedProteinsAlone) {
  EXPECT_EQ(seg_sequence(protein(std::string(30, 'Q')), kOn), (Intervals{{0, 29}}));
  EXPECT_EQ(seg_sequence(protein(std::string(10, 'Q')), kOn), (Intervals{{0, 9}}));
  EXPECT_TRUE(seg_sequence(protein(kVaried), kOn).empty());
  EXPECT_TRUE(seg_sequence(protein(std::string(30, 'Q')), SegSettings{}).empty());
  EXPECT_TRUE(seg_sequence(protein("QQQQQQQQQ"), kOn).empty());
  EXPECT_TRUE(seg_sequence({}, kOn).empty());
  // A poly-Q stretch inside the varied protein is found around where it sits.
  const std::string mixed =
      std::string(kVaried.substr(0, 60)) + std::string(25, 'Q') + std::string(kVaried.substr(60, 60));
  const Intervals found = seg_sequence(protein(mixed), kOn);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_LE(found[0].start, 60);
  EXPECT_GE(found[0].end, 84);
  EXPECT_LE(found[0].end - found[0].start, 40);
}

TEST(Seg, OffsetShiftsEveryPosition) {
  const std::string mixed = std::string(20, 'A') + std::string(kVaried.substr(0, 40)) + std::string(20, 'G');
  const Intervals base = seq_buffer_seg(protein(mixed), 0, std::nullopt);
  const Intervals shifted = seq_buffer_seg(protein(mixed), 100, std::nullopt);
  ASSERT_EQ(base.size(), shifted.size());
  ASSERT_FALSE(base.empty());
  for (std::size_t k = 0; k < base.size(); ++k) {
    EXPECT_EQ(shifted[k].start, base[k].start + 100);
    EXPECT_EQ(shifted[k].end, base[k].end + 100);
  }
}

TEST(Seg, WindowsWithTooManyMaskLettersNeitherTriggerNorExtend) {
  EXPECT_TRUE(seg_sequence(protein(std::string(30, 'X')), kOn).empty());
  SegParams loose;
  loose.max_nonstandard = 10;
  // Ten X letters only: no standard letter, entropy 0, allowed now.
  EXPECT_FALSE(seq_buffer_seg(protein(std::string(30, 'X')), 0, loose).empty());
}

TEST(Seg, IncrementalWindowMatchesARecount) {
  const Codes seq = protein(std::string(kVaried.substr(0, 80)) + "QQQQQQQQXXBQQQ");
  SSequence moving(seq, 12);
  for (std::size_t start = 0;; ++start) {
    SSequence fresh(std::span<const std::int8_t>(seq).subspan(start), 12);
    EXPECT_EQ(moving.state(), fresh.state()) << start;
    EXPECT_EQ(moving.nonstandard(), fresh.nonstandard()) << start;
    EXPECT_DOUBLE_EQ(moving.entropy(), fresh.entropy()) << start;
    if (!moving.shift_win1()) break;
  }
}

// The trimming compares window probabilities made of log-factorials; in this stretch the two least
// probable windows nearly tie, and the aligner's own log-gamma keeps the window that ends at 19
// (the C library's log-gamma would take the one that ends at 20).
TEST(Seg, TrimmingUsesTheAlignersLogGamma) {
  EXPECT_EQ(seg_sequence(protein("DTTTSTHHHQHMHHHMSTHQMKTYHHQTTMQQWTTMMTHMSETMQS"), kOn), (Intervals{{1, 19}}));
}

// A region trimmed on its left leaves a stretch that is searched again and reported before it;
// among equally improbable windows the trimming keeps the longer one.
TEST(Seg, TrimmedLeftPartIsSearchedAgainAndTiesKeepTheLongerWindow) {
  struct Case {
    const char* letters;
    Intervals want;
  };
  for (const Case& c : {Case{"VVVWVLWLLWCCCCCCCCCCCCC", {{0, 9}, {10, 22}}},
                        Case{"NWMYMMMTMMPGPGGGPPPPPGGG", {{2, 9}, {10, 23}}},
                        Case{"LLHLHTTHKHHAHKA", {{0, 14}}}}) {
    EXPECT_EQ(seg_sequence(protein(c.letters), kOn), c.want) << c.letters;
  }
}

TEST(Seg, MergeJoinsTouchingIntervals) {
  SegParams p;
  p.merge = true;
  const std::string two = std::string(15, 'Q') + std::string(15, 'W');
  const Intervals merged = seq_buffer_seg(protein(two), 0, p);
  ASSERT_FALSE(merged.empty());
  EXPECT_EQ(merged.front().start, 0);
  EXPECT_EQ(merged.back().end, 29);
  for (std::size_t k = 1; k < merged.size(); ++k) EXPECT_GT(merged[k].start, merged[k - 1].end + 1);
}

}  // namespace
}  // namespace orvan::protscan
