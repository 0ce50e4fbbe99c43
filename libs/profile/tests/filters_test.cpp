#include "orvan/profile/filters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "model_maker.hpp"
#include "orvan/profile/generic_dp.hpp"

namespace orvan::profile {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct Case {
  Hmm hmm;
  Profile gm;
  DigitalSequence dsq;
  int L;
};

// A random model and a target that is random except for a stretch sampled from the model's
// match emissions, so that both strong and weak scores are exercised.
Case make(int M, bool protein, int L, std::uint32_t seed, bool plant) {
  Hmm h = testing::random_model(M, protein ? Alphabet::amino() : Alphabet::dna(), seed);
  std::mt19937 rng(seed * 7 + 1);
  std::string text = testing::random_residues(h.alphabet, L, rng);
  if (plant && L > 10) {
    int start = static_cast<int>(rng() % static_cast<unsigned>(L / 2));
    for (int k = 1; k <= M && start + k - 1 < L; ++k) {
      std::discrete_distribution<int> pick(h.match(k).begin(), h.match(k).end());
      text[start + k - 1] = h.alphabet.symbols[pick(rng)];
    }
  }
  DigitalSequence dsq = h.alphabet.digitize(text).value();
  Profile gm(h);
  gm.configure(h, protein ? NullModel::amino() : NullModel::dna(), ProfileMode::local, L);
  return {std::move(h), std::move(gm), std::move(dsq), L};
}

TEST(VectorProfile, Striping) {
  Hmm h = testing::random_model(17, Alphabet::amino(), 3);
  Profile gm(h);
  gm.configure(h, NullModel::amino(), ProfileMode::local, 100);
  MsvPart msv = VectorProfile::fill_msv_part(gm);
  EXPECT_EQ(msv.segments, 2u);
  // Lane 1 of segment 0 holds node 3; lanes past node 17 are spare.
  const float b = byte_scale();
  auto biased = [&](float v) { return static_cast<int>(std::clamp(msv.bias - std::round(b * v), 0.0f, 255.0f)); };
  EXPECT_EQ(msv.row(0)[1], biased(gm.msc(0, 3)));
  EXPECT_EQ(msv.row(0)[8], biased(gm.msc(0, 17)));
  EXPECT_EQ(msv.row(0)[9], 255);
  EXPECT_EQ(VectorProfile::fill_msv_part([&] {
              Hmm h16 = testing::random_model(16, Alphabet::amino(), 3);
              Profile p(h16);
              p.configure(h16, NullModel::amino(), ProfileMode::local, 100);
              return p;
            }())
                .segments,
            1u);
  VectorProfile vp = VectorProfile::from_profile(gm);
  ViterbiPart vit = VectorProfile::fill_viterbi_part(vp);
  EXPECT_EQ(vit.segments, 3u);
  // Transitions into node k (lane z of segment q, k = q+1+zQ) come from node k-1.
  EXPECT_EQ(vit.transition_words[(8 * 1 + kTMM) * 8 + 2], std::min<int>(0, vp.transition_words[8 * 7 + kTMM]));
  EXPECT_EQ(vit.transition_words[(8 * 1 + kTMD) * 8 + 2], std::min<int>(0, vp.transition_words[8 * 8 + kTMD]));
  for (auto w : {vit.transition_words[(8 * 0 + kTII) * 8 + 0]}) EXPECT_LE(w, -1);
  EXPECT_EQ(word_of(kInf, word_scale()), 32767);
  EXPECT_EQ(word_of(-kInf, word_scale()), -32768);
  EXPECT_EQ(word_of(1e9f, word_scale()), 32767);
  EXPECT_EQ(byte_cost_of(std::nanf(""), byte_scale()), 255);
  // The largest canonical match score of 1.0 gives bias 4.
  Hmm one(1, Alphabet::dna());
  one.transitions[0] = {1, 0, 0, 1, 0, 1, 0};
  one.transitions[1] = {1, 0, 0, 1, 0, 1, 0};
  for (int x = 0; x < 4; ++x) one.match(1)[x] = 0.25f;
  one.match(1)[0] = 0.25f * std::exp(1.0f);
  Profile g1(one);
  g1.configure(one, NullModel::dna(), ProfileMode::local, 100);
  EXPECT_EQ(VectorProfile::fill_msv_part(g1).bias, 4);
}

// An insert loop of probability 1 has the word 0: the narrow Viterbi part stores it as -1 (and
// every transition word at most 0), the wide part keeps it.
TEST(VectorProfile, NarrowViterbiCapsTheInsertLoop) {
  Hmm h = testing::random_model(3, Alphabet::dna(), 5);
  for (int k = 1; k <= 2; ++k) {
    h.transitions[k][kMI] = 0.5f;
    h.transitions[k][kIM] = 0.0f;
    h.transitions[k][kII] = 1.0f;
  }
  Profile gm(h);
  gm.configure(h, NullModel::dna(), ProfileMode::local, 100);
  const VectorProfile vp = VectorProfile::from_profile(gm);
  ASSERT_EQ(vp.transition_words[8 * 1 + kTII], 0);
  const ViterbiPart narrow = VectorProfile::fill_viterbi_part(vp);
  const WideViterbiPart wide = VectorProfile::fill_wide_viterbi_part(vp);
  ASSERT_EQ(narrow.segments, 1u);
  ASSERT_EQ(wide.segments, 1u);
  // Segment 0, lanes 0 and 1: the transitions out of nodes 1 and 2.
  for (int z : {0, 1}) {
    EXPECT_EQ(narrow.transition_words[kTII * 8 + z], -1) << z;
    EXPECT_EQ(wide.transition_words[kTII * 16 + z], 0) << z;
  }
  for (std::size_t j = 0; j < 8 * 8; ++j) EXPECT_LE(narrow.transition_words[j], 0) << j;
}

TEST(Filters, VectorKernelsMatchScalarTwins) {
  MsvWorkspace ws;
  for (int M : {1, 3, 15, 16, 17, 31, 33, 64, 120, 250}) {
    for (int t = 0; t < 4; ++t) {
      const bool protein = (M + t) % 2 == 0;
      Case s = make(M, protein, 30 + 97 * t, static_cast<std::uint32_t>(M * 10 + t), t % 2 == 1);
      MsvPart msv = VectorProfile::fill_msv_part(s.gm);
      WideMsvPart wmsv = VectorProfile::fill_wide_msv_part(s.gm);
      VectorProfile vp = VectorProfile::from_profile(s.gm);
      ViterbiPart vit = VectorProfile::fill_viterbi_part(vp);
      WideViterbiPart wvit = VectorProfile::fill_wide_viterbi_part(vp);
      EXPECT_EQ(msv_filter(s.dsq, s.L, msv, ws), msv_filter(s.dsq, s.L, msv, ws, FilterKernel::scalar)) << M;
      EXPECT_EQ(msv_filter_wide(s.dsq, s.L, wmsv, ws), msv_filter_wide(s.dsq, s.L, wmsv, ws, FilterKernel::scalar))
          << M;
      EXPECT_EQ(viterbi_filter(s.dsq, s.L, vit), viterbi_filter(s.dsq, s.L, vit, FilterKernel::scalar)) << M;
      EXPECT_EQ(viterbi_filter_wide(s.dsq, s.L, wvit), viterbi_filter_wide(s.dsq, s.L, wvit, FilterKernel::scalar))
          << M;
      // Narrow and wide lanes stripe the same model differently and agree on the score.
      EXPECT_EQ(msv_filter(s.dsq, s.L, msv, ws), msv_filter_wide(s.dsq, s.L, wmsv, ws)) << M;
    }
  }
}

// The MSV recurrence node by node over the part's own bytes, without lanes or saturation:
// the striped filter must give exactly this unless the byte range overflowed.
float msv_on_bytes(const MsvPart& p, const DigitalSequence& dsq, int L) {
  const int M = p.m;
  const auto Q = p.segments;
  auto byte = [&](int x, int k) { return p.row(x)[(k - 1) % Q * 16 + (k - 1) / Q]; };
  const int begin = p.nj_move_cost + p.entry_cost;
  std::vector<int> prev(M + 1, -100000), cur(M + 1);
  int xJ = 0, xB = p.byte_base - begin;
  for (int i = 1; i <= L; ++i) {
    int xE = 0;
    for (int k = 1; k <= M; ++k) {
      cur[k] = std::max(std::max(prev[k - 1], xB) + p.bias - byte(dsq[i], k), 0);
      xE = std::max(xE, cur[k]);
    }
    xJ = std::max(xJ, xE - p.e_move_cost);
    xB = std::max<int>(p.byte_base, xJ) - begin;
    std::swap(prev, cur);
  }
  return (static_cast<float>(xJ) - p.nj_move_cost - p.byte_base) / p.byte_scale - 3.0f;
}

TEST(Filters, MsvAgreesWithGenericMsv) {
  MsvWorkspace ws;
  const float per_step = 0.5f / byte_scale();
  int overflows = 0;
  for (int M : {1, 7, 16, 17, 50, 200}) {
    for (int t = 0; t < 3; ++t) {
      Case s = make(M, t != 1, 40 + 60 * t, static_cast<std::uint32_t>(M + 100 * t), t != 0);
      MsvPart msv = VectorProfile::fill_msv_part(s.gm);
      float filter = msv_filter(s.dsq, s.L, msv, ws);
      float ref = generic_msv_score(s.dsq, s.L, s.gm);
      // Every byte rounds its score by at most half a unit: one per matched residue and
      // a few for the entry, move and loop costs.
      const float tol = per_step * static_cast<float>(s.L + 4);
      if (std::isinf(filter)) {
        // Only a score beyond the byte range overflows.
        EXPECT_GT(filter, 0);
        EXPECT_GT(ref + tol, (255.0f - 190.0f - msv.bias - msv.nj_move_cost) / byte_scale() - 3.0f - 3 * tol) << M;
        ++overflows;
      } else {
        EXPECT_NEAR(filter, ref, tol) << "M=" << M << " t=" << t;
        EXPECT_FLOAT_EQ(filter, msv_on_bytes(msv, s.dsq, s.L)) << "M=" << M << " t=" << t;
      }
    }
  }
  EXPECT_LT(overflows, 6);
}

TEST(Filters, ViterbiAgreesWithGenericViterbi) {
  const float per_step = 0.5f / word_scale();
  for (int M : {1, 4, 8, 9, 40, 150}) {
    for (int t = 0; t < 3; ++t) {
      Case s = make(M, t != 2, 50 + 70 * t, static_cast<std::uint32_t>(3 * M + 11 * t), t != 0);
      VectorProfile vp = VectorProfile::from_profile(s.gm);
      ViterbiPart vit = VectorProfile::fill_viterbi_part(vp);
      WideViterbiPart wvit = VectorProfile::fill_wide_viterbi_part(vp);
      // The filter leaves out the N, J and C loop costs and charges 3 nats instead.
      Profile loops_free = s.gm;
      for (int sp : {kNLoop, kJLoop, kCLoop}) loops_free.special_scores[sp] = 0;
      float ref = generic_viterbi_score(s.dsq, s.L, loops_free) - 3.0f;
      float narrow = viterbi_filter(s.dsq, s.L, vit);
      float wide = viterbi_filter_wide(s.dsq, s.L, wvit);
      const float tol = per_step * static_cast<float>(3 * (s.L + M) + 8);
      EXPECT_NEAR(narrow, ref, tol) << "M=" << M << " t=" << t;
      EXPECT_NEAR(wide, ref, tol) << "M=" << M << " t=" << t;
    }
  }
}

// A target that matches nodes 1-12 and 25-36 of a model with cheap deletes: its best path runs
// through D13..D24, a delete run that crosses lanes (three lane borders in the wide striping,
// two in the narrow one), so only the delayed delete passes find it.
TEST(Filters, ViterbiFollowsDeleteRunsAcrossLanes) {
  const int M = 40;
  Hmm h = testing::random_model(M, Alphabet::dna(), 77);
  std::mt19937 rng(5);
  std::vector<int> best(M + 1);
  for (int k = 1; k <= M; ++k) {
    best[k] = static_cast<int>(rng() % 4);
    for (int x = 0; x < 4; ++x) h.match(k)[x] = x == best[k] ? 0.91f : 0.03f;
    if (k == M) continue;
    auto& t = h.transitions[k];
    t[kMM] = 0.6f;
    t[kMI] = 0.05f;
    t[kMD] = 0.35f;
    t[kDM] = 0.1f;
    t[kDD] = 0.9f;
  }
  std::string text = "TTGCATTGCA";
  for (int k = 1; k <= M; ++k) {
    if (k <= 12 || (k >= 25 && k <= 36)) text += h.alphabet.symbols[best[k]];
  }
  text += "GATTACAGAT";
  const int L = static_cast<int>(text.size());
  const DigitalSequence dsq = h.alphabet.digitize(text).value();
  Profile gm(h);
  gm.configure(h, NullModel::dna(), ProfileMode::local, L);
  Profile loops_free = gm;
  for (int sp : {kNLoop, kJLoop, kCLoop}) loops_free.special_scores[sp] = 0;
  const float ref = generic_viterbi_score(dsq, L, loops_free) - 3.0f;
  const float tol = 0.5f / word_scale() * static_cast<float>(3 * (L + M) + 8);
  VectorProfile vp = VectorProfile::from_profile(gm);
  const ViterbiPart vit = VectorProfile::fill_viterbi_part(vp);
  const WideViterbiPart wvit = VectorProfile::fill_wide_viterbi_part(vp);
  for (FilterKernel k : {FilterKernel::vector, FilterKernel::scalar}) {
    EXPECT_NEAR(viterbi_filter(dsq, L, vit, k), ref, tol);
    EXPECT_NEAR(viterbi_filter_wide(dsq, L, wvit, k), ref, tol);
  }
}

TEST(Filters, EmptyInputsAndOverflow) {
  MsvWorkspace ws;
  Case s = make(20, true, 50, 4, false);
  MsvPart msv = VectorProfile::fill_msv_part(s.gm);
  VectorProfile vp = VectorProfile::from_profile(s.gm);
  ViterbiPart vit = VectorProfile::fill_viterbi_part(vp);
  DigitalSequence empty = {kSentinel, kSentinel};
  EXPECT_EQ(msv_filter(empty, 0, msv, ws), -kInf);
  EXPECT_EQ(viterbi_filter(empty, 0, vit), -kInf);
  Hmm none(0, Alphabet::amino());
  Profile g0(none);
  g0.configure(none, NullModel::amino(), ProfileMode::glocal, 50);
  EXPECT_EQ(msv_filter(s.dsq, s.L, VectorProfile::fill_msv_part(g0), ws), -kInf);

  // A long run of the model's best residues saturates the byte range.
  Hmm h = testing::random_model(30, Alphabet::dna(), 8);
  for (int k = 1; k <= 30; ++k) {
    for (int x = 0; x < 4; ++x) h.match(k)[x] = x == 0 ? 0.97f : 0.01f;
  }
  Profile gm(h);
  gm.configure(h, NullModel::dna(), ProfileMode::local, 2000);
  DigitalSequence poly = h.alphabet.digitize(std::string(2000, 'A')).value();
  EXPECT_EQ(msv_filter(poly, 2000, VectorProfile::fill_msv_part(gm), ws), kInf);
  EXPECT_EQ(msv_filter_wide(poly, 2000, VectorProfile::fill_wide_msv_part(gm), ws), kInf);
}

// A one-node part whose match word puts every row's best E word at base + m: a table of the
// word range's edges. The narrow form overflows only at 32767, the wide one from 32700 on, and
// a final C word of -16384 or less scores nothing.
template <int W>
ViterbiPartT<W> flat_viterbi_part(std::int16_t match, std::uint16_t base) {
  ViterbiPartT<W> p;
  p.segments = 1;
  p.rows = 4;
  p.m = 1;
  p.word_scale = 100.0f;
  p.word_base = base;
  p.match_words.assign(4 * W, -32768);
  p.match_words[0] = match;  // code 0 at node 1 (segment 0, lane 0)
  p.transition_words.assign(8 * W, -32768);
  for (int z = 0; z < W; ++z) p.transition_words[3 * W + z] = 0;  // B->M
  p.special_words = {-32768, 0, 0, 0, 0, -32768, 0, 0};  // E loop, E move, N, J and C loops and moves
  return p;
}

TEST(Filters, ViterbiWordRangeEdges) {
  const DigitalSequence dsq = {kSentinel, 0, 0, 0, kSentinel};
  struct Edge {
    std::uint16_t base;
    std::int16_t match;
    float narrow, wide;  // NaN: the finite score (E word - base) / scale - 3
  };
  const float finite = std::numeric_limits<float>::quiet_NaN();
  for (const Edge& e : {Edge{12000, 20767, kInf, kInf}, Edge{12000, 20700, finite, kInf},
                        Edge{12000, 20699, finite, finite}, Edge{0, -16384, -kInf, -kInf},
                        Edge{0, -16383, finite, finite}}) {
    const float want = (static_cast<float>(e.base + e.match) - e.base) / 100.0f - 3.0f;
    for (FilterKernel k : {FilterKernel::vector, FilterKernel::scalar}) {
      const float n = viterbi_filter(dsq, 3, flat_viterbi_part<8>(e.match, e.base), k);
      const float w = viterbi_filter_wide(dsq, 3, flat_viterbi_part<16>(e.match, e.base), k);
      EXPECT_EQ(n, std::isnan(e.narrow) ? want : e.narrow) << e.base + e.match;
      EXPECT_EQ(w, std::isnan(e.wide) ? want : e.wide) << e.base + e.match;
    }
  }
}

}  // namespace
}  // namespace orvan::profile
