// The tantan repeat masker and the masking context.
#include "orvan/protscan/masking.hpp"

#include <gtest/gtest.h>

#include <random>

#include "orvan/protscan/sequence.hpp"

namespace orvan::protscan {
namespace {

std::vector<std::int8_t> codes(std::string_view text) { return Sequence::from_string(text, amino_acid_traits()); }

std::vector<std::int8_t> random_protein(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(0, 19);
  std::vector<std::int8_t> out(n);
  for (auto& c : out) c = static_cast<std::int8_t>(d(rng));
  return out;
}

TEST(Tantan, MasksATandemRepeatAndLeavesARandomProteinAlone) {
  const std::string unit = "PEPTIDKQ";
  std::string repeat;
  for (int i = 0; i < 8; ++i) repeat += unit;
  auto seq = random_protein(60, 1);
  const auto rep = codes(repeat);
  seq.insert(seq.begin() + 30, rep.begin(), rep.end());
  const Masking masking;
  auto marked = seq;
  const std::size_t n = masking.mask_bit(marked);
  // The repeat's copies after the first are masked; the flanks mostly are not.
  std::size_t inside = 0;
  for (std::size_t i = 30 + unit.size(); i < 30 + rep.size(); ++i)
    inside += (static_cast<std::uint8_t>(marked[i]) & 0x80) != 0;
  EXPECT_GE(inside, rep.size() - unit.size() - 4);
  EXPECT_LT(n, rep.size() + 10);
  for (std::size_t i = 0; i < seq.size(); ++i) EXPECT_EQ(marked[i] & 31, seq[i] & 31) << i;  // letters kept

  auto random = random_protein(400, 7);
  EXPECT_LE(masking.mask_bit(random), 4u);
}

TEST(Tantan, EdgeCases) {
  const Masking masking;
  std::vector<std::int8_t> empty;
  EXPECT_EQ(masking.mask_bit(empty), 0u);
  EXPECT_EQ(masking.mask(empty, {MaskingAlgo::TANTAN | MaskingAlgo::SEG}), MaskCounts{});

  // Marking twice changes nothing more; marks are read through.
  auto seq = codes(std::string(40, 'A') + "KLMNPQRSTV");
  auto once = seq;
  const std::size_t n = masking.mask_bit(once);
  EXPECT_GT(n, 20u);
  auto twice = once;
  EXPECT_EQ(masking.mask_bit(twice), n);
  EXPECT_EQ(twice, once);

  // Every ratio 1.0: no position reaches the threshold.
  auto flat = codes(std::string(60, 'A'));
  EXPECT_EQ(tantan::mask_sequence(flat), 0u);
  // Codes above 24 all count as code 25.
  std::vector<std::int8_t> odd(30, 25), odder(30, 31);
  EXPECT_EQ(tantan::mask(odd, masking.likelihood_ratios(), masking.tantan_params(), tantan::MaskMode::Record),
            tantan::mask(odder, masking.likelihood_ratios(), masking.tantan_params(), tantan::MaskMode::Record));
}

TEST(Masking, ReplacesWithXAndCountsBothFilters) {
  const Masking masking;
  auto seq = codes(std::string(40, 'Q') + "MKVLAAGIVGLLLAPTSQAHEW");
  const MaskCounts c = masking.mask(seq, {MaskingAlgo::TANTAN | MaskingAlgo::SEG});
  EXPECT_GT(c.tantan, 30u);
  EXPECT_EQ(c.motif, 0u);
  std::size_t xs = 0;
  for (auto v : seq) xs += v == 23;
  EXPECT_EQ(xs, c.tantan + c.seg);
}

TEST(MaskingAlgo, TextForm) {
  struct Case {
    std::uint32_t bits;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{0, ""},
                                         {1, "TANTAN"},
                                         {3, "TANTAN | SEG"},
                                         {7, "TANTAN | SEG | MOTIF"},
                                         {0x11, "TANTAN | 0x10"},
                                         {0x20, "0x20"}}) {
    EXPECT_EQ(MaskingAlgo{c.bits}.to_string(), c.text);
    EXPECT_EQ(MaskingAlgo::parse(c.text).bits, c.bits) << c.text;
  }
  EXPECT_EQ(MaskingAlgo::parse(" SEG |TANTAN ").bits, 3u);
  for (const char* bad : {"SEG |", "tantan", "0xZZ", "| SEG"})
    EXPECT_THROW(MaskingAlgo::parse(bad), base::Error) << bad;
}

TEST(Motifs, KnownWindowsBecomeXOnce) {
  const std::vector<std::string_view> entries{"FRKYTAFT", "KYTAFTIP", "RKYTAFTI", "YTAFTIPS", "PQGWKGSP"};
  const auto set = motifs::motif_table(entries);
  EXPECT_EQ(set.size(), 5u);
  EXPECT_EQ(motifs::motif_key("FRKYTAFT") & 0xFF, 13u);  // F, letter 0 in the lowest byte
  EXPECT_EQ(motifs::motif_key("BJOUXZ*A") >> 48, 23u);
  EXPECT_EQ(motifs::motif_key("ARNDCQEV") >> 56, 19u);

  // The first window found masks eight letters; the overlapping ones then hold X and miss.
  auto seq = codes("AAFRKYTAFTIPSAAPQGWKGSPW");
  EXPECT_EQ(motifs::mask_motifs(seq, set), 16u);
  const auto x = static_cast<std::int8_t>(kAminoAcidMaskCode);
  for (std::size_t i = 0; i < seq.size(); ++i) EXPECT_EQ(seq[i] == x, (i >= 2 && i < 10) || (i >= 15 && i < 23)) << i;

  // An X already in the window is not counted again; a marked letter breaks the match.
  auto with_x = codes("FRKYTAFT");
  with_x[0] = x;
  EXPECT_EQ(motifs::mask_motifs(with_x, motifs::motif_table(std::vector<std::string_view>{"XRKYTAFT"})), 7u);
  auto marked = codes("FRKYTAFT");
  marked[3] = static_cast<std::int8_t>(marked[3] | 0x80);
  EXPECT_EQ(motifs::mask_motifs(marked, set), 0u);
  auto seven = codes("FRKYTAF");
  EXPECT_EQ(motifs::mask_motifs(seven, set), 0u);
  auto any = codes("FRKYTAFT");
  EXPECT_EQ(motifs::mask_motifs(any, {}), 0u);
}

}  // namespace
}  // namespace orvan::protscan
