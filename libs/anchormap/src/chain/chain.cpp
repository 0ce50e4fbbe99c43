/*
 * Links anchors, matches between a query and a target, into scored colinear chains. Two entry
 * points fill the same tables, the best score f of a chain ending at each anchor and its
 * predecessor p: one scans earlier anchors directly, the other looks candidates up in trees
 * ordered by query position. Both then hand f and p to a shared step that cuts out non-overlapping
 * chains, best first. The input must be sorted by x, because predecessors are sought only at lower
 * indices and the distance windows only move forwards.
 */
#include "orvan/anchormap/chain.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "../util.hpp"
#include "orvan/anchormap/rmq.hpp"

namespace orvan::anchormap {

using detail::trunc32;

namespace {

// The low half of y is the query position and the low half of x the target position; bits 32 to 39
// of y hold the span. The window loops keep apart anchors whose upper halves of x differ.
int32_t qpos(const Am128& a) { return static_cast<int32_t>(a.y); }
int32_t tpos(const Am128& a) { return static_cast<int32_t>(a.x); }
int32_t span(const Am128& a) { return static_cast<int32_t>(a.y >> 32 & 0xff); }

}  // namespace

// Approximates log2 from the float's bits: the exponent field plus a quadratic in the mantissa m,
// which lies in [1, 2). Subtracting 128 rather than the bias 127 leaves the polynomial to supply
// log2(m) + 1. For x = 8 the field is 130, so e = 2 and the polynomial adds about 1. The input
// must be positive and normal; callers here pass at least 2.
float mg_log2(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const float e = static_cast<float>(static_cast<int32_t>((bits >> 23) & 255) - 128);
  const float m = std::bit_cast<float>((bits & 0x807FFFFFu) | 0x3F800000u);
  const float c1 = std::bit_cast<float>(0xBEB08FF9u);
  const float c2 = std::bit_cast<float>(0x40019420u);
  const float c3 = std::bit_cast<float>(0xBF2CC4C7u);
  return ((m * c1 + c2) * m + c3) + e;
}

// Scores placing ai directly after aj, with INT32_MIN for a refused link. Callers must test for
// that value before adding f, or the sum could overflow.
int32_t comput_sc(const Am128& ai, const Am128& aj, int32_t max_dist_x, int32_t max_dist_y, int32_t bw, float gap_pen,
                  float skip_pen, bool spliced) {
  const int32_t dq = qpos(ai) - qpos(aj);
  if (dq <= 0 || dq > max_dist_x) return INT32_MIN;
  const int32_t dr = tpos(ai) - tpos(aj);
  if (dr == 0 || dq > max_dist_y) return INT32_MIN;
  const int32_t dd = std::abs(dr - dq);
  if (dd > bw) return INT32_MIN;
  const int32_t dg = std::min(dr, dq);
  // Only newly covered bases count: an anchor of span 15 that is 6 places back adds 6.
  int32_t sc = std::min(span(aj), dg);
  // Overlapping or touching anchors on one diagonal pay nothing. For span 15, dq = 20, dr = 23,
  // gap_pen 0.5 and skip_pen 0, the base is 15 and the penalty before trunc32 is about 3 * 0.5 +
  // 0.5 * 2 = 2.5.
  if (dd != 0 || dg > span(aj)) {
    const float lin = static_cast<float>(dg) * skip_pen + static_cast<float>(dd) * gap_pen;
    const float lg = dd >= 1 ? mg_log2(static_cast<float>(dd + 1)) : 0.0f;
    // In spliced mode a longer target gap pays only the smaller of the two terms, so long introns
    // stay affordable.
    if (spliced && dr > dq)
      sc -= trunc32(std::min(lin, lg));
    else
      sc -= trunc32(lin + 0.5f * lg);
  }
  return sc;
}

namespace {

// Pulls the best chains out of the per-anchor scores and predecessors, then orders them by the
// position of their first anchor.
std::vector<Chain> backtrack_and_compact(const std::vector<Am128>& a, const std::vector<int32_t>& f,
                                         const std::vector<int64_t>& p, std::vector<int32_t>& t, int32_t min_cnt,
                                         int32_t min_sc, int32_t max_drop) {
  const int64_t n = static_cast<int64_t>(a.size());
  std::vector<std::pair<int32_t, int64_t>> z;
  for (int64_t i = 0; i < n; ++i)
    if (f[static_cast<size_t>(i)] >= min_sc) z.push_back({f[static_cast<size_t>(i)], i});
  // Ascending order, read from the back: the highest score first, and the higher index first on
  // ties.
  std::sort(z.begin(), z.end());
  // From here t holds marks: 0 free, 1 taken by an earlier chain, 2 on the current walk.
  std::fill(t.begin(), t.end(), 0);
  const auto F = [&](int64_t i) { return f[static_cast<size_t>(i)]; };
  const auto P = [&](int64_t i) { return p[static_cast<size_t>(i)]; };
  const auto T = [&](int64_t i) -> int32_t& { return t[static_cast<size_t>(i)]; };
  std::vector<int64_t> v;                      // anchor indices, end to start per chain
  std::vector<std::pair<int32_t, int64_t>> u;  // (score, anchor count) per kept chain
  for (auto k = static_cast<int64_t>(z.size()) - 1; k >= 0; --k) {
    const int64_t top = z[static_cast<size_t>(k)].second;
    if (T(top) != 0) continue;
    const int32_t ftop = z[static_cast<size_t>(k)].first;
    int64_t i = top, end_i = -1, max_i = top;
    int32_t max_s = 0;
    do {
      T(i) = 2;
      end_i = i = P(i);
      // The score of the part after anchor i, as f accumulates along the chain. If f runs 100, 40,
      // 70 from the top, s is 60 and then 30; with max_drop 20 the walk stops there, and the chain
      // is cut before the anchor with 40, scoring 60.
      const int32_t s = i < 0 ? ftop : ftop - F(i);
      if (s > max_s)
        max_s = s, max_i = i;
      else if (max_s - s > max_drop)
        break;
    } while (i >= 0 && T(i) == 0);
    // Clears the walk's marks first, since anchors beyond the cut must stay free for later chains.
    for (i = top; i >= 0 && i != end_i; i = P(i)) T(i) = 0;
    const size_t n0 = v.size();
    // max_i itself is left out: it is the cut point, an anchor already taken, or -1. The marks
    // stay even if the chain is rejected below, so its anchors are not tried again.
    for (i = top; i != max_i; i = P(i)) v.push_back(i), T(i) = 1;
    const int32_t sc = i < 0 ? ftop : ftop - F(i);
    const auto cnt = static_cast<int64_t>(v.size() - n0);
    if (sc >= min_sc && cnt > 0 && cnt >= min_cnt)
      u.push_back({sc, cnt});
    else
      v.resize(n0);
  }
  // Regroup: each chain ascending, chains ordered by their first anchor (stable on ties).
  std::vector<Chain> chains(u.size());
  size_t off = 0;
  for (size_t c = 0; c < u.size(); ++c) {
    const auto cnt = static_cast<size_t>(u[c].second);
    chains[c].score = u[c].first;
    chains[c].anchors.reserve(cnt);
    for (size_t j = cnt; j-- > 0;) chains[c].anchors.push_back(a[static_cast<size_t>(v[off + j])]);
    off += cnt;
  }
  std::stable_sort(chains.begin(), chains.end(),
                   [](const Chain& x, const Chain& y) { return x.anchors[0].x < y.anchors[0].x; });
  return chains;
}

}  // namespace

std::vector<Chain> mg_lchain_dp(int32_t max_dist_x, int32_t max_dist_y, int32_t bw, int32_t max_skip, int32_t max_iter,
                                int32_t min_cnt, int32_t min_sc, float gap_pen, float skip_pen, bool spliced,
                                const std::vector<Am128>& a) {
  const int64_t n = static_cast<int64_t>(a.size());
  if (n == 0) return {};
  if (max_dist_x < bw) max_dist_x = bw;
  if (max_dist_y < bw && !spliced) max_dist_y = bw;
  // The cut on falling scores is switched off for spliced input.
  const int32_t max_drop = spliced ? INT32_MAX : bw;
  std::vector<int32_t> f(static_cast<size_t>(n)), t(static_cast<size_t>(n), 0);
  std::vector<int64_t> p(static_cast<size_t>(n));
  int64_t st = 0, mi = -1;
  const auto X = [&](int64_t i) { return a[static_cast<size_t>(i)].x; };
  for (int64_t i = 0; i < n; ++i) {
    const Am128& ai = a[static_cast<size_t>(i)];
    int32_t best = span(ai);
    int64_t bj = -1;
    int32_t skips = 0;
    while (st < i && (X(i) >> 32 != X(st) >> 32 || X(i) > X(st) + static_cast<uint64_t>(max_dist_x))) ++st;
    // Bounds the work per anchor by moving the window start, which never moves back.
    if (i - st > max_iter) st = i - max_iter;
    int64_t j = i - 1;
    for (; j >= st; --j) {
      int32_t sc = comput_sc(ai, a[static_cast<size_t>(j)], max_dist_x, max_dist_y, bw, gap_pen, skip_pen, spliced);
      if (sc == INT32_MIN) continue;
      sc += f[static_cast<size_t>(j)];
      if (sc > best) {
        best = sc, bj = j;
        if (skips > 0) --skips;
      } else if (t[static_cast<size_t>(j)] == static_cast<int32_t>(i)) {
        // t[j] == i means a later anchor already tried for i has j as its predecessor, so j is
        // unlikely to help. Too many such misses end the scan; each improvement takes one back.
        if (++skips > max_skip) break;
      }
      if (p[static_cast<size_t>(j)] >= 0) t[static_cast<size_t>(p[static_cast<size_t>(j)])] = static_cast<int32_t>(i);
    }
    const int64_t e = j;
    // mi tracks a high-scoring anchor within reach. When it falls out of range, or belongs to
    // another upper half of x, the window is searched again.
    if (mi < 0 || X(i) - X(mi) > static_cast<uint64_t>(max_dist_x)) {
      int32_t m = INT32_MIN;
      mi = -1;
      for (j = i - 1; j >= st; --j)
        if (m < f[static_cast<size_t>(j)]) m = f[static_cast<size_t>(j)], mi = j;
    }
    // Below e lie the anchors the early exit skipped. If the scan stopped at j = 90, mi = 40 gets
    // its chance here, while mi = 95 was already tried.
    if (mi >= 0 && mi < e) {
      const int32_t sc =
          comput_sc(ai, a[static_cast<size_t>(mi)], max_dist_x, max_dist_y, bw, gap_pen, skip_pen, spliced);
      if (sc != INT32_MIN && best < sc + f[static_cast<size_t>(mi)]) best = sc + f[static_cast<size_t>(mi)], bj = mi;
    }
    f[static_cast<size_t>(i)] = best;
    p[static_cast<size_t>(i)] = bj;
    if (mi < 0 || (X(i) - X(mi) <= static_cast<uint64_t>(max_dist_x) && f[static_cast<size_t>(mi)] < best)) mi = i;
  }
  return backtrack_and_compact(a, f, p, t, min_cnt, min_sc, max_drop);
}

namespace {

// Link score without refusals; width is the diagonal difference, exact a gap-free link.
int32_t simple_sc(const Am128& ai, const Am128& aj, float gap_pen, float skip_pen, bool& exact, int32_t& width) {
  // Does not limit the distance or width, so callers compare width with bw themselves.
  const int32_t dq = qpos(ai) - qpos(aj);
  const int32_t dr = tpos(ai) - tpos(aj);
  const int32_t dd = std::abs(dr - dq);
  width = dd;
  const int32_t dg = std::min(dr, dq);
  int32_t sc = std::min(span(aj), dg);
  exact = dd == 0 && dg <= span(aj);
  if (dd != 0 || dq > span(aj)) {
    const float lg = dd >= 1 ? mg_log2(static_cast<float>(dd + 1)) : 0.0f;
    sc -= trunc32(static_cast<float>(dg) * skip_pen + static_cast<float>(dd) * gap_pen + 0.5f * lg);
  }
  return sc;
}

}  // namespace

std::vector<Chain> mg_lchain_rmq(int32_t max_dist, int32_t max_dist_inner, int32_t bw, int32_t max_skip,
                                 int32_t cap_rmq_size, int32_t min_cnt, int32_t min_sc, float gap_pen, float skip_pen,
                                 const std::vector<Am128>& a) {
  const int64_t n = static_cast<int64_t>(a.size());
  if (n == 0) return {};
  if (max_dist < bw) max_dist = bw;
  max_dist_inner = std::clamp(max_dist_inner, 0, max_dist);
  std::vector<int32_t> f(static_cast<size_t>(n)), t(static_cast<size_t>(n), 0);
  std::vector<int64_t> p(static_cast<size_t>(n));
  KrmqTree outer, inner;
  const auto A = [&](int64_t i) -> const Am128& { return a[static_cast<size_t>(i)]; };
  const auto key = [&](int64_t j) { return LcElem{j, 0.0, qpos(A(j))}; };
  const uint64_t cap = static_cast<uint64_t>(std::max(cap_rmq_size, 0));
  int64_t i0 = 0, st = 0, sti = 0;
  for (int64_t i = 0; i < n; ++i) {
    const Am128& ai = A(i);
    int32_t best = span(ai);
    int64_t bj = -1;
    // Anchors wait until x changes before entering the trees, so two at the same target position
    // cannot be linked.
    if (i0 < i && A(i0).x != ai.x) {
      for (int64_t j = i0; j < i; ++j) {
        // Negated, so a higher score or a position further along gives a lower value: f = 50 at
        // query 100, target 200 with gap_pen 0.5 gives -(300 * 0.25 + 50) = -125.
        const double pri = -((static_cast<double>(qpos(A(j))) + static_cast<double>(tpos(A(j)))) *
                                 (0.5 * static_cast<double>(gap_pen)) +
                             f[static_cast<size_t>(j)]);
        const LcElem e{j, pri, qpos(A(j))};
        outer.insert(e);
        if (max_dist_inner > 0) inner.insert(e);
      }
      i0 = i;
    }
    while (st < i &&
           (ai.x >> 32 != A(st).x >> 32 || ai.x > A(st).x + static_cast<uint64_t>(max_dist) || outer.size() > cap))
      outer.erase(key(st++));
    if (max_dist_inner > 0)
      while (sti < i && (ai.x >> 32 != A(sti).x >> 32 || ai.x > A(sti).x + static_cast<uint64_t>(max_dist_inner) ||
                         inner.size() > cap))
        inner.erase(key(sti++));
    const auto found = outer.rmq(LcElem{INT32_MAX, 0.0, qpos(ai) - max_dist}, LcElem{0, 0.0, qpos(ai)});
    if (found) {
      bool exact = false;
      int32_t width = 0;
      int64_t j = found->anchor;
      const int32_t sc = f[static_cast<size_t>(j)] + simple_sc(ai, A(j), gap_pen, skip_pen, exact, width);
      if (width <= bw && sc > best) best = sc, bj = j;
      // The outer pick ignores the logarithmic gap term, so unless it is a gap-free link, nearby
      // anchors are scored in full as well.
      if (!exact && inner.root >= 0 && qpos(ai) > 0) {
        // Largest inner key not above (qpos - 1, n), then walk towards smaller keys.
        const LcElem target{n, 0.0, qpos(ai) - 1};
        int64_t node = -1;
        for (int64_t q = inner.root; q >= 0;) {
          if (lc_cmp(inner.elems[static_cast<size_t>(q)], target) > 0) {
            q = inner.child(q, 0);
          } else {
            node = q;
            q = inner.child(q, 1);
          }
        }
        if (node >= 0) {
          auto it = inner.itr_at(node);
          int32_t skips = 0;
          while (!it.empty()) {
            const LcElem& e = inner.elems[static_cast<size_t>(it.back())];
            // The walk goes towards smaller query positions, so the first one out of range ends
            // it.
            if (e.query_pos < qpos(ai) - max_dist_inner) break;
            j = e.anchor;
            bool ex = false;
            int32_t w = 0;
            const int32_t s = f[static_cast<size_t>(j)] + simple_sc(ai, A(j), gap_pen, skip_pen, ex, w);
            if (w <= bw) {
              if (s > best) {
                best = s, bj = j;
                if (skips > 0) --skips;
              } else if (t[static_cast<size_t>(j)] == static_cast<int32_t>(i)) {
                if (++skips > max_skip) break;
              }
              if (p[static_cast<size_t>(j)] >= 0)
                t[static_cast<size_t>(p[static_cast<size_t>(j)])] = static_cast<int32_t>(i);
            }
            if (!inner.itr_next(it, false)) break;
          }
        }
      }
    }
    f[static_cast<size_t>(i)] = best;
    p[static_cast<size_t>(i)] = bj;
  }
  // bw serves as the allowed score drop, as in the unspliced case above.
  return backtrack_and_compact(a, f, p, t, min_cnt, min_sc, bw);
}

}  // namespace orvan::anchormap
