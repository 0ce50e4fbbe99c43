/*
 * Turns the anchors of one region into a single CIGAR that grows from left to right. am_align1
 * cuts both sequences at anchor middles, passes the pieces to align_pair one after another and
 * joins the results with append_cigar, so left extension, fills and right extension must keep that
 * order. One ExtensionResult serves all kernel calls and has to be read before the next one.
 * Positions are half-open and on the aligned strand until the end, when the region gets
 * forward-strand query coordinates; fix_cigar and update_stats then work on the stretch the CIGAR
 * covers.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "../util.hpp"
#include "orvan/anchormap/align.hpp"
#include "orvan/anchormap/chain.hpp"

namespace orvan::anchormap {

using detail::fail;

namespace {

// Double to int toward zero, saturating; not-a-number gives 0.
int32_t trunc_d(double v) {
  if (std::isnan(v)) return 0;
  // Casting a double outside the int32_t range is undefined in C++, so both limits are tested
  // before the cast.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The low 32 bits of x and y are the positions of an anchor's last base on target and query; the
// cast drops the bits above them.
int32_t ax(const std::vector<Am128>& a, int32_t i) { return static_cast<int32_t>(a[static_cast<size_t>(i)].x); }
int32_t ay(const std::vector<Am128>& a, int32_t i) { return static_cast<int32_t>(a[static_cast<size_t>(i)].y); }
// The span sits in bits 32 to 39 of y. An anchor ending at 114 with span 15 starts at 114 + 1 - 15
// = 100.
int32_t aspan(const std::vector<Am128>& a, int32_t i) {
  return static_cast<int32_t>(a[static_cast<size_t>(i)].y >> 32 & 0xff);
}

// Trims doubtful anchors at both chain ends: returns the first kept anchor and the count.
std::pair<int32_t, int32_t> fix_bad_ends(const MapOptions& opt, const AmReg1& r, const std::vector<Am128>& a) {
  const int32_t as = r.first_anchor, n = r.anchor_count;
  int32_t as1 = as, cnt1 = n;
  if ((opt.flags & FLAG_NO_END_FILTER) || n < 3) return {as1, cnt1};
  const int32_t thres = std::max(2 * opt.min_chain_score, opt.band_width);
  // Relies on r.matches still holding the chain's value; update_stats overwrites it at the end of
  // the alignment.
  const int32_t half = r.matches >> 1;
  // One step of the walk; false when it should stop.
  const auto step = [&](int32_t lo, int32_t sp, int32_t& l, int32_t& m) {
    // l is the length walked from the chain end, m an estimate of the bases matched on the way.
    // The walk stops at two band widths, at thres or at half of the matches, so only the outer
    // part of a chain can be trimmed.
    if (l + lo >= 2 * opt.band_width) return false;
    m += std::min(lo, sp);
    if (m >= thres) return false;
    l += lo;
    return m < half;
  };
  int32_t l = aspan(a, as), m = l;
  for (int32_t i = as + 1; i < as + n - 1; ++i) {
    const int32_t dr = ax(a, i) - ax(a, i - 1), dq = ay(a, i) - ay(a, i - 1);
    const int32_t lo = std::min(dr, dq), hi = std::max(dr, dq);
    // A gap difference larger than half the length walked so far discredits everything before it.
    // With l = 15, steps of 100 on one sequence and 110 on the other differ by 10 > 7, so the
    // chain now starts at i.
    if (hi - lo > l / 2) as1 = i;
    if (!step(lo, aspan(a, i), l, m)) break;
  }
  cnt1 = as + n - as1;
  // The same walk from the right end. It stays above as1, and the first walk stops before the last
  // anchor, so at least two anchors remain.
  l = m = aspan(a, as + n - 1);
  for (int32_t i = as + n - 2; i > as1; --i) {
    const int32_t dr = ax(a, i + 1) - ax(a, i), dq = ay(a, i + 1) - ay(a, i);
    const int32_t lo = std::min(dr, dq), hi = std::max(dr, dq);
    if (hi - lo > l / 2) cnt1 = i + 1 - as1;
    if (!step(lo, aspan(a, i + 1), l, m)) break;
  }
  return {as1, cnt1};
}

// The largest extra length a gap of the given length may cost and still pay off.
int32_t gap_allowance(const MapOptions& opt, int32_t l) {
  // With the default scores 100 bases earn 200, which pays for (200 - 4) / 2 = 98 gap bases. A
  // length that cannot pay for the opening gets 0.
  return l * opt.match_score > opt.gap_open ? (l * opt.match_score - opt.gap_open) / opt.gap_ext : 0;
}

// Depth of the worst score dip along a CIGAR (with simple linear gap costs).
int32_t zdrop_depth(const uint8_t* qseq, const uint8_t* tseq, const std::vector<uint32_t>& cigar, const int8_t* mat,
                    int32_t q, int32_t e) {
  int32_t score = 0, best = INT32_MIN, best_i = -1, best_j = -1, worst = 0, i = 0, j = 0;
  const auto update = [&] {
    if (score < best) {
      // The dip is lowered by e for each base of diagonal shift since the best point. With q = 4
      // and e = 2, a 10-base insertion costs 24, but counts as a dip of only 24 - 20 = 4.
      const int32_t li = i - best_i, lj = j - best_j;
      worst = std::max(worst, best - score - std::abs(li - lj) * e);
    } else {
      best = score, best_i = i, best_j = j;
    }
  };
  for (const uint32_t w : cigar) {
    const uint32_t op = w & 0xf, len = w >> 4;
    if (op == CIGAR_M) {
      for (uint32_t l = 0; l < len; ++l, ++i, ++j) {
        score += mat[tseq[i] * 5 + qseq[j]];
        update();
      }
    } else {
      score -= q + e * static_cast<int32_t>(len);
      (op == CIGAR_I ? j : i) += static_cast<int32_t>(len);
      update();
    }
  }
  return worst;
}

// Splits off the anchors after the first n of r into r2.
void split_reg(AmReg1& r, AmReg1& r2, int32_t n, int32_t qlen, const std::vector<Am128>& a) {
  if (n <= 0 || n >= r.anchor_count) return;
  r2 = r;
  r2.alignment.reset();
  r2.id = -1;
  r2.primary = false;
  r2.anchor_count = r.anchor_count - n;
  // The score is shared out by anchor count, so this must run before r.anchor_count is reduced. A
  // score of 90 with 10 of 30 anchors moving gives r2 30 and leaves r 60.
  r2.chain_score = detail::trunc32(static_cast<float>(r.chain_score) *
                                       (static_cast<float>(r2.anchor_count) / static_cast<float>(r.anchor_count)) +
                                   0.499f);
  r2.first_anchor = r.first_anchor + n;
  if (r.parent == r.id) r2.parent = -2;
  // The coordinates are derived from the anchors, so first_anchor and anchor_count have to be
  // final for each region before its call.
  reg_set_coor(r2, qlen, a, false);
  r.anchor_count -= r2.anchor_count;
  r.chain_score -= r2.chain_score;
  reg_set_coor(r, qlen, a, false);
  r.split |= 1, r2.split |= 2;
}

// Matches, block length, ambiguous bases and the best local score along the final CIGAR.
void update_stats(const MapOptions& opt, AmReg1& r, const uint8_t* qseq, size_t qavail, const uint8_t* tseq,
                  size_t tavail, const int8_t* mat) {
  AmAlignment& al = *r.alignment;
  r.matches = r.block_length = 0;
  double s = 0, max = 0;
  size_t qoff = 0, toff = 0;
  for (const uint32_t w : al.cigar) {
    const uint32_t op = w & 0xf, len = w >> 4;
    const size_t need_q = op == CIGAR_D ? 0 : len, need_t = op == CIGAR_I ? 0 : len;
    // Tested before any base of the operation is read, so a CIGAR longer than its sequences cannot
    // cause reads past their ends.
    if (qoff + need_q > qavail || toff + need_t > tavail) fail("CIGAR within the aligned stretches");
    int32_t ambi = 0;
    if (op == CIGAR_M) {
      int32_t diff = 0;
      for (uint32_t l = 0; l < len; ++l) {
        const uint8_t cq = qseq[qoff + l], ct = tseq[toff + l];
        if (ct > 3 || cq > 3)
          ++ambi;
        else if (ct != cq)
          ++diff;
        s += mat[ct * 5 + cq];
        // Falling below zero restarts the local score, and max keeps the best stretch seen.
        if (s < 0)
          s = 0;
        else
          max = std::max(max, s);
      }
      // Ambiguous bases count neither as block nor as match: 100M with 3 mismatches and one N adds
      // 99 to the block length and 96 to the matches.
      r.block_length += static_cast<int32_t>(len) - ambi;
      r.matches += static_cast<int32_t>(len) - ambi - diff;
      qoff += len, toff += len;
    } else {
      const uint8_t* gap = op == CIGAR_I ? qseq + qoff : tseq + toff;
      for (uint32_t l = 0; l < len; ++l) ambi += gap[l] > 3;
      r.block_length += static_cast<int32_t>(len) - ambi;
      // Outside FLAG_SR_MODE a gap costs more with the logarithm of its length, so one long gap
      // does not wipe out the local score. With the defaults 3 bases cost about 4 + 2 * 2 = 8.
      if (opt.flags & FLAG_SR_MODE)
        s -= opt.gap_open + opt.gap_ext;
      else
        s -= opt.gap_open + static_cast<double>(opt.gap_ext) * static_cast<double>(mg_log2(1.0f + len));
      s = std::max(0.0, s);
      (op == CIGAR_I ? qoff : toff) += len;
    }
    al.ambiguous_bases += ambi;
  }
  al.max_local_score = trunc_d(max + 0.499);
}

}  // namespace

QueryPair build_qseq0(std::string_view query) {
  QueryPair qp;
  const size_t n = query.size();
  qp.forward.resize(n);
  qp.reverse.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = SEQ_NT4_TABLE[static_cast<uint8_t>(query[i])];
    qp.forward[i] = c;
    // 3 - c swaps A with T and C with G; code 4 stays 4. ACGN is 0 1 2 4 forward and 4 1 2 3
    // reversed.
    qp.reverse[n - 1 - i] = c < 4 ? static_cast<uint8_t>(3 - c) : 4;
  }
  return qp;
}

void align_pair(const MapOptions& opt, int32_t qlen, const uint8_t* qseq, int32_t tlen, const uint8_t* tseq,
                const int8_t* mat, int32_t band_width, int32_t end_bonus, int32_t zdrop, uint32_t flags,
                ExtensionResult& ez) {
  // The product is taken in 64 bits, since two lengths of 100000 already overflow 32. A limit of 0
  // or less turns the check off.
  if (opt.max_dp_cells > 0 && static_cast<int64_t>(tlen) * qlen > opt.max_dp_cells) {
    ez.reset();
    ez.dropped = true;
    return;
  }
  // The same condition makes am_align1 write separate transition scores into mat, so the two tests
  // must stay alike.
  if (opt.transition_penalty != 0 && opt.transition_penalty != opt.mismatch_penalty) flags |= KSW_GENERAL_MATRIX;
  ksw_extd2(qlen, qseq, tlen, tseq, 5, mat, opt.gap_open, opt.gap_ext, opt.gap_open2, opt.gap_ext2, band_width, zdrop,
            end_bonus, flags, ez);
}

void append_cigar(AmReg1& r, std::span<const uint32_t> cigar) {
  if (!r.alignment) r.alignment.emplace();
  std::vector<uint32_t>& c = r.alignment->cigar;
  if (cigar.empty()) return;
  if (!c.empty() && (c.back() & 0xf) == (cigar[0] & 0xf)) {
    // Only the length is added; the shift pair clears the operation bits, which would otherwise
    // change the operation of the last word.
    c.back() += cigar[0] >> 4 << 4;
    c.insert(c.end(), cigar.begin() + 1, cigar.end());
  } else {
    c.insert(c.end(), cigar.begin(), cigar.end());
  }
}

void fix_cigar(AmReg1& r, const uint8_t* qseq, const uint8_t* tseq, int32_t& qshift, int32_t& tshift) {
  qshift = tshift = 0;
  std::vector<uint32_t>& c = r.alignment->cigar;
  if (c.size() <= 1) return;
  const auto op_of = [&](size_t k) { return c[k] & 0xf; };
  bool shrink = false;
  int32_t toff = 0, qoff = 0;
  for (size_t k = 0; k < c.size(); ++k) {
    const uint32_t op = op_of(k);
    const auto len = static_cast<int32_t>(c[k] >> 4);
    if (len == 0) shrink = true;
    if (op == CIGAR_M) {
      toff += len, qoff += len;
      continue;
    }
    // A gap between two matches can slide left while the base before it equals its own last base.
    // Target ACGGGT against query ACGGT as 4M1D1M slides by two and becomes 2M1D3M.
    if (k > 0 && k + 1 < c.size() && op_of(k - 1) == CIGAR_M && op_of(k + 1) == CIGAR_M) {
      const auto prev_len = static_cast<int32_t>(c[k - 1] >> 4);
      const uint8_t* s = op == CIGAR_I ? qseq : tseq;
      const int32_t o = op == CIGAR_I ? qoff : toff;
      int32_t l = 0;
      while (l < prev_len && s[o - 1 - l] == s[o + len - 1 - l]) ++l;
      if (l > 0) {
        c[k - 1] -= static_cast<uint32_t>(l) << 4, c[k + 1] += static_cast<uint32_t>(l) << 4;
        // Both offsets step back because the next match word has grown by l and will add those
        // bases again.
        qoff -= l, toff -= l;
      }
      if (l == prev_len) shrink = true;
    }
    (op == CIGAR_I ? qoff : toff) += len;
  }
  // Runs such as 5I6D7I become one insertion and one deletion.
  for (size_t k = 0; k + 2 < c.size(); ++k) {
    // A sum of 3 with a nonzero first operation means an insertion next to a deletion, in either
    // order.
    if (op_of(k) > 0 && op_of(k) + op_of(k + 1) == 3) {
      uint32_t sum[3] = {0, 0, 0};
      size_t l = k;
      for (; l < c.size(); ++l) {
        const uint32_t op = op_of(l);
        if (op == CIGAR_I || op == CIGAR_D || c[l] >> 4 == 0)
          sum[op] += c[l] >> 4;
        else
          break;
      }
      // A run of just two words is already in its final form. 5I6D7I becomes 12I6D, and the words
      // left over are set to length zero for the cleanup below.
      if (sum[1] > 0 && sum[2] > 0 && l - k > 2) {
        c[k] = sum[1] << 4 | CIGAR_I;
        c[k + 1] = sum[2] << 4 | CIGAR_D;
        for (size_t z = k + 2; z < l; ++z) c[z] &= 0xf;
        shrink = true;
      }
      k = l;
    }
  }
  if (shrink) {
    // Removing empty words can bring equal operations together, so the list is rebuilt through
    // push_cigar, which merges them.
    std::erase_if(c, [](uint32_t w) { return w >> 4 == 0; });
    std::vector<uint32_t> merged;
    for (const uint32_t w : c) push_cigar(merged, w & 0xf, w >> 4);
    c = std::move(merged);
  }
  if (!c.empty() && (op_of(0) == CIGAR_I || op_of(0) == CIGAR_D)) {
    const auto l = static_cast<int32_t>(c[0] >> 4);
    if (op_of(0) == CIGAR_I) {
      // The aligned stretch of a minus-strand region starts at the forward-strand query end, so
      // the cut is taken off there. The region's coordinates must be set before this runs.
      if (r.reverse)
        r.query_end -= l;
      else
        r.query_start += l;
      qshift = l;
    } else {
      r.target_start += l;
      tshift = l;
    }
    c.erase(c.begin());
  }
}

void am_align1(const MapOptions& opt, const AmIdx& idx, int32_t qlen, const QueryPair& qp, AmReg1& r, AmReg1& r2,
               const std::vector<Am128>& a, ExtensionResult& ez) {
  r2.anchor_count = 0;
  if (r.anchor_count <= 0) return;
  if (r.first_anchor < 0 || static_cast<size_t>(r.first_anchor) + static_cast<size_t>(r.anchor_count) > a.size())
    fail("region anchors within the anchor list");
  if (qp.forward.size() != static_cast<size_t>(qlen)) fail("query pair of the query length");
  const int32_t as = r.first_anchor, n = r.anchor_count;
  const bool rev = a[static_cast<size_t>(as)].x >> 63;
  const auto rid = static_cast<uint32_t>(a[static_cast<size_t>(as)].x >> 32 & 0x7fffffff);
  if (rid >= idx.seqs.size()) fail("region target in the index");
  const int32_t tlen = static_cast<int32_t>(idx.seqs[rid].length);
  const uint8_t* qseq0 = rev ? qp.reverse.data() : qp.forward.data();
  const int32_t k2 = idx.k >> 1;

  std::vector<int8_t> mat = ksw_gen_simple_mat(5, opt.match_score, opt.mismatch_penalty, opt.ambiguous_penalty);
  if (opt.transition_penalty != 0 && opt.transition_penalty != opt.mismatch_penalty) {
    const auto t = static_cast<int8_t>(-std::abs(opt.transition_penalty));
    // Rows and columns 0 to 3 are A, C, G, T, so these four cells are A/G and C/T in both
    // directions.
    mat[0 * 5 + 2] = mat[1 * 5 + 3] = mat[2 * 5 + 0] = mat[3 * 5 + 1] = t;
  }
  const int32_t bw = trunc_d(opt.band_width * 1.5 + 1.0);
  const int32_t bwl = std::max(bw, trunc_d(opt.long_band_width * 1.5 + 1.0));

  const auto [as1, cnt1] = fix_bad_ends(opt, r, a);
  // Pieces are cut at anchor middles: with k = 15, an anchor over 100 to 114 is cut at 107. Each
  // cut ends one piece and starts the next, so no base is aligned twice.
  int32_t rs = ax(a, as1) - k2, qs = ay(a, as1) - k2;
  int32_t re = ax(a, as1 + cnt1 - 1) - k2, qe = ay(a, as1 + cnt1 - 1) - k2;

  // Left window, bounded by nearby anchors that precede the chain.
  int32_t rs0 = ax(a, as) + 1 - aspan(a, as), qs0 = ay(a, as) + 1 - aspan(a, as);
  if (rs0 < 1) rs0 = 0;
  int32_t rs1 = 0, qs1 = 0;
  for (int32_t i = as - 1, cnt = 0; i >= 0 && a[static_cast<size_t>(i)].x >> 32 == a[static_cast<size_t>(as)].x >> 32;
       --i) {
    const int32_t x = ax(a, i) + 1 - aspan(a, i), y = ay(a, i) + 1 - aspan(a, i);
    // Once more than min_anchor_count earlier anchors lie before the chain on both sequences, the
    // window may not reach back past the larger of the two distances.
    if (x < rs0 && y < qs0 && ++cnt > opt.min_anchor_count) {
      const int32_t l = std::max(rs0 - x, qs0 - y);
      qs1 = qs0 - l, rs1 = std::max(0, rs0 - l);
      break;
    }
  }
  if (qs > 0 && rs > 0) {
    // The target window is longer than the query window to leave room for deletions. With qs = 100
    // and a distant target start, the defaults give 100 query and 198 target bases.
    int32_t l = std::min(qs, opt.max_gap);
    qs0 = std::min(qs0, std::max(qs1, qs - l));
    l += gap_allowance(opt, l);
    l = std::min({l, opt.max_gap, rs});
    rs0 = std::min({rs0, std::max(rs1, rs - l), rs});
  } else {
    rs0 = rs, qs0 = qs;
  }
  // Right window.
  int32_t re0 = ax(a, as + n - 1) + 1, qe0 = ay(a, as + n - 1) + 1;
  if (qe < qlen && re < tlen) {
    int32_t l = std::min(qlen - qe, opt.max_gap);
    qe0 = std::max(qe0, qe + l);
    l += gap_allowance(opt, l);
    l = std::min({l, opt.max_gap, tlen - re});
    re0 = std::max(re0, re + l);
  } else {
    re0 = re, qe0 = qe;
  }
  if (a[static_cast<size_t>(as)].y & ANCHOR_SELF) {
    // Neither window may reach farther past the region than the offset between its query and
    // target coordinates: starts at 1000 and 1300 allow 300 bases.
    int32_t d = std::abs(r.query_start - r.target_start);
    rs0 = std::max(rs0, r.target_start - d);
    qs0 = std::max(qs0, r.query_start - d);
    d = std::abs(r.query_end - r.target_end);
    re0 = std::min(re0, r.target_end + d);
    qe0 = std::min(qe0, r.query_end + d);
    // Raised past the first anchor's middle, the left window would run backwards: keep it empty.
    rs0 = std::min(rs0, rs), qs0 = std::min(qs0, qs);
  }
  const auto check_q = [&](int32_t s, int32_t e) {
    if (s < 0 || e > qlen || s > e) fail("query range within the query");
  };
  const auto target = [&](int32_t s, int32_t e) {
    if (s < 0 || s > e) fail("target range within the target");
    // getseq clips the end to the target, so callers take the length from the returned span, not
    // from e - s.
    return idx.getseq(rid, static_cast<uint32_t>(s), static_cast<uint32_t>(e));
  };

  std::vector<uint8_t> qbuf, tbuf;
  if (qs > 0 && rs > 0) {
    check_q(qs0, qs);
    const auto ts = target(rs0, rs);
    // Both windows are reversed so that the extension runs away from the anchor. Gaps pushed right
    // there lie left in the original direction, and the reversed CIGAR can be appended as it is.
    qbuf.assign(qseq0 + qs0, qseq0 + qs);
    std::reverse(qbuf.begin(), qbuf.end());
    tbuf.assign(ts.rbegin(), ts.rend());
    align_pair(opt, static_cast<int32_t>(qbuf.size()), qbuf.data(), static_cast<int32_t>(tbuf.size()), tbuf.data(),
               mat.data(), bw, opt.end_bonus, opt.zdrop, KSW_EXTENSION_ONLY | KSW_RIGHT_ALIGN_GAPS | KSW_REVERSE_CIGAR,
               ez);
    if (!ez.cigar.empty()) {
      append_cigar(r, ez.cigar);
      r.alignment->align_score += ez.best_score;
    }
    // End indices are inclusive, hence the + 1: rs = 500 and an end index of 99 give 400. A reset
    // result holds -1 and leaves the start at the anchor.
    if (ez.reached_query_end)
      rs1 = rs - (ez.query_end_target_end + 1), qs1 = qs0;
    else
      rs1 = rs - (ez.best_target_end + 1), qs1 = qs - (ez.best_query_end + 1);
  } else {
    rs1 = rs, qs1 = qs;
  }
  int32_t re1 = rs, qe1 = qs;

  bool dropped = false;
  for (int32_t i = 1; i < cnt1; ++i) {
    const int32_t j = as1 + i;
    if ((a[static_cast<size_t>(j)].y & ANCHOR_TANDEM) && i != cnt1 - 1) continue;
    re = ax(a, j) - k2, qe = ay(a, j) - k2;
    re1 = re, qe1 = qe;
    // Short steps are joined until both sides reach min_dp_length; the last kept anchor always
    // closes a fill, even if it is a tandem one.
    if (i != cnt1 - 1 && (qe - qs < opt.min_dp_length || re - rs < opt.min_dp_length)) continue;
    check_q(qs, qe);
    const auto ts = target(rs, re);
    const uint8_t* qs_ptr = qseq0 + qs;
    const auto ql = qe - qs, tl = static_cast<int32_t>(ts.size());
    align_pair(opt, ql, qs_ptr, tl, ts.data(), mat.data(), bwl, -1, opt.zdrop, KSW_APPROX_MAX, ez);
    // The first pass tracks the maximum only approximately. If its path dips deeper than zdrop,
    // the fill is repeated without that flag, and the second result replaces the first.
    if (zdrop_depth(qs_ptr, ts.data(), ez.cigar, mat.data(), opt.gap_open, opt.gap_ext) > opt.zdrop)
      align_pair(opt, ql, qs_ptr, tl, ts.data(), mat.data(), bwl, -1, opt.zdrop, 0, ez);
    if (!ez.cigar.empty()) append_cigar(r, ez.cigar);
    if (ez.dropped) {
      if (!r.alignment) r.alignment.emplace();
      // p becomes the last anchor ending at or before the cut, but not less than 0.
      int32_t p = i - 1;
      while (p >= 0 && ax(a, as1 + p) > rs + ez.best_target_end) --p;
      if (p < 0) p = 0;
      r.alignment->align_score += ez.best_score;
      re1 = rs + ez.best_target_end + 1, qe1 = qs + ez.best_query_end + 1;
      // The split count starts at r.first_anchor, so it includes anchors trimmed on the left: with
      // first_anchor 10, as1 12 and p 4, r keeps 7 anchors, 10 to 16.
      if (cnt1 - (p + 1) >= opt.min_anchor_count) split_reg(r, r2, p + 1 + as1 - r.first_anchor, qlen, a);
      dropped = true;
      break;
    }
    if (!r.alignment) r.alignment.emplace();
    r.alignment->align_score += ez.end_to_end_score;
    rs = re, qs = qe;
  }

  // Skipped after a drop, because the region already ends at the cut. Otherwise qe and re are the
  // middle of the last kept anchor, even when it is the only one.
  if (!dropped && qe < qe0 && re < re0) {
    check_q(qe, qe0);
    const auto ts = target(re, re0);
    align_pair(opt, qe0 - qe, qseq0 + qe, static_cast<int32_t>(ts.size()), ts.data(), mat.data(), bw, opt.end_bonus,
               opt.zdrop, KSW_EXTENSION_ONLY, ez);
    if (!ez.cigar.empty()) {
      append_cigar(r, ez.cigar);
      r.alignment->align_score += ez.best_score;
    }
    qe1 = qe + (ez.reached_query_end ? qe0 - qe : ez.best_query_end + 1);
    re1 = re + (ez.reached_query_end ? ez.query_end_target_end : ez.best_target_end) + 1;
  }

  // Set before fix_cigar, which moves these coordinates when it removes a leading gap. On the
  // minus strand the query range is mirrored: 100 to 300 of 1000 becomes 700 to 900.
  r.target_start = rs1, r.target_end = re1;
  if (!rev)
    r.query_start = qs1, r.query_end = qe1;
  else
    r.query_start = qlen - qe1, r.query_end = qlen - qs1;

  if (r.alignment) {
    check_q(qs1, qe1);
    const auto ts = target(rs1, re1);
    int32_t qshift = 0, tshift = 0;
    fix_cigar(r, qseq0 + qs1, ts.data(), qshift, tshift);
    // The shifts skip the bases of a removed leading gap, so the sequences start where the CIGAR
    // now starts.
    update_stats(opt, r, qseq0 + qs1 + qshift, static_cast<size_t>(qe1 - qs1 - qshift), ts.data() + tshift,
                 ts.size() - static_cast<size_t>(tshift), mat.data());
  }
}

}  // namespace orvan::anchormap
