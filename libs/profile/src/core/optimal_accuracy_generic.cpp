/*
 * Finds the path that gathers the most posterior probability and writes the posteriors along it as
 * text. The fill adds posteriors where residues are emitted and uses transitions only as a test of
 * what is possible, through a factor of 1 or a tiny number. The traceback repeats those choices on
 * the filled matrix, so it needs the same profile and posteriors as the fill, which must run
 * first.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "oa_traceback.hpp"
#include "orvan/profile/generic_dp.hpp"

namespace orvan::profile {

namespace {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();
float delta(float t) { return detail::oa_delta(t); }

}  // namespace

// Throws unless the matrix can hold rows 0 to L of nodes 0 to M. The stride is compared before it
// is used as a divisor, so a zero stride is caught first.
void detail::require_dp_size(const DpMatrix& mx, int M, int L, const char* what) {
  const std::size_t stride = 3 * (static_cast<std::size_t>(M) + 1), rows = static_cast<std::size_t>(L) + 1;
  if (M < 0 || L < 0 || mx.row_stride < stride || mx.cells.size() / mx.row_stride < rows ||
      mx.specials.size() / 5 < rows) {
    throw std::out_of_range(fmt::format("{}: matrix of {} cells for {} rows of {} nodes", what, mx.cells.size(), rows,
                                        static_cast<std::size_t>(M) + 1));
  }
}

void generic_optimal_accuracy(int L, const Profile& gm, const DpMatrix& pp, DpMatrix& gx) {
  const int M = gm.m;
  detail::require_dp_size(pp, M, L, "optimal-accuracy posteriors");
  detail::require_dp_size(gx, M, L, "optimal-accuracy fill");
  // With zero, a finite interior match offers E nothing, so outside the local modes the accuracy
  // that counts comes from node M.
  const float f = is_local(gm.mode) ? 1.0f : 0.0f;
  auto T = [&](int k, int s) { return delta(gm.tsc(k, s)); };
  auto X = [&](int s) { return delta(gm.xsc(s)); };
  gx.m = M;
  gx.l = L;
  gx.xc(0, kXN) = 0;
  gx.xc(0, kXB) = 0;
  gx.xc(0, kXE) = gx.xc(0, kXJ) = gx.xc(0, kXC) = kNegInf;
  for (int k = 0; k <= M; ++k) gx.mc(0, k) = gx.ic(0, k) = gx.dc(0, k) = kNegInf;
  for (int i = 1; i <= L; ++i) {
    gx.mc(i, 0) = gx.ic(i, 0) = gx.dc(i, 0) = kNegInf;
    float E = kNegInf;
    for (int k = 1; k <= M; ++k) {
      const float pm = pp.mc(i, k);
      // The posterior is added before the factor is applied, so an impossible transition shrinks
      // the whole sum to almost nothing: 3.2 + 0.9 stays 4.1 when allowed and ends near 0 when
      // not.
      gx.mc(i, k) =
          std::max({(gx.xc(i - 1, kXB) + pm) * T(k - 1, kTBM), (gx.dc(i - 1, k - 1) + pm) * T(k - 1, kTDM),
                    (gx.ic(i - 1, k - 1) + pm) * T(k - 1, kTIM), (gx.mc(i - 1, k - 1) + pm) * T(k - 1, kTMM)});
      gx.dc(i, k) = std::max(gx.dc(i, k - 1) * T(k - 1, kTDD), gx.mc(i, k - 1) * T(k - 1, kTMD));
      if (k < M) {
        E = std::max(E, gx.mc(i, k) * f);
        const float pi = pp.ic(i, k);
        gx.ic(i, k) = std::max((gx.ic(i - 1, k) + pi) * T(k, kTII), (gx.mc(i - 1, k) + pi) * T(k, kTMI));
      } else {
        gx.ic(i, k) = kNegInf;
      }
    }
    if (M >= 1) E = std::max({E, gx.mc(i, M), gx.dc(i, M)});
    gx.xc(i, kXE) = E;
    gx.xc(i, kXJ) = std::max((gx.xc(i - 1, kXJ) + pp.xc(i, kXJ)) * X(kJLoop), E * X(kELoop));
    gx.xc(i, kXC) = std::max((gx.xc(i - 1, kXC) + pp.xc(i, kXC)) * X(kCLoop), E * X(kEMove));
    // N, J and C emit on their loops, so their posterior is added there and not on the moves.
    gx.xc(i, kXN) = (gx.xc(i - 1, kXN) + pp.xc(i, kXN)) * X(kNLoop);
    gx.xc(i, kXB) = std::max(gx.xc(i, kXN) * X(kNMove), gx.xc(i, kXJ) * X(kJMove));
  }
}

// The adapter only refers to both matrices, and the walk starts from the length the fill stored in
// gx.
Trace Trace::from_oa_matrix(const Profile& gm, const DpMatrix& pp, const DpMatrix& gx) {
  struct Cells {
    const DpMatrix& post;
    const DpMatrix& acc;
    float m(int i, int k) const { return acc.mc(i, k); }
    float ic(int i, int k) const { return acc.ic(i, k); }
    float d(int i, int k) const { return acc.dc(i, k); }
    float x(int i, int s) const { return acc.xc(i, s); }
    float pp(int i, int s) const { return post.xc(i, s); }
  };
  return detail::oa_traceback(gm, gx.l, Cells{pp, gx});
}

// Rounds to the nearest tenth: 0.52 gives 5, 0.04 gives 0 and 0.96 gives a star. NaN and negative
// values give 0.
char posterior_character(float p) {
  const double g = static_cast<double>(p) + 0.05;
  if (g >= 1.0) return '*';
  const double d = std::floor(10.0 * g);
  const int digit = std::isnan(d) || d < 0 ? 0 : static_cast<int>(std::min(d, 9.0));
  return static_cast<char>('0' + digit);
}

std::string posterior_annotation_line(const Trace& tr, const DpMatrix& pp) {
  std::string line;
  for (const auto& s : tr.steps) {
    if (s.state == TraceState::M) {
      line += posterior_character(pp.mc(s.i, s.k));
    } else if (s.state == TraceState::I) {
      line += posterior_character(pp.ic(s.i, s.k));
    } else if (s.state == TraceState::D) {
      line += '.';
    }
  }
  return line;
}

}  // namespace orvan::profile
