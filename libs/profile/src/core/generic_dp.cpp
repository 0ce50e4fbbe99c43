/*
 * Scores a digital sequence against a profile by dynamic programming in log space, where scores
 * add and minus infinity marks what cannot happen. The Viterbi fill writes each row of a matrix,
 * and the traceback then finds the best path by testing which predecessor explains a cell, so the
 * two must keep the same terms. A second version runs the same recurrence on two rows when only
 * the score is wanted, and a third keeps ungapped match runs alone. Residues are read from index 1
 * to L, and row 0 stands for nothing consumed yet.
 */
#include "orvan/profile/generic_dp.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace orvan::profile {

namespace {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();

// The margin is 0.0001 up to magnitude 1 and relative beyond it, since rounding grows with the
// score: around -500 it is 0.05. Infinite operands are refused, which keeps the traceback off
// impossible paths.
bool near(float a, float b) {
  if (a == kNegInf || b == kNegInf) return false;
  return std::fabs(a - b) < std::max(0.0001f, 0.0001f * std::max(std::fabs(a), std::fabs(b)));
}

}  // namespace

// M = 2 and L = 3 give 4 rows of 9 cells and 20 specials.
DpMatrix::DpMatrix(int M, int L)
    : cells((static_cast<std::size_t>(L) + 1) * 3 * (static_cast<std::size_t>(M) + 1), 0.0f),
      specials((static_cast<std::size_t>(L) + 1) * 5, 0.0f),
      row_stride(3 * (static_cast<std::size_t>(M) + 1)),
      m(M),
      l(L),
      allocated_l(L),
      allocated_m(M) {}

// The matrix must already have room for L + 1 rows of M + 1 nodes: its lengths and cells are
// overwritten here, but it is not resized.
ViterbiResult generic_viterbi(std::span<const std::uint8_t> dsq, int L, const Profile& gm, DpMatrix& mx) {
  const int M = gm.m;
  // Zero lets a local alignment leave from any match; minus infinity leaves node M as the one exit
  // otherwise.
  const float esc = is_local(gm.mode) ? 0.0f : kNegInf;
  mx.m = M;
  mx.l = L;
  mx.xc(0, kXN) = 0;
  mx.xc(0, kXB) = gm.xsc(kNMove);
  mx.xc(0, kXE) = mx.xc(0, kXJ) = mx.xc(0, kXC) = kNegInf;
  for (int k = 0; k <= M; ++k) mx.mc(0, k) = mx.ic(0, k) = mx.dc(0, k) = kNegInf;
  for (int i = 1; i <= L; ++i) {
    const std::uint8_t x = dsq[i];
    mx.mc(i, 0) = mx.ic(i, 0) = mx.dc(i, 0) = kNegInf;
    float E = kNegInf;
    const float b_prev = mx.xc(i - 1, kXB);
    for (int k = 1; k <= M; ++k) {
      // Entry into node k is stored at k - 1, so the four transitions share that index. B is taken
      // from row i - 1 because the match itself emits residue i.
      float mv = std::max({mx.mc(i - 1, k - 1) + gm.tsc(k - 1, kTMM), mx.ic(i - 1, k - 1) + gm.tsc(k - 1, kTIM),
                           mx.dc(i - 1, k - 1) + gm.tsc(k - 1, kTDM), b_prev + gm.tsc(k - 1, kTBM)}) +
                 gm.msc(x, k);
      mx.mc(i, k) = mv;
      // A delete emits nothing and reads node k - 1 of the same row, so k has to rise through the
      // row.
      mx.dc(i, k) = std::max(mx.mc(i, k - 1) + gm.tsc(k - 1, kTMD), mx.dc(i, k - 1) + gm.tsc(k - 1, kTDD));
      if (k < M) {
        E = std::max(E, mv + esc);
        mx.ic(i, k) = std::max(mx.mc(i - 1, k) + gm.tsc(k, kTMI), mx.ic(i - 1, k) + gm.tsc(k, kTII)) + gm.isc(x, k);
      } else {
        mx.ic(i, k) = kNegInf;
      }
    }
    E = std::max({E, mx.mc(i, M), mx.dc(i, M)});
    mx.xc(i, kXE) = E;
    // J and C need this row's E, and B needs this row's N and J, so these updates cannot be
    // reordered.
    mx.xc(i, kXJ) = std::max(mx.xc(i - 1, kXJ) + gm.xsc(kJLoop), E + gm.xsc(kELoop));
    mx.xc(i, kXC) = std::max(mx.xc(i - 1, kXC) + gm.xsc(kCLoop), E + gm.xsc(kEMove));
    mx.xc(i, kXN) = mx.xc(i - 1, kXN) + gm.xsc(kNLoop);
    mx.xc(i, kXB) = std::max(mx.xc(i, kXN) + gm.xsc(kNMove), mx.xc(i, kXJ) + gm.xsc(kJMove));
  }
  float score = mx.xc(L, kXC) + gm.xsc(kCMove);
  return {score, Trace::from_viterbi_matrix(dsq, L, gm, mx)};
}

// Recomputes the candidates for the current cell and follows the first one that agrees within the
// tolerance. If none agrees the walk stops, and the steps found so far are returned; a complete
// trace begins with S.
Trace Trace::from_viterbi_matrix(std::span<const std::uint8_t> dsq, int L, const Profile& gm, const DpMatrix& mx) {
  using S = TraceState;
  const int M = gm.m;
  Trace tr;
  auto& st = tr.steps;
  // A cap on the walk: L = 100 and M = 50 stop it once more than 1000 steps are stored.
  const std::size_t limit = 4 * (static_cast<std::size_t>(L) + M) + 400;
  auto push = [&](S s, int k, int i) { st.push_back({s, k, i}); };
  push(S::T, 0, 0);
  push(S::C, 0, 0);
  S cur = S::C;
  int i = L, k = 0;
  while (st.size() <= limit) {
    S prev = cur;
    std::optional<TraceStep> next;
    switch (cur) {
      case S::C:
        if (i > 0 && near(mx.xc(i, kXC), mx.xc(i - 1, kXC) + gm.xsc(kCLoop))) {
          next = TraceStep{S::C, 0, 0};
        } else {
          next = TraceStep{S::E, 0, 0};
        }
        break;
      case S::E:
        if (is_local(gm.mode)) {
          // Scanning down from M gives a tie to the highest node.
          for (int kk = M; kk >= 1; --kk) {
            if (near(mx.mc(i, kk), mx.xc(i, kXE))) {
              next = TraceStep{S::M, kk, i};
              k = kk;
              break;
            }
          }
        } else if (near(mx.xc(i, kXE), mx.mc(i, M))) {
          next = TraceStep{S::M, M, i};
          k = M;
        } else if (near(mx.xc(i, kXE), mx.dc(i, M))) {
          next = TraceStep{S::D, M, 0};
          k = M;
        }
        break;
      case S::M: {
        float s = mx.mc(i, k) - gm.msc(dsq[i], k);
        if (near(s, mx.xc(i - 1, kXB) + gm.tsc(k - 1, kTBM))) {
          next = TraceStep{S::B, 0, 0};
        } else if (near(s, mx.mc(i - 1, k - 1) + gm.tsc(k - 1, kTMM))) {
          next = TraceStep{S::M, k - 1, i - 1};
        } else if (near(s, mx.ic(i - 1, k - 1) + gm.tsc(k - 1, kTIM))) {
          next = TraceStep{S::I, k - 1, i - 1};
        } else if (near(s, mx.dc(i - 1, k - 1) + gm.tsc(k - 1, kTDM))) {
          next = TraceStep{S::D, k - 1, 0};
        }
        if (next) {
          --i;
          --k;
        }
        break;
      }
      case S::D:
        if (near(mx.dc(i, k), mx.mc(i, k - 1) + gm.tsc(k - 1, kTMD))) {
          next = TraceStep{S::M, k - 1, i};
        } else if (near(mx.dc(i, k), mx.dc(i, k - 1) + gm.tsc(k - 1, kTDD))) {
          next = TraceStep{S::D, k - 1, 0};
        }
        if (next) --k;
        break;
      case S::I: {
        float s = mx.ic(i, k) - gm.isc(dsq[i], k);
        if (near(s, mx.mc(i - 1, k) + gm.tsc(k, kTMI))) {
          next = TraceStep{S::M, k, i - 1};
        } else if (near(s, mx.ic(i - 1, k) + gm.tsc(k, kTII))) {
          next = TraceStep{S::I, k, i - 1};
        }
        if (next) --i;
        break;
      }
      case S::N:
        next = TraceStep{i == 0 ? S::S : S::N, 0, 0};
        break;
      case S::B:
        if (near(mx.xc(i, kXB), mx.xc(i, kXN) + gm.xsc(kNMove))) {
          next = TraceStep{S::N, 0, 0};
        } else if (near(mx.xc(i, kXB), mx.xc(i, kXJ) + gm.xsc(kJMove))) {
          next = TraceStep{S::J, 0, 0};
        }
        break;
      case S::J:
        if (i > 0 && near(mx.xc(i, kXJ), mx.xc(i - 1, kXJ) + gm.xsc(kJLoop))) {
          next = TraceStep{S::J, 0, 0};
        } else if (near(mx.xc(i, kXJ), mx.xc(i, kXE) + gm.xsc(kELoop))) {
          next = TraceStep{S::E, 0, 0};
        }
        break;
      case S::S:
      case S::T:
        break;
    }
    if (!next) break;
    st.push_back(*next);
    cur = next->state;
    // N, C and J emit only when they repeat, so a residue is consumed on the second of two equal
    // states. Reaching N with i = 3 therefore yields four N steps before S.
    if ((cur == S::N || cur == S::C || cur == S::J) && cur == prev && i > 0) --i;
    if (cur == S::S) break;
  }
  std::reverse(st.begin(), st.end());
  return tr;
}

float generic_viterbi_score(std::span<const std::uint8_t> dsq, int L, const Profile& gm) {
  const int M = gm.m;
  const float esc = is_local(gm.mode) ? 0.0f : kNegInf;
  std::vector<float> prev(3 * (M + 1), kNegInf), cur(3 * (M + 1), kNegInf);
  float xN = 0, xB = gm.xsc(kNMove), xJ = kNegInf, xC = kNegInf;
  for (int i = 1; i <= L; ++i) {
    const std::uint8_t x = dsq[i];
    float E = kNegInf;
    cur[0] = cur[1] = cur[2] = kNegInf;
    for (int k = 1; k <= M; ++k) {
      float* c = &cur[3 * k];
      const float* p = &prev[3 * (k - 1)];
      c[0] = std::max({p[0] + gm.tsc(k - 1, kTMM), p[1] + gm.tsc(k - 1, kTIM), p[2] + gm.tsc(k - 1, kTDM),
                       xB + gm.tsc(k - 1, kTBM)}) +
             gm.msc(x, k);
      c[2] = std::max(cur[3 * (k - 1)] + gm.tsc(k - 1, kTMD), cur[3 * (k - 1) + 2] + gm.tsc(k - 1, kTDD));
      if (k < M) {
        E = std::max(E, c[0] + esc);
        c[1] = std::max(prev[3 * k] + gm.tsc(k, kTMI), prev[3 * k + 1] + gm.tsc(k, kTII)) + gm.isc(x, k);
      } else {
        c[1] = kNegInf;
      }
    }
    if (M >= 1) E = std::max({E, cur[3 * M], cur[3 * M + 2]});
    xJ = std::max(xJ + gm.xsc(kJLoop), E + gm.xsc(kELoop));
    xC = std::max(xC + gm.xsc(kCLoop), E + gm.xsc(kEMove));
    xN = xN + gm.xsc(kNLoop);
    xB = std::max(xN + gm.xsc(kNMove), xJ + gm.xsc(kJMove));
    std::swap(prev, cur);
  }
  return xC + gm.xsc(kCMove);
}

// Each match run is entered at any node with the same probability, 2 / (M(M + 1)); for M = 100
// that is about -8.53 in logs. Loops in N, J and C cost nothing in the recurrence.
float generic_msv_score(std::span<const std::uint8_t> dsq, int L, const Profile& gm) {
  const int M = gm.m;
  if (L < 1 || M < 1) return kNegInf;
  const float entry = std::log(2.0f / (static_cast<float>(M) * static_cast<float>(M + 1)));
  const float begin = gm.xsc(kNMove) + entry;
  std::vector<float> prev(M + 1, kNegInf), cur(M + 1, kNegInf);
  float xJ = kNegInf, xB = begin;
  for (int i = 1; i <= L; ++i) {
    const std::uint8_t x = dsq[i];
    float E = kNegInf;
    for (int k = 1; k <= M; ++k) {
      cur[k] = std::max(prev[k - 1], xB) + gm.msc(x, k);
      E = std::max(E, cur[k]);
    }
    xJ = std::max(xJ, E + gm.xsc(kEMove));
    // The zero is the score of N, whose loops are free here, so a run may start afresh or follow
    // an earlier one through J.
    xB = std::max(0.0f, xJ) + begin;
    std::swap(prev, cur);
  }
  // J doubles as C, and the flat 3 replaces the loop costs: with a move probability of 3 / (L +
  // 3), L = 400 residues would cost about 2.99.
  return xJ + gm.xsc(kNMove) - 3.0f;
}

}  // namespace orvan::profile
