#include <algorithm>
#include <cmath>
#include <limits>

#include "orvan/profile/generic_dp.hpp"

namespace orvan::profile {

namespace {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();
constexpr float kTiny = 1.17549435e-38f;  // 2^-126

// An impossible transition only wins where nothing else is possible.
float delta(float t) { return t == kNegInf ? kTiny : 1.0f; }

}  // namespace

void generic_optimal_accuracy(int L, const Profile& gm, const DpMatrix& pp, DpMatrix& gx) {
  const int M = gm.m;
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
    gx.xc(i, kXN) = (gx.xc(i - 1, kXN) + pp.xc(i, kXN)) * X(kNLoop);
    gx.xc(i, kXB) = std::max(gx.xc(i, kXN) * X(kNMove), gx.xc(i, kXJ) * X(kJMove));
  }
}

Trace Trace::from_oa_matrix(const Profile& gm, const DpMatrix& pp, const DpMatrix& gx) {
  using S = TraceState;
  const int M = gm.m;
  auto T = [&](int k, int s) { return delta(gm.tsc(k, s)); };
  auto X = [&](int s) { return delta(gm.xsc(s)); };
  Trace tr;
  auto& st = tr.steps;
  st.push_back({S::T, 0, 0});
  st.push_back({S::C, 0, 0});
  S cur = S::C;
  int i = gx.l, k = 0;
  while (cur != S::S && i >= 0) {
    S prev = cur;
    TraceStep next{S::S, 0, 0};
    switch (cur) {
      case S::C:
        if (i == 0) {
          next.state = S::E;
          break;
        }
        next.state = (gx.xc(i - 1, kXC) + pp.xc(i, kXC)) * X(kCLoop) >= gx.xc(i, kXE) * X(kEMove) ? S::C : S::E;
        break;
      case S::J:
        if (i == 0) {
          next.state = S::E;
          break;
        }
        next.state = (gx.xc(i - 1, kXJ) + pp.xc(i, kXJ)) * X(kJLoop) >= gx.xc(i, kXE) * X(kELoop) ? S::J : S::E;
        break;
      case S::E:
        if (is_local(gm.mode)) {
          float best = kNegInf;
          for (int kk = 1; kk <= M; ++kk) {
            if (gx.mc(i, kk) >= best) {
              next = {S::M, kk, i};
              best = gx.mc(i, kk);
            }
            if (gx.dc(i, kk) > best) {
              next = {S::D, kk, 0};
              best = gx.dc(i, kk);
            }
          }
        } else {
          next = gx.mc(i, M) >= gx.dc(i, M) ? TraceStep{S::M, M, i} : TraceStep{S::D, M, 0};
        }
        k = next.k;
        break;
      case S::M: {
        const float terms[4] = {gx.mc(i - 1, k - 1) * T(k - 1, kTMM), gx.ic(i - 1, k - 1) * T(k - 1, kTIM),
                                gx.dc(i - 1, k - 1) * T(k - 1, kTDM), gx.xc(i - 1, kXB) * T(k - 1, kTBM)};
        int w = 0;
        for (int t = 1; t < 4; ++t) {
          if (terms[t] > terms[w]) w = t;
        }
        static constexpr S pick[4] = {S::M, S::I, S::D, S::B};
        next.state = pick[w];
        if (w == 0 || w == 1) next = {pick[w], k - 1, i - 1};
        if (w == 2) next = {S::D, k - 1, 0};
        --i;
        --k;
        break;
      }
      case S::D:
        next = gx.dc(i, k - 1) * T(k - 1, kTDD) > gx.mc(i, k - 1) * T(k - 1, kTMD) ? TraceStep{S::D, k - 1, 0}
                                                                                   : TraceStep{S::M, k - 1, i};
        --k;
        break;
      case S::I:
        next = gx.ic(i - 1, k) * T(k, kTII) > gx.mc(i - 1, k) * T(k, kTMI) ? TraceStep{S::I, k, i - 1}
                                                                           : TraceStep{S::M, k, i - 1};
        --i;
        break;
      case S::N:
        next.state = i <= 0 ? S::S : S::N;
        break;
      case S::B:
        next.state = gx.xc(i, kXJ) * X(kJMove) > gx.xc(i, kXN) * X(kNMove) ? S::J : S::N;
        break;
      case S::S:
      case S::T:
        break;
    }
    st.push_back(next);
    cur = next.state;
    if ((cur == S::N || cur == S::C || cur == S::J) && cur == prev) --i;
  }
  std::reverse(st.begin(), st.end());
  return tr;
}

std::string posterior_annotation_line(const Trace& tr, const DpMatrix& pp) {
  std::string line;
  for (const auto& s : tr.steps) {
    double p;
    if (s.state == TraceState::M) {
      p = pp.mc(s.i, s.k);
    } else if (s.state == TraceState::I) {
      p = pp.ic(s.i, s.k);
    } else {
      if (s.state == TraceState::D) line += '.';
      continue;
    }
    const double g = p + 0.05;
    if (g >= 1.0) {
      line += '*';
    } else {
      double d = std::floor(10.0 * g);
      int digit = std::isnan(d) || d < 0 ? 0 : static_cast<int>(std::min(d, 9.0));
      line += static_cast<char>('0' + digit);
    }
  }
  return line;
}

}  // namespace orvan::profile
