// The optimal-accuracy traceback, written once over an accessor so that the generic matrix and
// the striped matrices of the long-target rescoring share its choices and tie rules.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "orvan/profile/generic_dp.hpp"

namespace orvan::profile::detail {

inline constexpr float kOaTiny = 1.17549435e-38f;  // 2^-126

// An impossible transition only wins where nothing else is possible.
inline float oa_delta(float t) { return t == -std::numeric_limits<float>::infinity() ? kOaTiny : 1.0f; }

// `Cells` gives the accuracy values m(i, k), ic(i, k), d(i, k) (minus infinity at node 0) and
// x(i, special), and the posterior of a special state emitting residue i, pp(i, special); the
// special numbers are those of `SpecialCell`. The walk starts at position L.
template <class Cells>
Trace oa_traceback(const Profile& gm, int L, const Cells& c) {
  using S = TraceState;
  const int M = gm.m;
  auto T = [&](int k, int s) { return oa_delta(gm.tsc(k, s)); };
  auto X = [&](int s) { return oa_delta(gm.xsc(s)); };
  Trace tr;
  auto& st = tr.steps;
  st.push_back({S::T, 0, 0});
  st.push_back({S::C, 0, 0});
  S cur = S::C;
  int i = L, k = 0;
  while (cur != S::S && i >= 0) {
    S prev = cur;
    TraceStep next{S::S, 0, 0};
    switch (cur) {
      case S::C:
        if (i == 0) {
          next.state = S::E;
          break;
        }
        next.state = (c.x(i - 1, kXC) + c.pp(i, kXC)) * X(kCLoop) >= c.x(i, kXE) * X(kEMove) ? S::C : S::E;
        break;
      case S::J:
        if (i == 0) {
          next.state = S::E;
          break;
        }
        next.state = (c.x(i - 1, kXJ) + c.pp(i, kXJ)) * X(kJLoop) >= c.x(i, kXE) * X(kELoop) ? S::J : S::E;
        break;
      case S::E:
        if (is_local(gm.mode)) {
          float best = -std::numeric_limits<float>::infinity();
          for (int kk = 1; kk <= M; ++kk) {
            if (c.m(i, kk) >= best) {
              next = {S::M, kk, i};
              best = c.m(i, kk);
            }
            if (c.d(i, kk) > best) {
              next = {S::D, kk, 0};
              best = c.d(i, kk);
            }
          }
        } else {
          next = c.m(i, M) >= c.d(i, M) ? TraceStep{S::M, M, i} : TraceStep{S::D, M, 0};
        }
        k = next.k;
        break;
      case S::M: {
        const float terms[4] = {c.m(i - 1, k - 1) * T(k - 1, kTMM), c.ic(i - 1, k - 1) * T(k - 1, kTIM),
                                c.d(i - 1, k - 1) * T(k - 1, kTDM), c.x(i - 1, kXB) * T(k - 1, kTBM)};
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
        next = c.d(i, k - 1) * T(k - 1, kTDD) > c.m(i, k - 1) * T(k - 1, kTMD) ? TraceStep{S::D, k - 1, 0}
                                                                               : TraceStep{S::M, k - 1, i};
        --k;
        break;
      case S::I:
        next = c.ic(i - 1, k) * T(k, kTII) > c.m(i - 1, k) * T(k, kTMI) ? TraceStep{S::I, k, i - 1}
                                                                        : TraceStep{S::M, k, i - 1};
        --i;
        break;
      case S::N:
        next.state = i <= 0 ? S::S : S::N;
        break;
      case S::B:
        next.state = c.x(i, kXJ) * X(kJMove) > c.x(i, kXN) * X(kNMove) ? S::J : S::N;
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

}  // namespace orvan::profile::detail
