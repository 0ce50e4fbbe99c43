/*
 * Checks the low-complexity filter from its smallest part up: entropy of a window, parameter
 * defaults, segment search, merging and complementing of intervals, then the masking of a whole
 * translated frame. Sequences are vectors of residue codes, and an Interval counts both its ends,
 * so a run of 30 starting at 40 is {40, 69}. The search and frame tests share one construction, a
 * run of a single residue between varied flanks, and so expect the same segment, shifted by one in
 * the frame for its leading 0.
 */
#include "orvan/search/core/seg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace orvan::search {
namespace {

// NCBIstdaa codes of the 20 unambiguous residues.
constexpr std::uint8_t kResidues[20] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                        12, 13, 14, 15, 16, 17, 18, 19, 20, 22};
// kX is not among kResidues, so a masked position cannot be mistaken for a drawn residue.
constexpr std::uint8_t kQ = 15, kA = 1, kC = 3, kX = 21;

// Draws again whenever the avoided residue comes up, so the result has exactly n residues. The
// sequence of mt19937 is fixed by the standard and reduced by plain modulo, so a seed gives the
// same residues on every platform; another seed or draw order changes the flanks that the expected
// intervals rest on.
std::vector<std::uint8_t> varied(std::size_t n, unsigned seed, std::uint8_t avoid) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> s;
  while (s.size() < n) {
    std::uint8_t r = kResidues[rng() % 20];
    if (r != avoid) s.push_back(r);
  }
  return s;
}

TEST(Seg, Entropy) {
  std::vector<std::uint8_t> twelve(kResidues, kResidues + 12);
  EXPECT_NEAR(seg_entropy(twelve), std::log2(12.0), 1e-12);
  EXPECT_EQ(seg_entropy(std::vector<std::uint8_t>(12, kA)), 0.0);
  // Two residues at one half each give 2 * 0.5 * log2(2) = 1 bit.
  std::vector<std::uint8_t> half(6, kA);
  half.insert(half.end(), 6, kC);
  EXPECT_DOUBLE_EQ(seg_entropy(half), 1.0);
}

TEST(Seg, FromTriplet) {
  // Values out of range are replaced: window 0 becomes 12 and a negative low cut becomes 0. Below,
  // a high cut of 1.0 under a low cut of 2.2 is raised to 2.2.
  auto p = SegParameters::from_triplet(0, -1.0, 1.0);
  EXPECT_EQ(p.window, 12);
  EXPECT_EQ(p.low_cut, 0.0);
  EXPECT_EQ(p.high_cut, 1.0);
  EXPECT_EQ(p.max_trim, 50);
  EXPECT_EQ(p.max_ambiguous, 2);
  EXPECT_FALSE(p.merge_overlaps);
  EXPECT_EQ(SegParameters::from_triplet(1, 2.2, 2.5).max_ambiguous, 1);
  EXPECT_EQ(SegParameters::from_triplet(12, 2.2, 1.0).high_cut, 2.2);
}

TEST(Seg, NothingInShortOrAmbiguousInput) {
  const auto p = SegParameters::from_triplet(12, 2.2, 2.5);
  EXPECT_TRUE(seg_sequence({}, p).empty());
  // One residue short of the window, so even a run of entropy 0 gives no segment.
  EXPECT_TRUE(seg_sequence(std::vector<std::uint8_t>(11, kA), p).empty());
  EXPECT_TRUE(seg_sequence(std::vector<std::uint8_t>(200, kX), p).empty());
  // Avoiding code 0 excludes nothing, since no residue has it.
  EXPECT_TRUE(seg_sequence(varied(300, 3, 0), p).empty());
}

TEST(Seg, RunIsTrimmedToItself) {
  // The flanks leave out kQ; a kQ next to the run would lengthen it and move the expected ends.
  auto s = varied(40, 5, kQ);
  s.insert(s.end(), 30, kQ);
  auto tail = varied(40, 6, kQ);
  s.insert(s.end(), tail.begin(), tail.end());
  const auto segs = seg_sequence(s, SegParameters::from_triplet(12, 2.2, 2.5));
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0], (Interval{40, 69}));
}

TEST(Seg, OnlyTheLastSegmentOfATrimmedOffPartIsKept) {
  // DIDCECFATTEECDDDDECCECEDCPIADADDIADSCEA, window 6: the segment (10, 24) is trimmed from
  // further left, and the search of the part trimmed off finds (0, 5) and (8, 9); only the
  // later of the two stands, just before (10, 24).
  const std::vector<std::uint8_t> s = {4, 9, 4, 3, 5, 3, 6, 1, 18, 18, 5, 5,  3, 4, 4, 4, 4, 5, 3, 3,
                                       5, 3, 5, 4, 3, 14, 9, 1, 4, 1, 4, 4, 9, 1, 4, 17, 3, 5, 1};
  // {8, 9} is the pair of 18s, shorter than the window of 6: the window limits where a segment is
  // found, not how short trimming makes it.
  EXPECT_EQ(seg_sequence(s, SegParameters::from_triplet(6, 2.2, 2.5)),
            (std::vector<Interval>{{8, 9}, {10, 24}, {26, 34}}));
}

TEST(Seg, MergeOverlaps) {
  const std::vector<Interval> overlapping{{3, 20}, {15, 30}};
  EXPECT_EQ(seg_merge_overlaps(overlapping, 100), (std::vector<Interval>{{3, 30}}));
  // Intervals that merely touch stay apart: 15 follows 14 but shares no position with it.
  const std::vector<Interval> adjacent{{3, 14}, {15, 30}};
  EXPECT_EQ(seg_merge_overlaps(adjacent, 100), adjacent);
  // The second argument is the sequence length; with 30, the end 40 is cut to the last index, 29.
  const std::vector<Interval> beyond{{3, 10}, {20, 40}};
  EXPECT_EQ(seg_merge_overlaps(beyond, 30), (std::vector<Interval>{{3, 10}, {20, 29}}));
  // Each interval is compared with the merged end so far: {0, 5} and {4, 9} give {0, 9}, which 8
  // still overlaps.
  const std::vector<Interval> chain{{0, 5}, {4, 9}, {8, 12}};
  EXPECT_EQ(seg_merge_overlaps(chain, 100), (std::vector<Interval>{{0, 12}}));
}

TEST(Seg, ComplementMask) {
  EXPECT_EQ(complement_mask(std::vector<std::uint8_t>{0, 0, 1, 1, 0}),
            (std::vector<Interval>{{0, 1}, {4, 4}}));
  EXPECT_TRUE(complement_mask(std::vector<std::uint8_t>{1, 1}).empty());
  EXPECT_TRUE(complement_mask({}).empty());
}

TEST(Seg, MaskFrame) {
  const std::vector<std::uint8_t> one{0};
  auto r1 = mask_frame_seg(one, 12, 2.2, 2.5);
  EXPECT_EQ(r1.frame, one);
  EXPECT_TRUE(r1.unmasked.empty());

  // Index 0 holds the leading 0, the head takes 1 to 40, the run 41 to 70, the tail 71 to 110 and
  // the closing 0 is at 111. The unmasked intervals use these frame indexes and leave both end
  // bytes out.
  std::vector<std::uint8_t> frame{0};
  auto head = varied(40, 5, kQ);
  frame.insert(frame.end(), head.begin(), head.end());
  frame.insert(frame.end(), 30, kQ);
  auto tail = varied(40, 6, kQ);
  frame.insert(frame.end(), tail.begin(), tail.end());
  frame.push_back(0);
  auto r = mask_frame_seg(frame, 12, 2.2, 2.5);
  ASSERT_EQ(r.frame.size(), frame.size());
  EXPECT_EQ(r.frame.front(), 0);
  EXPECT_EQ(r.frame.back(), 0);
  for (std::size_t p = 41; p <= 70; ++p) EXPECT_EQ(r.frame[p], kX);
  EXPECT_EQ(r.frame[40], frame[40]);
  EXPECT_EQ(r.frame[71], frame[71]);
  EXPECT_EQ(r.unmasked, (std::vector<Interval>{{1, 40}, {71, 110}}));
}

}  // namespace
}  // namespace orvan::search
