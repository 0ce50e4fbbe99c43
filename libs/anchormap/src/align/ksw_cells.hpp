// The per-anti-diagonal cell loop of the alignment kernel, written once over a 16-lane
// signed-byte vector type so that the plain, SSE2 and SSE4.1 copies compute the same bytes.
// Included only by the translation units that instantiate it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "align/ksw_kernels.hpp"

namespace orvan::anchormap::detail {
namespace {

// Cell scores of one diagonal for t in [st0, en0]: qrr[t] is the query symbol paired with
// target[t]. The last symbol is the wildcard.
// Cell scores of one diagonal for t in [st0, en0]: qrr[t] is the query symbol paired with
// target[t]. The last symbol is the wildcard. Both symbol arrays may be read up to 15 places
// past en0 (the caller pads them); cells past en0 keep their old scores.
template <class O>
void diag_scores_t(const ScoreArgs& A) {
  using V = typename O::V;
  static constexpr int8_t kLane[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const V lane = O::load(kLane);
  const V mch = O::set1(A.sc_mch), mis = O::set1(A.sc_mis), scn = O::set1(A.sc_n);
  const V wild = O::set1(static_cast<int8_t>(A.wildcard));
  for (int32_t t = A.st0; t <= A.en0; t += 16) {
    const V ts = O::load(reinterpret_cast<const int8_t*>(A.target + t));
    const V qs = O::load(reinterpret_cast<const int8_t*>(A.qrr + t));
    const V any_wild = O::or_(O::cmpeq(ts, wild), O::cmpeq(qs, wild));
    V sc = O::blend(mis, mch, O::cmpeq(ts, qs));
    sc = O::blend(sc, scn, any_wild);
    const V past = O::cmpgt(lane, O::set1(static_cast<int8_t>(std::min(A.en0 - t, 15))));
    O::store(A.s + t, O::blend(sc, O::load(A.s + t), past));
  }
}

template <class O, bool kTrace, bool kRight>
void diag_cells_t(const DiagArgs& A) {
  using V = typename O::V;
  const V zero = O::set1(0), ones = O::set1(-1);
  const V q = O::set1(A.q), q2 = O::set1(A.q2), qe = O::set1(A.qe), qe2 = O::set1(A.qe2), mch = O::set1(A.sc_mch);
  const V n1 = O::set1(1), n2 = O::set1(2), n3 = O::set1(3), n4 = O::set1(4);
  const V b3 = O::set1(0x08), b4 = O::set1(0x10), b5 = O::set1(0x20), b6 = O::set1(0x40);
  V x1 = O::lane0(A.bx), x21 = O::lane0(A.bx2), v1 = O::lane0(A.bv);
  for (int32_t t = A.st; t <= A.en; t += 16) {
    V z = O::load(A.s + t);
    V xt1 = O::load(A.x + t);
    V tmp = O::top(xt1);
    xt1 = O::shift_in(xt1, x1);
    x1 = tmp;
    V vt1 = O::load(A.v + t);
    tmp = O::top(vt1);
    vt1 = O::shift_in(vt1, v1);
    v1 = tmp;
    V x2t1 = O::load(A.x2 + t);
    tmp = O::top(x2t1);
    x2t1 = O::shift_in(x2t1, x21);
    x21 = tmp;
    const V ut = O::load(A.u + t);
    V a = O::add(xt1, vt1);
    V b = O::add(O::load(A.y + t), ut);
    V a2 = O::add(x2t1, vt1);
    V b2 = O::add(O::load(A.y2 + t), ut);
    V d = zero;
    if constexpr (kTrace) {
      // Which candidate gave the maximum: strictly greater wins by default, ties go to the
      // later candidate when gaps are placed rightmost.
      const auto wins = [&](const V& c, const V& cur) {
        if constexpr (kRight)
          return O::andnot(O::cmpgt(cur, c), ones);
        else
          return O::cmpgt(c, cur);
      };
      d = O::and_(wins(a, z), n1);
      z = O::max(z, a);
      d = O::blend(d, n2, wins(b, z));
      z = O::max(z, b);
      d = O::blend(d, n3, wins(a2, z));
      z = O::max(z, a2);
      d = O::blend(d, n4, wins(b2, z));
      z = O::max(z, b2);
    } else {
      z = O::max(O::max(O::max(O::max(z, a), b), a2), b2);
    }
    z = O::min(z, mch);
    O::store(A.u + t, O::sub(z, vt1));
    O::store(A.v + t, O::sub(z, ut));
    tmp = O::sub(z, q);
    a = O::sub(a, tmp);
    b = O::sub(b, tmp);
    tmp = O::sub(z, q2);
    a2 = O::sub(a2, tmp);
    b2 = O::sub(b2, tmp);
    O::store(A.x + t, O::sub(O::max(a, zero), qe));
    O::store(A.y + t, O::sub(O::max(b, zero), qe));
    O::store(A.x2 + t, O::sub(O::max(a2, zero), qe2));
    O::store(A.y2 + t, O::sub(O::max(b2, zero), qe2));
    if constexpr (kTrace) {
      const auto open = [&](const V& c) {
        if constexpr (kRight)
          return O::andnot(O::cmpgt(zero, c), ones);
        else
          return O::cmpgt(c, zero);
      };
      d = O::or_(d, O::and_(open(a), b3));
      d = O::or_(d, O::and_(open(b), b4));
      d = O::or_(d, O::and_(open(a2), b5));
      d = O::or_(d, O::and_(open(b2), b6));
      O::store(reinterpret_cast<int8_t*>(A.trace + (t - A.st)), d);
    }
  }
}

template <class O>
constexpr Kernels kernels_of() {
  return {&diag_scores_t<O>, &diag_cells_t<O, false, false>, &diag_cells_t<O, true, false>,
          &diag_cells_t<O, true, true>};
}

}  // namespace
}  // namespace orvan::anchormap::detail
