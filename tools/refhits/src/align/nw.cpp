// Affine-gap alignment of a template span against a query span, over suffixes: D(m, n) is the
// best score of aligning template offsets m.. against query offsets n.., P(m, n) the best that
// begins with template base m against a gap. The full matrix and the diagonal band share one
// recurrence; only the window of query offsets per row and the traceback addressing differ.
#include <algorithm>
#include <cstdlib>

#include "orvan/refhits/align.hpp"
#include "orvan/refhits/compdna.hpp"

namespace orvan::refhits::align {
namespace {

// Code of a gap in the t and q rows; align_read tests for the same value when it strips gap
// columns at the template ends.
constexpr std::uint8_t kGap = 5;

// Reads one base through letter_at; a position past the last packed word yields 0 instead of
// reading beyond the array.
std::uint8_t template_base(const NwSpan& sp, std::int64_t pos) {
  return static_cast<std::size_t>(pos / 32) < sp.nwords ? letter_at(sp.words, static_cast<std::uint64_t>(pos)) : 0;
}

// Range of query offsets computed in each template row. In a band the centre moves one offset per
// row and so follows a diagonal: with t = q = 100 and h = 32, row 50 has centre 51 and covers
// offsets 19 to 82. Without a band each row covers 0 to q - 1. Column q is never inside the
// window, so run supplies it separately.
struct Window {
  bool band = false;
  std::int32_t t = 0, q = 0, h = 0, width = 0, centre0 = 0;

  std::int32_t centre(std::int32_t m) const { return m == t ? centre0 + 1 : centre0 - (t - 1 - m); }
  std::int32_t lo(std::int32_t m) const { return band ? std::max(0, centre(m) - h) : 0; }
  std::int32_t hi(std::int32_t m) const { return band ? std::min(q - 1, centre(m) + h - 1) : q - 1; }
  // Traceback cell of (m, n), or -1 outside the stored band.
  std::int64_t cell(std::int32_t m, std::int32_t n) const {
    if (!band) return static_cast<std::int64_t>(m) * (q + 1) + n;
    // An unclipped lo lands in slot 1 and hi + 1 in slot 2h + 1 at most, so the border cell right
    // of the window still fits in a width of 2h + 4.
    const std::int64_t j = static_cast<std::int64_t>(n) - (centre(m) - h - 1);
    if (j < 0 || j >= width) return -1;
    return static_cast<std::int64_t>(m) * width + j;
  }
};

// Handles a span without template or without query letters, where the recurrence has no cell to
// fill. The x letters of the other side form one gap, so x = 4 costs one opening and three
// extensions. The mode plays no part here.
AlignmentScore empty_span(const NwSpan& sp, std::int32_t t, std::int32_t q, Alignment* aln, const ScoreParams& sc) {
  AlignmentScore r;
  if (aln) aln->start = 0;
  if (t == 0 && q == 0) {
    if (aln) {
      aln->ensure_capacity(4);
      aln->s[0] = 0;
      aln->end = 0;
    }
    return r;
  }
  const std::int32_t x = t > 0 ? t : q;
  r.score = sc.gap_open + (x - 1) * sc.gap_extend;
  r.len = x;
  (t > 0 ? r.t_gaps : r.q_gaps) = x;
  if (!aln) return r;
  aln->ensure_capacity(static_cast<std::size_t>(x) + 4);
  if (t > 0) {
    const std::int32_t circ = aln->circular_len > 0 ? aln->circular_len : sp.tlen;
    // The row is filled from its last letter back, so a span over the end of a circular template
    // steps from position 0 to circ - 1. A t_e of 0 means the span ends with the template's last
    // letter.
    std::int64_t pos = sp.t_e == 0 ? circ - 1 : sp.t_e - 1;
    for (std::int32_t c = t - 1; c >= 0; --c) {
      aln->t[c] = template_base(sp, pos);
      aln->q[c] = kGap;
      aln->s[c] = '_';
      if (--pos < 0) pos = circ - 1;
    }
  } else {
    for (std::int32_t c = 0; c < q; ++c) {
      aln->t[c] = kGap;
      aln->q[c] = sp.query[sp.q_s + c];
      aln->s[c] = '_';
    }
  }
  aln->s[x] = 0;
  aln->end = 0;
  return r;
}

// Fills rows from the span's end to its start, then walks the traceback forward, so columns come
// out in reading order. Mode 0 charges both ends, 1 leaves trailing template letters free, 2
// trailing letters of either sequence; -1 may start at any template offset, -2 also at any query
// offset. Lengths and counts come from the walk, so it runs even when aln is null.
AlignmentScore run(const NwSpan& sp, std::int32_t mode, bool band, std::int32_t band_width, Alignment* aln,
                   NwMatrices& mx) {
  const ScoreParams& sc = mx.params;
  // An end before the start means the span crosses the origin: t_s = 990 and t_e = 10 on a
  // template of 1000 give 20 letters.
  const std::int32_t t = sp.t_e >= sp.t_s ? sp.t_e - sp.t_s : sp.t_e - sp.t_s + sp.tlen;
  const std::int32_t q = sp.q_e - sp.q_s;
  if (aln) aln->ensure_capacity(static_cast<std::size_t>(q) + t + 4);
  if (t == 0 || q == 0) return empty_span(sp, t, q, aln, sc);

  const std::int32_t O = sc.gap_open, E = sc.gap_extend;
  // Stands for an unreachable cell. It charges a mismatch, an opening and an extension for each
  // letter, so with negative penalties a path of gaps alone still scores above it.
  const std::int32_t floor = (sc.mismatch + E + O) * (t + q);

  Window w;
  w.band = band;
  w.t = t;
  w.q = q;
  if (band) {
    // An odd band is rounded up so that it halves evenly: 65 becomes 66, with h = 33 and 70 slots
    // per row.
    const std::int32_t b = band_width + (band_width & 1);
    w.h = b / 2;
    w.width = b + 4;
    w.centre0 = (q + t) / 2;
    const std::uint64_t need = static_cast<std::uint64_t>(t + 1) * static_cast<std::uint64_t>(w.width);
    // The matrix is cleared only when it grows. Cells of earlier spans stay in it, which is why
    // the border cells are written explicitly below.
    if (need > mx.tb.size()) {
      mx.tb.assign(need, 0);
      mx.matrix_cap = need;
    }
  } else {
    mx.ensure(q, t);
  }
  for (auto* r : {&mx.d[0], &mx.d[1], &mx.p[0], &mx.p[1]})
    if (r->size() < static_cast<std::size_t>(q) + 2) r->resize(static_cast<std::size_t>(q) + 2, 0);
  std::uint8_t* tb = mx.tb.data();
  auto set_tb = [&](std::int32_t m, std::int32_t n, std::uint8_t v) {
    const std::int64_t c = w.cell(m, n);
    if (c >= 0) tb[c] = v;
  };
  auto get_tb = [&](std::int32_t m, std::int32_t n) -> std::uint8_t {
    const std::int64_t c = w.cell(m, n);
    return c >= 0 ? tb[c] : 0;
  };
  // Score in column q, where the query is used up and t - m template letters remain: one gap in
  // modes 0, -1 and -2, nothing in modes 1 and 2.
  auto end_value = [&](std::int32_t m) -> std::int32_t {
    if (m == t) return 0;
    return mode <= 0 ? O + (t - 1 - m) * E : 0;
  };

  // Boundary row t.
  std::int32_t* dn = mx.d[0].data();  // row m+1
  std::int32_t* pn = mx.p[0].data();
  std::int32_t* dc = mx.d[1].data();  // row m
  std::int32_t* pc = mx.p[1].data();
  std::int32_t lo_n = w.lo(t), hi_n = w.hi(t);
  for (std::int32_t n = lo_n; n <= hi_n; ++n) {
    dn[n] = mode == 2 ? 0 : O + (q - 1 - n) * E;
    pn[n] = floor;
    // The low three bits hold the move, and 0x10 or 0x20 marks the cell where a gap opens. 18
    // opens a horizontal gap at the last query letter and 3 extends it; 0 stops the walk, which
    // leaves the remaining query letters unaligned in mode 2.
    set_tb(t, n, mode == 2 ? 0 : (n == q - 1 ? 18 : 3));
  }
  if (hi_n + 1 <= q) set_tb(t, hi_n + 1, hi_n + 1 == q ? 0 : 37);

  std::int32_t best = floor, start_m = 0, start_n = 0;
  for (std::int32_t m = t - 1; m >= 0; --m) {
    std::int64_t tp = static_cast<std::int64_t>(sp.t_s) + m;
    if (tp >= sp.tlen) tp -= sp.tlen;
    const std::uint8_t tbase = template_base(sp, tp);
    const std::int32_t* srow = sc.matrix[tbase].data();
    const std::int32_t lo = w.lo(m), hi = w.hi(m);
    // Row m + 1 had its own window and the buffer holds older values outside it, so reads go
    // through its bounds rather than straight to dn.
    auto below_d = [&](std::int32_t n) -> std::int32_t {
      if (n >= lo_n && n <= hi_n) return dn[n];
      return n == q ? end_value(m + 1) : floor;
    };
    auto below_p = [&](std::int32_t n) -> std::int32_t { return n >= lo_n && n <= hi_n ? pn[n] : floor; };
    // The cell right of the window.
    std::int32_t right;
    if (hi + 1 == q) {
      right = end_value(m);
      // 36 opens the vertical gap at the last template letter and 5 extends it in the rows above;
      // 0 ends the walk where trailing template letters are free.
      set_tb(m, q, mode <= 0 ? (m == t - 1 ? 36 : 5) : 0);
    } else {
      right = floor;
      set_tb(m, hi + 1, 37);
    }
    std::int32_t H = floor;
    for (std::int32_t n = hi; n >= lo; --n) {
      const std::int32_t popen = below_d(n) + O;
      const std::int32_t hopen = (n == hi ? right : dc[n + 1]) + O;
      std::int32_t d;
      std::uint8_t code, flags = 0;
      if (hopen >= popen) {
        d = hopen;
        code = 2;
      } else {
        d = popen;
        code = 4;
      }
      // H is the best score that begins with query letter n against a gap. It is carried on even
      // when another move wins d, because the next cell to the left may extend it.
      H += E;
      if (hopen >= H) {
        H = hopen;
        flags |= 0x10;
      } else if (H >= popen) {
        d = H;
        code = 3;
      }
      pc[n] = popen;
      const std::int32_t pext = below_p(n) + E;
      if (pext > popen) {
        pc[n] = pext;
        if (pext >= d) {
          d = pext;
          code = 5;
        }
      } else {
        flags |= 0x20;
      }
      const std::int32_t diag = below_d(n + 1) + srow[sp.query[sp.q_s + n]];
      if (diag >= d) {
        d = diag;
        code = 1;
      }
      dc[n] = d;
      set_tb(m, n, static_cast<std::uint8_t>(code | flags));
    }
    // The strict comparison keeps the larger m on equal scores, so the alignment takes in fewer
    // leading template letters.
    if (mode < 0 && lo == 0 && lo <= hi && dc[0] > best) {
      best = dc[0];
      start_m = m;
    }
    std::swap(dn, dc);
    std::swap(pn, pc);
    lo_n = lo;
    hi_n = hi;
  }
  // dn now holds row 0.
  if (mode == -2)
    for (std::int32_t n = lo_n; n <= hi_n; ++n)
      if (dn[n] >= best) {
        // Equal scores go to the larger query offset, and to row 0 over a start found in column 0.
        best = dn[n];
        start_m = 0;
        start_n = n;
      }

  AlignmentScore r;
  if (mode >= 0) {
    r.score = lo_n == 0 && hi_n >= 0 ? dn[0] : floor;
    start_m = 0;
    start_n = 0;
  } else {
    r.score = best;
  }

  std::int32_t m = start_m, n = start_n, col = 0;
  std::int64_t tp = static_cast<std::int64_t>(sp.t_s) + m;
  if (tp >= sp.tlen) tp -= sp.tlen;
  auto emit = [&](std::uint8_t tc, std::uint8_t qc, std::uint8_t mark) {
    if (aln) {
      aln->t[col] = tc;
      aln->q[col] = qc;
      aln->s[col] = mark;
    }
    ++col;
  };
  auto next_tp = [&] {
    if (++tp >= sp.tlen) tp = 0;
  };
  while (m <= t && n <= q) {
    const std::uint8_t code = get_tb(m, n) & 7;
    if (code == 0) break;
    if (code == 1) {
      if (m >= t || n >= q) break;
      const std::uint8_t tc = template_base(sp, tp), qc = sp.query[sp.q_s + n];
      emit(tc, qc, tc == qc ? '|' : '_');
      // Counts diagonal columns, identical or not; only the mark row tells them apart.
      ++r.match;
      ++m;
      ++n;
      next_tp();
    } else if (code >= 4) {
      // A vertical run ends where its gap was opened (flag 0x20) and a horizontal one where its
      // gap was opened (flag 0x10); ending at the other flag would give rows that disagree with
      // the score.
      std::uint8_t b = 0xff;
      do {
        if (m >= t) break;
        b = get_tb(m, n);
        emit(template_base(sp, tp), kGap, '_');
        ++r.t_gaps;
        ++m;
        next_tp();
      } while (!(b & 0x20));
    } else {
      std::uint8_t b = 0xff;
      do {
        if (n >= q) break;
        b = get_tb(m, n);
        emit(kGap, sp.query[sp.q_s + n], '_');
        ++r.q_gaps;
        ++n;
      } while (!(b & 0x10));
    }
  }
  r.len = col;
  if (aln) {
    aln->s[col] = 0;
    // Query letters the walk did not reach, which can be above zero when a free end stopped it.
    aln->end = q - n;
    aln->start = mode == -2 ? start_n : 0;
  }
  return r;
}

}  // namespace

AlignmentScore nw_align(const NwSpan& span, std::int32_t mode, Alignment& aln, NwMatrices& mx) {
  return run(span, mode, false, 0, &aln, mx);
}
AlignmentScore nw_score(const NwSpan& span, std::int32_t mode, NwMatrices& mx) {
  return run(span, mode, false, 0, nullptr, mx);
}
AlignmentScore nw_band_align(const NwSpan& span, std::int32_t mode, std::int32_t band, Alignment& aln, NwMatrices& mx) {
  return run(span, mode, true, band, &aln, mx);
}
AlignmentScore nw_band_score(const NwSpan& span, std::int32_t mode, std::int32_t band, NwMatrices& mx) {
  return run(span, mode, true, band, nullptr, mx);
}

}  // namespace orvan::refhits::align
