#include "orvan/profile/forward.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "model_maker.hpp"

namespace orvan::profile {
namespace {

constexpr float kForwardInf = std::numeric_limits<float>::infinity();

double lse(double a, double b) {
  if (a == -INFINITY) return b;
  if (b == -INFINITY) return a;
  double m = std::max(a, b);
  return m + std::log(std::exp(a - m) + std::exp(b - m));
}

// The Forward recurrence over the generic profile, in double-precision log space.
double forward_reference(const DigitalSequence& dsq, int L, const Profile& gm) {
  const int M = gm.m;
  const double ninf = -INFINITY;
  std::vector<double> pm(M + 1, ninf), pi(M + 1, ninf), pd(M + 1, ninf), cm(M + 1), ci(M + 1), cd(M + 1);
  double N = 0, B = gm.xsc(kNMove), J = ninf, C = ninf;
  for (int i = 1; i <= L; ++i) {
    const auto x = dsq[i];
    double E = ninf;
    cm[0] = ci[0] = cd[0] = ninf;
    for (int k = 1; k <= M; ++k) {
      double s = lse(lse(pm[k - 1] + gm.tsc(k - 1, kTMM), pi[k - 1] + gm.tsc(k - 1, kTIM)),
                     lse(pd[k - 1] + gm.tsc(k - 1, kTDM), B + gm.tsc(k - 1, kTBM)));
      cm[k] = s + gm.msc(x, k);
      ci[k] = k < M ? lse(pm[k] + gm.tsc(k, kTMI), pi[k] + gm.tsc(k, kTII)) + gm.isc(x, k) : ninf;
      cd[k] = lse(cm[k - 1] + gm.tsc(k - 1, kTMD), cd[k - 1] + gm.tsc(k - 1, kTDD));
      E = lse(E, cm[k]);
      if (k < M) E = lse(E, cd[k]);
    }
    E = lse(E, cd[M]);
    J = lse(J + gm.xsc(kJLoop), E + gm.xsc(kELoop));
    C = lse(C + gm.xsc(kCLoop), E + gm.xsc(kEMove));
    N = N + gm.xsc(kNLoop);
    B = lse(N + gm.xsc(kNMove), J + gm.xsc(kJMove));
    std::swap(pm, cm);
    std::swap(pi, ci);
    std::swap(pd, cd);
  }
  return C + gm.xsc(kCMove);
}

struct ForwardCase {
  Hmm hmm;
  Profile gm;
  DigitalSequence dsq;
  int L;
};

ForwardCase forward_case(int M, bool protein, int L, std::uint32_t seed, int plants) {
  Hmm h = testing::random_model(M, protein ? Alphabet::amino() : Alphabet::dna(), seed);
  std::mt19937 rng(seed);
  std::string text = testing::random_residues(h.alphabet, L, rng);
  for (int p = 0; p < plants; ++p) {
    int start = static_cast<int>(rng() % static_cast<unsigned>(std::max(1, L - M)));
    for (int k = 1; k <= M && start + k - 1 < L; ++k) {
      std::discrete_distribution<int> pick(h.match(k).begin(), h.match(k).end());
      text[start + k - 1] = h.alphabet.symbols[pick(rng)];
    }
  }
  Profile gm(h);
  gm.configure(h, protein ? NullModel::amino() : NullModel::dna(), ProfileMode::local, L);
  DigitalSequence dsq = h.alphabet.digitize(text).value();
  return {std::move(h), std::move(gm), std::move(dsq), L};
}

TEST(Forward, AgreesWithTheLogSpaceRecurrence) {
  for (int M : {1, 2, 4, 5, 13, 60, 200}) {
    for (int t = 0; t < 3; ++t) {
      ForwardCase c = forward_case(M, t != 1, 20 + 150 * t, static_cast<std::uint32_t>(M * 3 + t), t);
      ForwardPart fp = VectorProfile::fill_forward_part(c.gm);
      VectorDpMatrix mx(M, c.L, fp.segments);
      float got = forward_filter(c.dsq, c.L, fp, mx);
      double want = forward_reference(c.dsq, c.L, c.gm);
      EXPECT_NEAR(got, want, 1e-3 * (1 + std::fabs(want))) << "M=" << M << " t=" << t;
      VectorDpMatrix twin(M, c.L, fp.segments);
      EXPECT_EQ(got, forward_filter_scalar(c.dsq, c.L, fp, twin));
      EXPECT_EQ(mx.specials, twin.specials);
    }
  }
}

// Deletes that run on over several lanes: only the four delete passes together (Forward, with
// the last one's cells in E) and the chain and its three passes (Backward) carry their mass.
// Narrow models and deletes that are likelier than matches.
TEST(Forward, LongDeleteRunsAcrossLanes) {
  for (int M : {3, 4, 6, 9, 13}) {
    ForwardCase c = forward_case(M, false, 40, static_cast<std::uint32_t>(500 + M), 1);
    for (int k = 1; k < M; ++k) {
      auto& t = c.hmm.transitions[k];
      t[kMM] = 0.3f;
      t[kMI] = 0.05f;
      t[kMD] = 0.65f;
      t[kDM] = 0.05f;
      t[kDD] = 0.95f;
    }
    Profile gm(c.hmm);
    gm.configure(c.hmm, NullModel::dna(), ProfileMode::local, c.L);
    ForwardPart fp = VectorProfile::fill_forward_part(gm);
    VectorDpMatrix mx(M, c.L, fp.segments);
    const double want = forward_reference(c.dsq, c.L, gm);
    EXPECT_NEAR(forward_filter(c.dsq, c.L, fp, mx), want, 1e-4 * (1 + std::fabs(want))) << "M=" << M;
    // Backward sums the same paths: its N at position 0, unscaled, is the Forward total.
    VectorDpMatrix bmx(M, c.L, fp.segments);
    backward_filter(c.dsq, c.L, fp, mx.scales, bmx);
    double total = std::log(static_cast<double>(bmx.xs(0, kVN)));
    for (int i = 1; i <= c.L; ++i) total += std::log(static_cast<double>(bmx.scales[i]));
    EXPECT_NEAR(total, want, 1e-4 * (1 + std::fabs(want))) << "M=" << M;
  }
}

// Every residue is emitted by exactly one state: the posteriors of a row sum to one.
TEST(Forward, PosteriorsOfEachRowSumToOne) {
  for (auto [M, L, plants] : {std::tuple{3, 1, 0}, {7, 40, 1}, {50, 400, 3}, {120, 3000, 12}}) {
    ForwardCase c = forward_case(M, true, L, static_cast<std::uint32_t>(M + L), plants);
    ForwardPart fp = VectorProfile::fill_forward_part(c.gm);
    VectorDpMatrix fwd(M, L, fp.segments), bck(M, L, fp.segments);
    float score = forward_filter(c.dsq, L, fp, fwd);
    ASSERT_TRUE(std::isfinite(score));
    backward_filter(c.dsq, L, fp, fwd.scales, bck);
    VectorDpMatrix twin(M, L, fp.segments);
    backward_filter_scalar(c.dsq, L, fp, fwd.scales, twin);
    EXPECT_EQ(bck.specials, twin.specials);
    posterior_decoding(L, fp, fwd, bck);
    bool rescaled = false;
    for (int i = 1; i <= L; ++i) {
      rescaled = rescaled || fwd.scales[i] > 1;
      double sum = bck.xs(i, kVN) + bck.xs(i, kVJ) + bck.xs(i, kVC);
      for (std::size_t q = 0; q < fp.segments; ++q) {
        for (int z = 0; z < 4; ++z) {
          sum += bck.cell(i, q, 0)[z] + bck.cell(i, q, 1)[z];
          EXPECT_EQ(bck.cell(i, q, 2)[z], 0.0f);
        }
      }
      ASSERT_NEAR(sum, 1.0, 2e-3) << "M=" << M << " L=" << L << " row " << i;
    }
    if (L == 3000) {
      EXPECT_TRUE(rescaled);
    }
  }
}

// The row dump: one line per row with E, N, J, B, C and the scale in 9 decimals and the three
// cell sums in 17, the specials as stored (so E reads 1 on a rescaled row).
TEST(Forward, DumpLineOfEachRow) {
  const int M = 120, L = 3000;
  ForwardCase c = forward_case(M, true, L, M + L, 12);
  ForwardPart fp = VectorProfile::fill_forward_part(c.gm);
  VectorDpMatrix mx(M, L, fp.segments);
  ::setenv("PROFENG_DUMP_FWD", "1", 1);
  ::testing::internal::CaptureStderr();
  forward_filter(c.dsq, L, fp, mx);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unsetenv("PROFENG_DUMP_FWD");
  EXPECT_TRUE(err.ends_with("\n"));
  std::istringstream in(err);
  std::string line;
  int row = 0, rescaled = 0;
  while (std::getline(in, line)) {
    ++row;
    std::vector<std::string> f;
    std::istringstream words(line);
    for (std::string w; words >> w;) f.push_back(w);
    ASSERT_EQ(f.size(), 11u) << line;
    EXPECT_EQ(f[0], "#FW");
    EXPECT_EQ(f[1], std::to_string(row));
    for (std::size_t j = 2; j < 11; ++j) EXPECT_EQ(f[j].size() - f[j].find('.') - 1, j < 8 ? 9u : 17u) << line;
    for (int s : {kVE, kVN, kVJ, kVB, kVC}) EXPECT_NEAR(std::stod(f[2 + s]), mx.xs(row, s), 1e-9) << line;
    EXPECT_NEAR(std::stod(f[7]), mx.scales[row], 1e-3 * mx.scales[row]) << line;
    // Only an E above 10000 rescales its row, by E itself.
    if (mx.scales[row] > 1) {
      ++rescaled;
      EXPECT_EQ(f[2], "1.000000000") << line;
      EXPECT_GT(mx.scales[row], 1.0e4f) << line;
    } else {
      EXPECT_LE(std::stod(f[2]), 1.0e4) << line;
    }
  }
  EXPECT_EQ(row, L);
  EXPECT_GT(rescaled, 0);
}

// Matrices kept in a slot between targets: a two-row request reuses only a two-row matrix of the
// same segment count, cleared; a full request reuses only a full matrix of enough rows and the
// same segment count, as it is. The slot is left empty either way.
TEST(Forward, SlotReuse) {
  auto dirty = [](VectorDpMatrix m) {
    std::fill_n(m.cells.data(), m.cells.size(), 7.0f);
    std::fill(m.specials.begin(), m.specials.end(), 7.0f);
    std::fill(m.scales.begin(), m.scales.end(), 7.0f);
    m.own_scales = true;
    return m;
  };
  struct Case {
    const char* what;
    bool cached_two_rows;
    int cached_L;
    std::size_t cached_Q;
    bool two_rows_wanted;
    int L;
    bool reused;
  };
  const int M = 20;
  const std::size_t Q = 5;
  // A two-row matrix is never taken for a full one, even where its two rows would cover L = 1.
  for (const Case& c : {Case{"two-row, same Q", true, 8, Q, true, 30, true},
                        Case{"two-row, other Q", true, 8, Q + 1, true, 30, false},
                        Case{"full for two-row", false, 60, Q, true, 30, false},
                        Case{"full, enough rows", false, 40, Q, false, 30, true},
                        Case{"full, too few rows", false, 29, Q, false, 30, false},
                        Case{"full, other Q", false, 40, Q - 1, false, 30, false},
                        Case{"two-row for full", true, 60, Q, false, 1, false}}) {
    const int L = c.L;
    std::optional<VectorDpMatrix> slot =
        dirty(c.cached_two_rows ? VectorDpMatrix::new_two_rows(M, c.cached_L, c.cached_Q)
                                : VectorDpMatrix(M, c.cached_L, c.cached_Q));
    const float* old_cells = slot->cells.data();
    VectorDpMatrix m = c.two_rows_wanted ? VectorDpMatrix::reuse_or_new_two_rows(slot, M, L, Q)
                                         : VectorDpMatrix::reuse_or_new(slot, M, L, Q);
    EXPECT_FALSE(slot.has_value()) << c.what;
    EXPECT_EQ(m.cells.data() == old_cells, c.reused) << c.what;
    EXPECT_EQ(m.two_rows, c.two_rows_wanted) << c.what;
    EXPECT_EQ(m.segments, Q) << c.what;
    ASSERT_GE(m.scales.size(), static_cast<std::size_t>(L) + 1) << c.what;
    ASSERT_GE(m.specials.size(), 5 * (static_cast<std::size_t>(L) + 1)) << c.what;
    if (c.two_rows_wanted || !c.reused) {
      // Fresh or cleared: zero cells and specials, scales of 1, own scales off, for M and L.
      for (int i = 0; i <= (m.two_rows ? 1 : L); ++i) {
        for (std::size_t q = 0; q < Q; ++q) {
          for (int k = 0; k < 3; ++k) EXPECT_EQ(m.cell(i, q, k)[0], 0.0f) << c.what;
        }
      }
      for (int i = 0; i <= L; ++i) {
        EXPECT_EQ(m.scales[i], 1.0f) << c.what;
        for (int s = 0; s < 5; ++s) EXPECT_EQ(m.xs(i, s), 0.0f) << c.what;
      }
      EXPECT_FALSE(m.own_scales) << c.what;
      EXPECT_EQ(m.target_length, L) << c.what;
    } else {
      EXPECT_EQ(m.cell(L, Q - 1, 2)[3], 7.0f) << c.what;  // kept as it was
    }
  }
}

TEST(Forward, EmptyInputsAndLogSum) {
  ForwardCase c = forward_case(10, true, 30, 1, 0);
  ForwardPart fp = VectorProfile::fill_forward_part(c.gm);
  VectorDpMatrix mx(10, 30, fp.segments);
  DigitalSequence empty = {kSentinel, kSentinel};
  EXPECT_EQ(forward_filter(empty, 0, fp, mx), -kForwardInf);
  EXPECT_NEAR(log_sum(0), std::log(2.0f), 1e-3);
  EXPECT_EQ(log_sum(20), 20.0f);
  EXPECT_EQ(log_sum(-kForwardInf), 0.0f);
  EXPECT_NEAR(log_sum(-2.5f), std::log1p(std::exp(-2.5)), 1e-3);
  // Special probabilities of the length model.
  ForwardPart uni = fp;
  VectorProfile::reconfig_length(uni, 100, ProfileMode::unilocal);
  EXPECT_FLOAT_EQ(uni.special_probs[kNMove], 2.0f / 102);
  EXPECT_EQ(uni.special_probs[kELoop], 0.0f);
  VectorProfile::reconfig_length(uni, 100, ProfileMode::local);
  EXPECT_FLOAT_EQ(uni.special_probs[kNMove], 3.0f / 103);
  EXPECT_EQ(odds_of(-kForwardInf), 0.0f);
  EXPECT_NEAR(odds_of(1.0f), std::exp(1.0f), 1e-6);
  // Across the range of normal results, both sides of the power-of-two scaling: within a few
  // units in the last place of e^x, and 0 below the underflow edge. (Smaller results are
  // subnormal, which the search threads flush to zero.)
  for (float x = -87.0f; x < 88.3f; x += 0.37f) {
    const double want = std::exp(static_cast<double>(x));
    EXPECT_NEAR(odds_of(x) / want, 1.0, 4e-7) << x;
  }
  for (float x : {-87.0f, -86.9f, -86.5f, 88.0f}) EXPECT_NEAR(odds_of(x) / std::exp(double{x}), 1.0, 4e-7) << x;
  EXPECT_EQ(odds_of(-88.4f), 0.0f);
}

}  // namespace
}  // namespace orvan::profile
