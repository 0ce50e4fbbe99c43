// The tantan repeat masker and the masking context.
#include "orvan/protscan/masking.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The repeat posterior of every position by the textbook forward and backward sums over the
// background state and the 50 repeat states, in double precision and without rescaling, with the
// start distribution in its published form p (1 - d) / (1 - d^50) d^(k - 1), d = 0.9.
std::vector<double> repeat_posteriors(const std::vector<std::int8_t>& seq, const LikelihoodRatios& ratios) {
  const int n = static_cast<int>(seq.size());
  const double p = 0.005, e = 0.05, d = 0.9, bb = 1 - p, ff = 1 - e;
  std::vector<double> start(51);
  for (int k = 1; k <= 50; ++k) start[k] = p * (1 - d) / (1 - std::pow(d, 50)) * std::pow(d, k - 1);
  const auto letter = [&](int i) { return std::min(static_cast<std::uint8_t>(seq[i]) & 0x1F, 25); };
  const auto emit = [&](int i, int k) { return i - k < 0 ? 0.0 : double(ratios[letter(i)][letter(i - k)]); };
  std::vector<std::vector<double>> fb(n, std::vector<double>(51)), bw(n, std::vector<double>(51));
  for (int i = 0; i < n; ++i) {
    const std::vector<double> prev = i == 0 ? [] { std::vector<double> v(51); v[0] = 1; return v; }() : fb[i - 1];
    double to_background = prev[0] * bb;
    for (int k = 1; k <= 50; ++k) {
      to_background += prev[k] * e;
      fb[i][k] = (prev[0] * start[k] + prev[k] * ff) * emit(i, k);
    }
    fb[i][0] = to_background;
  }
  for (int i = n - 1; i >= 0; --i) {
    if (i == n - 1) {
      bw[i][0] = bb;
      for (int k = 1; k <= 50; ++k) bw[i][k] = e;
      continue;
    }
    bw[i][0] = bb * bw[i + 1][0];
    for (int k = 1; k <= 50; ++k) {
      bw[i][0] += start[k] * emit(i + 1, k) * bw[i + 1][k];
      bw[i][k] = e * bw[i + 1][0] + ff * emit(i + 1, k) * bw[i + 1][k];
    }
  }
  double z = fb[n - 1][0] * bb;
  for (int k = 1; k <= 50; ++k) z += fb[n - 1][k] * e;
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) out[i] = 1 - fb[i][0] * bw[i][0] / z;
  return out;
}

// The masker's positions are those whose posterior reaches 0.9, on sequences of every length
// around the rescaling blocks and with repeats of short and long periods (up to the 50 offsets
// and past them), marked letters and codes above 24 read as their letters.
TEST(Tantan, PositionsAreThoseOfTheRepeatPosterior) {
  const Masking masking;
  std::mt19937 rng(11);
  std::vector<std::vector<std::int8_t>> cases;
  for (const int len : {1, 2, 15, 16, 17, 33}) cases.push_back(random_protein(len, len));
  for (const int period : {1, 2, 5, 13, 31, 50, 51}) {
    auto seq = random_protein(40, period);
    const auto unit = random_protein(period, 100 + period);
    for (int copy = 0; copy < std::max(3, 120 / period); ++copy) seq.insert(seq.end(), unit.begin(), unit.end());
    const auto tail = random_protein(25, 200 + period);
    seq.insert(seq.end(), tail.begin(), tail.end());
    cases.push_back(seq);
  }
  auto odd = cases.back();
  for (std::size_t i = 0; i < odd.size(); i += 3) odd[i] = static_cast<std::int8_t>(odd[i] | 0x80);
  for (std::size_t i = 1; i < odd.size(); i += 7) odd[i] = static_cast<std::int8_t>(25 + rng() % 7);
  cases.push_back(odd);
  // The threshold, 0.9 by default, set lower and higher too so that the whole posterior is seen.
  std::size_t masked = 0;
  for (const float threshold : {0.9f, 0.005f, 0.02f, 0.05f, 0.2f, 0.5f, 0.99f}) {
    TantanParams params = masking.tantan_params();
    params.min_mask_prob = threshold;
    for (const auto& seq : cases) {
      const std::vector<double> post = repeat_posteriors(seq, masking.likelihood_ratios());
      auto copy = seq;
      const auto got = tantan::mask(copy, masking.likelihood_ratios(), params, tantan::MaskMode::Record);
      EXPECT_EQ(copy, seq);
      std::size_t at = 0;
      for (std::size_t i = 0; i < seq.size(); ++i) {
        const bool in = at < got.size() && got[at] == static_cast<std::int32_t>(i);
        at += in;
        if (std::abs(post[i] - threshold) < 1e-5) continue;  // single precision may fall either side
        EXPECT_EQ(in, post[i] >= threshold)
            << "threshold " << threshold << " length " << seq.size() << " position " << i << " posterior " << post[i];
      }
      EXPECT_EQ(at, got.size());
      if (threshold == 0.9f) masked += got.size();
    }
  }
  EXPECT_GT(masked, 300u);
}

// The default context's ratios are exp(0.324032 x BLOSUM62 score) in single precision, over the
// 26 letters; its masker parameters are the defaults.
TEST(Masking, DefaultContext) {
  const Masking masking;
  struct Case {
    char a, b;
    int score;
  };
  const std::string letters = "ARNDCQEGHILKMFPSTWYVBJZX*_";
  for (const Case& c : {Case{'A', 'A', 4}, Case{'W', 'W', 11}, Case{'C', 'C', 9}, Case{'A', 'R', -1},
                        Case{'W', 'C', -2}, Case{'I', 'V', 3}, Case{'A', '*', -4}, Case{'*', '*', 1}}) {
    const auto i = letters.find(c.a), j = letters.find(c.b);
    EXPECT_EQ(masking.likelihood_ratios()[i][j], std::exp(0.324032f * static_cast<float>(c.score))) << c.a << c.b;
    EXPECT_EQ(masking.likelihood_ratios()[j][i], masking.likelihood_ratios()[i][j]);
  }
  const TantanParams& t = masking.tantan_params();
  EXPECT_EQ(t.repeat_prob, 0.005f);
  EXPECT_EQ(t.repeat_end_prob, 0.05f);
  EXPECT_EQ(t.repeat_growth, 1.0f / 0.9f);
  EXPECT_EQ(t.min_mask_prob, 0.9f);
  EXPECT_EQ(t.max_repeat_offset, 50);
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
