/*
 * Runs Forward and Backward over a digital sequence in plain probabilities on four striped float
 * lanes, and combines the two into posterior probabilities. Forward records the divisor of a row
 * in `scales`; Backward is given these and divides by them too, unless its values grow so large
 * that it picks its own. Decoding multiplies the two matrices and takes Backward's xs(0, kVN) as
 * the total. The order is therefore Forward, Backward, decoding, with the same sequence, L and
 * part. The two kernels are templates, run on SSE or on plain arrays.
 */
#include "orvan/profile/forward.hpp"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "../diagnostics/dump.hpp"
#include "orvan/profile/generic_dp.hpp"

namespace orvan::profile {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Four float lanes on SSE.
struct SseF {
  using V = __m128;
  static V zero() { return _mm_setzero_ps(); }
  static V set1(float v) { return _mm_set1_ps(v); }
  static V add(V a, V b) { return _mm_add_ps(a, b); }
  static V mul(V a, V b) { return _mm_mul_ps(a, b); }
  // Lane z to z+1, 0 into lane 0.
  static V rshift(V a) { return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a), 4)); }
  // Lane z+1 to z, 0 into lane 3.
  static V lshift(V a) { return _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(a), 4)); }
  static float hsum(V a) {
    alignas(16) float l[4];
    _mm_store_ps(l, a);
    // The scalar twin adds in the same order. Float sums depend on their order, so changing one
    // alone could make the twins differ in the last bits.
    return (l[2] + l[3]) + (l[0] + l[1]);
  }
  static V load(const float* p) { return _mm_load_ps(p); }
  static void store(float* p, V v) { _mm_store_ps(p, v); }
};

// The same four lanes one by one: the scalar twin.
struct ScalarF {
  struct V {
    float l[4];
  };
  static V zero() { return set1(0.0f); }
  static V set1(float v) { return V{{v, v, v, v}}; }
  static V add(V a, V b) {
    for (int z = 0; z < 4; ++z) a.l[z] += b.l[z];
    return a;
  }
  static V mul(V a, V b) {
    for (int z = 0; z < 4; ++z) a.l[z] *= b.l[z];
    return a;
  }
  static V rshift(V a) { return V{{0.0f, a.l[0], a.l[1], a.l[2]}}; }
  static V lshift(V a) { return V{{a.l[1], a.l[2], a.l[3], 0.0f}}; }
  static float hsum(V a) { return (a.l[2] + a.l[3]) + (a.l[0] + a.l[1]); }
  static V load(const float* p) { return V{{p[0], p[1], p[2], p[3]}}; }
  static void store(float* p, V v) {
    for (int z = 0; z < 4; ++z) p[z] = v.l[z];
  }
};

enum : int { cM = 0, cI = 1, cD = 2 };
using S = ForwardPart::Slot;

// Multiplies only the striped cells of the row. The special states are not touched, so a caller
// has to divide them itself.
template <class F>
void scale_row(VectorDpMatrix& mx, int i, std::size_t Q, float factor) {
  const auto f = F::set1(factor);
  for (std::size_t q = 0; q < Q; ++q) {
    for (int c : {cM, cI, cD}) F::store(mx.cell(i, q, c), F::mul(F::load(mx.cell(i, q, c)), f));
  }
}

// Returns the log of the summed probability of all paths, or minus infinity for an empty model or
// sequence. dsq must reach index L, and mx must have been made for at least L positions and the
// part's segment count.
template <class F>
float forward_kernel(std::span<const std::uint8_t> dsq, int L, const ForwardPart& fp, VectorDpMatrix& mx) {
  using V = typename F::V;
  const std::size_t Q = fp.segments;
  if (Q == 0 || L < 1) return -kInf;
  const auto& sp = fp.special_probs;
  for (std::size_t q = 0; q < Q; ++q) {
    for (int c : {cM, cI, cD}) F::store(mx.cell(0, q, c), F::zero());
  }
  // Before the first residue only N and B hold probability: N is certain, and B is reached by N's
  // move.
  float xE = 0, xN = 1, xJ = 0, xB = sp[kNMove], xC = 0;
  mx.xs(0, kVE) = xE;
  mx.xs(0, kVN) = xN;
  mx.xs(0, kVJ) = xJ;
  mx.xs(0, kVB) = xB;
  mx.xs(0, kVC) = xC;
  mx.scales[0] = 1.0f;
  float total = 0;
  const bool dumping = dump::on("PROFENG_DUMP_FWD");
  for (int i = 1; i <= L; ++i) {
    const int x = dsq[i];
    if (x >= fp.rows) {
      mx.scales[i] = 1.0f;
      continue;
    }
    const float* e = fp.row(x);
    // Position k is in segment (k-1) % Q, lane (k-1) / Q. The predecessor of segment 0 is thus the
    // last segment, one lane lower. With Q = 3, position 4 is lane 1 of segment 0, and its
    // predecessor 3 is lane 0 of segment 2. Position 1 has none and gets 0.
    V mpv = F::rshift(F::load(mx.cell(i - 1, Q - 1, cM)));
    V ipv = F::rshift(F::load(mx.cell(i - 1, Q - 1, cI)));
    V dpv = F::rshift(F::load(mx.cell(i - 1, Q - 1, cD)));
    const V bv = F::set1(xB);
    V esum = F::zero(), dcv = F::zero();
    for (std::size_t q = 0; q < Q; ++q) {
      V sv = F::mul(bv, F::load(fp.tv(q, S::kBM)));
      sv = F::add(sv, F::mul(mpv, F::load(fp.tv(q, S::kMM))));
      sv = F::add(sv, F::mul(ipv, F::load(fp.tv(q, S::kIM))));
      sv = F::add(sv, F::mul(dpv, F::load(fp.tv(q, S::kDM))));
      sv = F::mul(sv, F::load(e + q * 4));
      esum = F::add(esum, sv);
      // Loaded only after sv has used the old values. These cells serve the insert state of this
      // segment below, and are the diagonal predecessors of the next segment.
      mpv = F::load(mx.cell(i - 1, q, cM));
      ipv = F::load(mx.cell(i - 1, q, cI));
      dpv = F::load(mx.cell(i - 1, q, cD));
      // Here dcv still comes from the match of the segment before, because a deletion moves one
      // position on within the same row.
      F::store(mx.cell(i, q, cD), dcv);
      F::store(mx.cell(i, q, cM), sv);
      dcv = F::mul(sv, F::load(fp.tv(q, S::kMD)));
      F::store(mx.cell(i, q, cI),
               F::add(F::mul(mpv, F::load(fp.tv(q, S::kMI))), F::mul(ipv, F::load(fp.tv(q, S::kII)))));
    }
    // Delete chains, serialised over the four lanes.
    F::store(mx.cell(i, 0, cD), F::zero());
    // What leaves the last segment continues in segment 0, one lane up.
    dcv = F::rshift(dcv);
    for (std::size_t q = 0; q < Q; ++q) {
      V d = F::add(dcv, F::load(mx.cell(i, q, cD)));
      F::store(mx.cell(i, q, cD), d);
      dcv = F::mul(d, F::load(fp.tv(q, S::kDD)));
    }
    // A delete chain can cross three lane borders, hence three more passes. They carry on only
    // dcv, the part that has newly crossed a border. Carrying the whole cell d would count the
    // earlier paths again.
    for (int pass = 2; pass <= 4; ++pass) {
      dcv = F::rshift(dcv);
      for (std::size_t q = 0; q < Q; ++q) {
        V d = F::add(F::load(mx.cell(i, q, cD)), dcv);
        F::store(mx.cell(i, q, cD), d);
        dcv = F::mul(dcv, F::load(fp.tv(q, S::kDD)));
        // Delete cells are complete only in the last pass, so they join the sum for E here and not
        // before.
        if (pass == 4) esum = F::add(esum, d);
      }
    }
    // The order matters: C and J take from this row's E, and B takes from the new N and J.
    xE = F::hsum(esum);
    xN = xN * sp[kNLoop];
    xC = xC * sp[kCLoop] + xE * sp[kEMove];
    xJ = xJ * sp[kJLoop] + xE * sp[kELoop];
    xB = xJ * sp[kJMove] + xN * sp[kNMove];
    // Keeps the floats in range on long sequences. With xE = 20000 the row and the special states
    // are divided by 20000, and log(20000), about 9.90, goes into total. E itself becomes exactly
    // 1.
    if (xE > 1.0e4f) {
      xN /= xE;
      xC /= xE;
      xJ /= xE;
      xB /= xE;
      scale_row<F>(mx, i, Q, 1.0f / xE);
      mx.scales[i] = xE;
      total += static_cast<float>(std::log(static_cast<double>(xE)));
      xE = 1.0f;
    } else {
      mx.scales[i] = 1.0f;
    }
    mx.xs(i, kVE) = xE;
    mx.xs(i, kVN) = xN;
    mx.xs(i, kVJ) = xJ;
    mx.xs(i, kVB) = xB;
    mx.xs(i, kVC) = xC;
    if (dumping) {
      const auto sums = dump::row_sums(mx, i);
      dump::linef("#FW {} {:.9f} {:.9f} {:.9f} {:.9f} {:.9f} {:.9f} {:.17f} {:.17f} {:.17f}", i, xE, xN, xJ, xB, xC,
                  mx.scales[i], sums[0], sums[1], sums[2]);
    }
  }
  mx.model_length = fp.m;
  mx.target_length = L;
  // A zero means that no path has reached C, and the log of an infinite or NaN value would be no
  // score.
  if (xC == 0 || !std::isfinite(xC)) return -kInf;
  // The logs of the row divisors put back what scaling took out of xC.
  return static_cast<float>(std::log(static_cast<double>(xC * sp[kCMove])) + static_cast<double>(total));
}

// Fills mx from row L down to row 0. A cell holds the probability of everything that follows it,
// so transitions are followed from target to source. fwd_scales must have entries up to L from a
// Forward run on the same sequence.
template <class F>
void backward_kernel(std::span<const std::uint8_t> dsq, int L, const ForwardPart& fp, std::span<const float> fwd_scales,
                     VectorDpMatrix& mx) {
  using V = typename F::V;
  const std::size_t Q = fp.segments;
  if (Q == 0 || L < 1) return;
  mx.model_length = fp.m;
  mx.target_length = L;
  const auto& sp = fp.special_probs;
  auto tv = [&](std::size_t q, int s) { return F::load(fp.tv(q, s)); };
  auto ld = [&](int i, std::size_t q, int c) { return F::load(mx.cell(i, q, c)); };
  auto st = [&](int i, std::size_t q, int c, V v) { F::store(mx.cell(i, q, c), v); };

  // Row L: every path ends through E and C.
  const V endv = F::set1(sp[kCMove] * sp[kEMove]);
  for (std::size_t q = 0; q < Q; ++q) {
    st(L, q, cM, endv);
    st(L, q, cD, endv);
    st(L, q, cI, F::zero());
  }
  // The successor of the last segment is segment 0, one lane up, so the vector moves down a lane.
  // The last lane has no successor there and gets 0.
  V dpv = F::lshift(ld(L, Q - 1, cD));
  V c = F::zero();
  for (std::size_t q = Q; q-- > 0;) {
    c = F::mul(dpv, tv(q, S::kDD));
    st(L, q, cD, F::add(ld(L, q, cD), c));
    dpv = ld(L, q, cD);
  }
  // The last segment has already seen the first value of segment 0. Only c, the part added to
  // segment 0 later, still has to cross the lane borders, at most three of them.
  for (int pass = 0; pass < 3; ++pass) {
    c = F::lshift(c);
    for (std::size_t q = Q; q-- > 0;) {
      c = F::mul(c, tv(q, S::kDD));
      st(L, q, cD, F::add(ld(L, q, cD), c));
    }
  }
  // Match cells read the delete cell of the next position, so they must wait until the delete
  // chains are complete.
  dpv = F::lshift(ld(L, 0, cD));
  for (std::size_t q = Q; q-- > 0;) {
    st(L, q, cM, F::add(ld(L, q, cM), F::mul(dpv, tv(q, S::kMD))));
    dpv = ld(L, q, cD);
  }
  float s = fwd_scales[L];
  float xE = sp[kCMove] * sp[kEMove], xN = 0, xJ = 0, xB = 0, xC = sp[kCMove];
  // N, J and B are zero in this row, so only E and C need dividing along with the cells.
  if (s > 1.0f) {
    scale_row<F>(mx, L, Q, 1.0f / s);
    xE /= s;
    xC /= s;
  }
  mx.xs(L, kVE) = xE;
  mx.xs(L, kVN) = xN;
  mx.xs(L, kVJ) = xJ;
  mx.xs(L, kVB) = xB;
  mx.xs(L, kVC) = xC;
  mx.scales[L] = s;
  // A reused matrix may still have this set from an earlier sequence.
  mx.own_scales = false;

  for (int i = L - 1; i >= 1; --i) {
    const int x = dsq[i + 1];
    if (x >= fp.rows) {
      mx.scales[i] = 1.0f;
      continue;
    }
    const float* e = fp.row(x);
    // The transitions into a match are stored with their target, as Forward uses them. The last
    // segment therefore needs those of segment 0 moved down a lane, and later segments take those
    // of q + 1. The transitions kMI, kII, kMD and kDD are stored with their source and need no
    // shift.
    V tmm = F::lshift(tv(0, S::kMM)), tim = F::lshift(tv(0, S::kIM)), tdm = F::lshift(tv(0, S::kDM));
    V mpv = F::lshift(F::mul(ld(i + 1, 0, cM), F::load(e)));
    V bsum = F::zero();
    for (std::size_t q = Q; q-- > 0;) {
      V ipv = ld(i + 1, q, cI);
      st(i, q, cI, F::add(F::mul(tim, mpv), F::mul(tv(q, S::kII), ipv)));
      st(i, q, cM, F::add(F::mul(tmm, mpv), F::mul(tv(q, S::kMI), ipv)));
      st(i, q, cD, F::mul(tdm, mpv));
      mpv = F::mul(ld(i + 1, q, cM), F::load(e + q * 4));
      // B can enter at any position, so its sum runs over all matches of row i + 1, each with its
      // emission already multiplied in.
      bsum = F::add(bsum, F::mul(tv(q, S::kBM), mpv));
      tmm = tv(q, S::kMM);
      tim = tv(q, S::kIM);
      tdm = tv(q, S::kDM);
    }
    // B comes first because J and N read it, and E follows J and C because it leads to both.
    xB = F::hsum(bsum);
    xC = xC * sp[kCLoop];
    xJ = xB * sp[kJMove] + xJ * sp[kJLoop];
    xE = xJ * sp[kELoop] + sp[kEMove] * xC;
    xN = xN * sp[kNLoop] + xB * sp[kNMove];

    // xE depends on the sum over the whole row, so it can be added to the match and delete cells
    // only in this second sweep.
    const V ev = F::set1(xE);
    dpv = F::lshift(F::add(ld(i, 0, cD), ev));
    for (std::size_t q = Q; q-- > 0;) {
      c = F::mul(dpv, tv(q, S::kDD));
      V d = F::add(F::add(ev, c), ld(i, q, cD));
      st(i, q, cD, d);
      dpv = d;
      st(i, q, cM, F::add(ld(i, q, cM), ev));
    }
    for (int pass = 0; pass < 3; ++pass) {
      c = F::lshift(c);
      for (std::size_t q = Q; q-- > 0;) {
        c = F::mul(c, tv(q, S::kDD));
        st(i, q, cD, F::add(ld(i, q, cD), c));
      }
    }
    dpv = F::lshift(ld(i, 0, cD));
    for (std::size_t q = Q; q-- > 0;) {
      st(i, q, cM, F::add(ld(i, q, cM), F::mul(dpv, tv(q, S::kMD))));
      dpv = ld(i, q, cD);
    }

    // Past this bound the Forward scales can no longer keep Backward in range.
    if (xB > 1.0e16f) mx.own_scales = true;
    // Once own_scales is set it stays set for the remaining rows. A row is then divided by xB only
    // above 1e4: xB = 50000 gives the scale 50000, while 300 gives 1.
    s = mx.own_scales ? (xB > 1.0e4f ? xB : 1.0f) : fwd_scales[i];
    if (s > 1.0f) {
      scale_row<F>(mx, i, Q, 1.0f / s);
      xN /= s;
      xE /= s;
      xB /= s;
      xJ /= s;
      xC /= s;
    }
    mx.scales[i] = s;
    mx.xs(i, kVE) = xE;
    mx.xs(i, kVN) = xN;
    mx.xs(i, kVJ) = xJ;
    mx.xs(i, kVB) = xB;
    mx.xs(i, kVC) = xC;
  }

  const int x = dsq[1];
  if (x < fp.rows) {
    const float* e = fp.row(x);
    V bsum = F::zero();
    // No lane shift is needed here, since B leads straight to the match of each position in row 1.
    for (std::size_t q = 0; q < Q; ++q) {
      bsum = F::add(bsum, F::mul(F::mul(ld(1, q, cM), F::load(e + q * 4)), tv(q, S::kBM)));
    }
    xB = F::hsum(bsum);
    xN = xN * sp[kNLoop] + xB * sp[kNMove];
  } else {
    xB = 0;
  }
  mx.xs(0, kVE) = 0;
  mx.xs(0, kVN) = xN;
  mx.xs(0, kVJ) = 0;
  mx.xs(0, kVB) = xB;
  mx.xs(0, kVC) = 0;
  mx.scales[0] = 1.0f;
}

}  // namespace

// A row takes three vectors of four floats for a segment: L = 100 and Q = 5 need 101 * 60 = 6060
// floats. The special states take five floats a row.
VectorDpMatrix::VectorDpMatrix(int M, int L, std::size_t Q)
    : cells((static_cast<std::size_t>(L) + 1) * 3 * Q * 4, 0.0f),
      row_count(static_cast<std::size_t>(L) + 1),
      row_vectors(3 * Q),
      specials(5 * (static_cast<std::size_t>(L) + 1), 0.0f),
      scales(static_cast<std::size_t>(L) + 1, 1.0f),
      segments(Q),
      model_length(M),
      target_length(L) {}

// Built with L = 1 to get cells for two rows, then given special states and scales for all L + 1
// rows. The generic decoding refuses such a matrix, because it reads the cells of every row.
VectorDpMatrix VectorDpMatrix::new_two_rows(int M, int L, std::size_t Q) {
  VectorDpMatrix mx(M, 1, Q);
  mx.specials.assign(5 * (static_cast<std::size_t>(L) + 1), 0.0f);
  mx.scales.assign(static_cast<std::size_t>(L) + 1, 1.0f);
  mx.target_length = L;
  mx.two_rows = true;
  return mx;
}

// Empties the slot whether or not its matrix fits. Spare rows do no harm, but the segment count
// must be equal because it sets the cell layout. A reused matrix comes back with its old contents
// and lengths.
VectorDpMatrix VectorDpMatrix::reuse_or_new(std::optional<VectorDpMatrix>& slot, int M, int L, std::size_t Q) {
  std::optional<VectorDpMatrix> taken;
  // A swap leaves the slot empty, while moving from an optional would leave it holding a
  // moved-from matrix.
  taken.swap(slot);
  if (taken && !taken->two_rows && taken->row_count >= static_cast<std::size_t>(L) + 1 && taken->segments == Q) {
    return std::move(*taken);
  }
  return VectorDpMatrix(M, L, Q);
}

// L needs no test, because the cells cover two rows for any L and the special states and scales
// are resized. Unlike the full-size variant, it clears a reused matrix.
VectorDpMatrix VectorDpMatrix::reuse_or_new_two_rows(std::optional<VectorDpMatrix>& slot, int M, int L, std::size_t Q) {
  std::optional<VectorDpMatrix> taken;
  taken.swap(slot);
  if (taken && taken->two_rows && taken->segments == Q) {
    VectorDpMatrix mx = std::move(*taken);
    std::fill_n(mx.cells.data(), mx.cells.size(), 0.0f);
    mx.specials.assign(5 * (static_cast<std::size_t>(L) + 1), 0.0f);
    mx.scales.assign(static_cast<std::size_t>(L) + 1, 1.0f);
    mx.model_length = M;
    mx.target_length = L;
    mx.own_scales = false;
    return mx;
  }
  return new_two_rows(M, L, Q);
}

float forward_filter(std::span<const std::uint8_t> dsq, int L, const ForwardPart& fp, VectorDpMatrix& mx) {
  return forward_kernel<SseF>(dsq, L, fp, mx);
}
float forward_filter_scalar(std::span<const std::uint8_t> dsq, int L, const ForwardPart& fp, VectorDpMatrix& mx) {
  return forward_kernel<ScalarF>(dsq, L, fp, mx);
}
void backward_filter(std::span<const std::uint8_t> dsq, int L, const ForwardPart& fp,
                     std::span<const float> forward_scales, VectorDpMatrix& mx) {
  backward_kernel<SseF>(dsq, L, fp, forward_scales, mx);
}
void backward_filter_scalar(std::span<const std::uint8_t> dsq, int L, const ForwardPart& fp,
                            std::span<const float> forward_scales, VectorDpMatrix& mx) {
  backward_kernel<ScalarF>(dsq, L, fp, forward_scales, mx);
}

// Turns bck into the posterior probabilities in place, so its Backward values are gone afterwards.
// This works because row i reads only its own Backward row; the earlier row that it needs comes
// from fwd.
void posterior_decoding(int L, const ForwardPart& fp, const VectorDpMatrix& fwd, VectorDpMatrix& bck) {
  const std::size_t Q = fp.segments;
  if (L < 1 || Q == 0) return;
  const auto& sp = fp.special_probs;
  const float c = bck.xs(0, kVN);
  auto clear_row = [&](int i) {
    for (std::size_t q = 0; q < Q; ++q) {
      for (int k : {cM, cI, cD}) _mm_store_ps(bck.cell(i, q, k), _mm_setzero_ps());
    }
    for (int s = 0; s < 5; ++s) bck.xs(i, s) = 0;
  };
  // Without a finite, nonzero total there is nothing to divide by, so the whole result is set to
  // zero.
  if (c == 0 || !std::isfinite(c)) {
    for (int i = 0; i <= L; ++i) clear_row(i);
    return;
  }
  clear_row(0);
  float f = 1.0f / c;
  for (int i = 1; i <= L; ++i) {
    // The scale of row i was divided out of both matrices but is in the total only once, so it is
    // multiplied back in here.
    const __m128 t = _mm_set1_ps(fwd.scales[i] * f);
    for (std::size_t q = 0; q < Q; ++q) {
      for (int k : {cM, cI}) {
        __m128 v = _mm_mul_ps(_mm_load_ps(bck.cell(i, q, k)), _mm_load_ps(fwd.cell(i, q, k)));
        _mm_store_ps(bck.cell(i, q, k), _mm_mul_ps(v, t));
      }
      // A delete state emits no residue, so no position of the sequence can belong to it.
      _mm_store_ps(bck.cell(i, q, cD), _mm_setzero_ps());
    }
    bck.xs(i, kVE) = 0;
    bck.xs(i, kVB) = 0;
    // N, J and C emit on their loop, so Forward at i - 1 is joined with Backward at i. These rows
    // share no scale, and f alone is enough.
    bck.xs(i, kVN) = ((bck.xs(i, kVN) * fwd.xs(i - 1, kVN)) * sp[kNLoop]) * f;
    bck.xs(i, kVJ) = ((bck.xs(i, kVJ) * fwd.xs(i - 1, kVJ)) * sp[kJLoop]) * f;
    bck.xs(i, kVC) = ((bck.xs(i, kVC) * fwd.xs(i - 1, kVC)) * sp[kCLoop]) * f;
    if (bck.scales[i] > 1.0f && std::fabs(bck.scales[i] - fwd.scales[i]) > 1e-6f) {
      f = f * (fwd.scales[i] / bck.scales[i]);
    }
  }
}

// Gives the same kind of probabilities in an unstriped matrix and leaves bck unchanged.
void posterior_decoding_generic(int L, int M, const VectorDpMatrix& fwd, const VectorDpMatrix& bck,
                                const ForwardPart& fp, DpMatrix& out) {
  detail::require_dp_size(out, M, L, "posterior decoding");
  for (const VectorDpMatrix* mx : {&fwd, &bck}) {
    const auto rows = static_cast<std::size_t>(L) + 1;
    if (mx->two_rows || mx->row_count < rows || mx->row_vectors < 3 * fp.segments || mx->specials.size() / 5 < rows ||
        mx->scales.size() < rows) {
      throw std::out_of_range(fmt::format("posterior decoding: striped matrix of {} rows for {} positions",
                                          mx->two_rows ? 2 : mx->row_count, rows));
    }
  }
  out.m = M;
  out.l = L;
  for (int k = 0; k <= M; ++k) out.mc(0, k) = out.ic(0, k) = out.dc(0, k) = 0;
  for (int s = 0; s < 5; ++s) out.xc(0, s) = 0;
  const std::size_t Q = fp.segments;
  if (L == 0 || Q == 0) return;
  const float d = bck.xs(0, kVN);
  if (d == 0 || !std::isfinite(d)) {
    for (int i = 1; i <= L; ++i) {
      for (int k = 0; k <= M; ++k) out.mc(i, k) = out.ic(i, k) = out.dc(i, k) = 0;
      for (int s = 0; s < 5; ++s) out.xc(i, s) = 0;
    }
    return;
  }
  const auto& sp_ = fp.special_probs;
  float sp = 1.0f / d;
  for (int i = 1; i <= L; ++i) {
    const float totr = fwd.scales[i] * sp;
    out.mc(i, 0) = out.ic(i, 0) = out.dc(i, 0) = 0;
    for (std::size_t q = 0; q < Q; ++q) {
      const float *fm = fwd.cell(i, q, 0), *bm = bck.cell(i, q, 0);
      const float *fi = fwd.cell(i, q, 1), *bi = bck.cell(i, q, 1);
      for (int z = 0; z < 4; ++z) {
        // Undoes the striping. With Q = 3 and M = 10, lane 1 of segment 2 is position 6, and lane
        // 3 of segment 1 would be 11, a padding lane that is skipped.
        const std::size_t k = z * Q + q + 1;
        if (k > static_cast<std::size_t>(M)) continue;
        const int kk = static_cast<int>(k);
        out.mc(i, kk) = (fm[z] * bm[z]) * totr;
        // The last position gets no insert probability.
        out.ic(i, kk) = kk < M ? (fi[z] * bi[z]) * totr : 0.0f;
        out.dc(i, kk) = 0;
      }
    }
    out.xc(i, kXE) = 0;
    out.xc(i, kXB) = 0;
    out.xc(i, kXN) = ((fwd.xs(i - 1, kVN) * bck.xs(i, kVN)) * sp_[kNLoop]) * sp;
    out.xc(i, kXJ) = ((fwd.xs(i - 1, kVJ) * bck.xs(i, kVJ)) * sp_[kJLoop]) * sp;
    out.xc(i, kXC) = ((fwd.xs(i - 1, kVC) * bck.xs(i, kVC)) * sp_[kCLoop]) * sp;
    // With different scales the divisors no longer cancel, so the ratio is carried into all later
    // rows. A Forward scale of 1 against 20000 in Backward divides sp by 20000.
    if (bck.own_scales && bck.scales[i] > 0) sp = sp * (fwd.scales[i] / bck.scales[i]);
  }
}

detail::LogSumTable::LogSumTable() {
  // Entry n is what to add to the larger of two logs that lie n/1000 apart to get the log of their
  // sum: about 0.693 for n = 0 and 0.313 for n = 1000.
  for (int n = 0; n < kSize; ++n) values[n] = static_cast<float>(std::log(1.0 + std::exp(-n / 1000.0)));
}

}  // namespace orvan::profile
