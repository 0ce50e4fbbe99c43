/*
 * Pins the exact results of the basic types: residue codes and sequence views, frame and diagonal
 * arithmetic, hit records and their byte form. Texts become codes through a traits object, and
 * Sequence reads such codes with an optional mark in the high bit that comparison ignores. The
 * geometry cases sit on the edges, such as a negative position, segments on different diagonals
 * and a cut longer than the segment. A context record goes to bytes and back, and damaged bytes
 * must end in a named error.
 */
#include <gtest/gtest.h>

#include "orvan/protscan/hsp.hpp"
#include "orvan/protscan/sequence.hpp"

namespace orvan::protscan {
namespace {

using Codes = std::vector<std::int8_t>;

TEST(Alphabet, TextsBecomeCodesOrNameTheFirstRefusedByte) {
  EXPECT_EQ(Sequence::from_string("acgtn", nucleotide_traits()), (Codes{0, 1, 2, 3, 4}));
  EXPECT_EQ(Sequence::from_string("MKVx*", amino_acid_traits()), (Codes{12, 11, 19, 23, 24}));
  struct Case {
    std::string text;
    bool protein;
    const char* message;
  };
  // A printable byte is quoted in the message, while the tab appears as its number, 9.
  for (const Case& c : {Case{"ACU", false, "Invalid character in sequence: 'U'"},
                        Case{"AC\tG", false, "Invalid character in sequence: ASCII 9"},
                        Case{"MO", true, "Invalid character in sequence: 'O'"},
                        Case{"M-", true, "Invalid character in sequence: '-'"}}) {
    try {
      Sequence::from_string(c.text, c.protein ? amino_acid_traits() : nucleotide_traits());
      ADD_FAILURE() << c.text;
    } catch (const InvalidChar& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(SequenceView, MarksAreIgnoredAndRangesClip) {
  const Codes plain = {0, 23, 5};
  // 23 + 128 is 151, stored as -105 in a signed byte: the high bit is the mark and the low bits
  // still say 23.
  const Codes marked = {0, static_cast<std::int8_t>(23 + 128), 5};
  EXPECT_EQ(Sequence(plain), Sequence(marked));
  EXPECT_EQ(Sequence(marked).masked_letters(), 1u);
  EXPECT_DOUBLE_EQ(Sequence(marked).masked_letter_ratio(), 1.0 / 3);
  // An empty sequence gives 0, not the NaN of 0 / 0.
  EXPECT_EQ(Sequence().masked_letter_ratio(), 0.0);
  EXPECT_EQ(Sequence(marked).to_string_with(kAminoAcids), "AXQ");
  const Codes ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(Sequence(ten).subseq_clipped(-5, 1000).length(), 10u);
  // The end is included here, so 2 to 4 gives three letters; subseq below leaves its end out.
  EXPECT_EQ(Sequence(ten).subseq_legacy(2, 4).copy(), (Codes{2, 3, 4}));
  EXPECT_EQ(Sequence(ten).subseq(8, 10).reverse(), (Codes{9, 8}));
  EXPECT_EQ(Sequence(ten).debug(), "Sequence(10 letters)");
}

TEST(Geometry, FramesPositionsAndSegments) {
  EXPECT_EQ(Frame::from_index(4).strand, 1);
  EXPECT_EQ(Frame::from_index(4).offset, 1);
  EXPECT_EQ((Frame{0, 2}).length(4), 0);
  EXPECT_EQ((Frame{0, 1}).length(10), 3);
  // Rounds down, not towards zero: -1 is -1 * 3 + 2, hence offset 2, where the % operator would
  // give -1.
  const auto p = TranslatedPosition::from_in_strand(-1, 0, true);
  EXPECT_EQ(p.frame.offset, 2);
  EXPECT_EQ(TranslatedPosition::from_in_strand(7, 1, true).translated, 2);
  EXPECT_EQ(TranslatedPosition::from_in_strand(7, 1, false).translated, 7);

  const DiagonalSegment a{10, 5, 20, 30, 0}, b{15, 10, 20, 40, 0}, off{10, 6, 20, 30, 0};
  // Both lie on diagonal i - j = 5 and cover 10 to 30 and 15 to 35 in i, so 15 to 30 is shared.
  // off lies on diagonal 4 and shares nothing.
  const DiagonalSegment ab = DiagonalSegment::intersect(a, b);
  EXPECT_EQ(ab.i, 15);
  EXPECT_EQ(ab.j, 10);
  EXPECT_EQ(ab.len, 15);
  const DiagonalSegment none = DiagonalSegment::intersect(a, off);
  EXPECT_EQ(none.i + none.j + none.len, 0);
  EXPECT_TRUE(a.is_enveloped(a));
  EXPECT_FALSE(a.is_enveloped(b));
  EXPECT_TRUE((DiagonalSegment{15, 10, 5, 10, 0}).is_enveloped(b));
  // Dropping 5 of 20 letters leaves 30 * 15 / 20 = 22.5, cut to 22; dropping more than the length
  // gives 0, not a negative score.
  EXPECT_EQ(a.partial_score(5), 22);
  EXPECT_EQ(a.partial_score(30), 0);
  Interval iv{5, 10};
  iv.merge(2, 8);
  EXPECT_EQ(iv.begin, 2);
  EXPECT_EQ(iv.end, 10);
}

TEST(HitRecord, ClearKeepsOnlyTheFirstEndFlag) {
  Hsp h;
  h.transcript = {'M', 'D'};
  h.score = 5;
  h.evalue = 1e-5;
  h.end_flag_a = h.end_flag_b = true;
  h.clear();
  EXPECT_TRUE(h.transcript.empty());
  EXPECT_EQ(h.score, 0);
  // The largest finite double, so a cleared record never looks significant.
  EXPECT_EQ(h.evalue, 1.7976931348623157e308);
  EXPECT_TRUE(h.end_flag_a);
  EXPECT_FALSE(h.end_flag_b);
  PackedTranscript t;
  t.ops = {1, 2};
  t.push_terminator();
  // The terminator takes part in the reversal: 1, 2, 0 becomes 0, 2, 1.
  t.reverse();
  EXPECT_EQ(t.ops, (std::vector<std::uint8_t>{0, 2, 1}));
}

TEST(HitRecord, ContextRecordBytes) {
  HspContextRecord empty;
  const auto bytes = empty.serialize();
  EXPECT_EQ(bytes.size(), 98u);
  HspContextRecord full;
  full.text_a = "q\xc3\xa9";
  full.text_b = "subject";
  full.u1 = 1;
  full.u5 = ~0ULL;
  for (int k = 0; k < 14; ++k) full.w[k] = -k;
  const auto full_bytes = full.serialize();
  const HspContextRecord back = HspContextRecord::deserialize(full_bytes);
  EXPECT_EQ(back.serialize(), full_bytes);
  EXPECT_EQ(back.text_a, full.text_a);
  EXPECT_EQ(back.u5, ~0ULL);
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  std::vector<std::uint8_t> bad_utf8 = bytes;
  // The first text starts at byte 20. 0xC3 opens a two-byte UTF-8 character, and 0x28 cannot
  // continue it.
  bad_utf8.insert(bad_utf8.begin() + 20, 0xC3);
  bad_utf8.insert(bad_utf8.begin() + 21, 0x28);
  for (const Case& c : {Case{std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1), "short read"},
                        Case{std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 19), "short read"},
                        Case{std::vector<std::uint8_t>(20, 1), "no terminator"}, Case{bad_utf8, "utf8"}}) {
    try {
      HspContextRecord::deserialize(c.bytes);
      ADD_FAILURE() << c.error;
    } catch (const base::Error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

}  // namespace
}  // namespace orvan::protscan
