// Traceback kernels: banded (and full-matrix) local alignment with the open-first gap cost, and
// the anchored extension with an X-drop. Each trace byte keeps, besides the cell's source, whether
// its gap states were extended, so the traceback follows the path that gave the score.
#include <algorithm>
#include <limits>

#include "kernel_common.hpp"
#include "orvan/protscan/dp.hpp"
#include "orvan/protscan/translate.hpp"

namespace orvan::protscan {

namespace {

using kernel::finish_hsp;
using kernel::kMinusInf;
using kernel::pair_letter;
using kernel::pair_score;
using kernel::sat_add;

using kernel::kCodeMask;
using kernel::kDiag;
using kernel::kHorizontal;
using kernel::kHorizontalExtended;
using kernel::kVertical;
using kernel::kVerticalExtended;

// The banded recurrence below over whole matrices: cells outside the band keep the values that
// ensure_size gave them, which are those the band-row form's sentinels hold.
template <class Score, class Letter>
std::optional<Hsp> full_matrix_core(Residues query, Residues target, std::int32_t open, std::int32_t ext,
                                    std::int64_t offset, std::int64_t band, BandedSwBuffers& buf, Score score,
                                    Letter letter, std::int32_t& best_out, std::int64_t& qb, std::int64_t& qe,
                                    std::int64_t& sb, std::int64_t& se, std::int32_t& gap_openings_out,
                                    std::vector<std::uint8_t>& transcript_out) {
  const auto Q = static_cast<std::int64_t>(query.size()), T = static_cast<std::int64_t>(target.size());
  // Resets every cell on each call, which matters because cells outside the band are read as
  // neighbours but never written below.
  buf.ensure_size(query.size(), target.size());
  // The row stride: one column per target residue plus the border column 0.
  const auto C = static_cast<std::size_t>(T + 1);
  std::int32_t best = 0;
  std::int64_t best_i = 0, best_j = 0;
  for (std::int64_t i = 1; i <= Q; ++i) {
    const std::int64_t center = i + offset;
    // Clips the band to the matrix. With offset 2 and band 3, row 1 has its centre at 3, so
    // columns 0 to 6 become 1 to 6; a row whose band misses the matrix gets jlo > jhi and is
    // skipped.
    const std::int64_t jlo = std::max<std::int64_t>(1, center - band), jhi = std::min<std::int64_t>(T, center + band);
    const std::int8_t qc = query[i - 1];
    for (std::int64_t j = jlo; j <= jhi; ++j) {
      const std::size_t at = static_cast<std::size_t>(i) * C + static_cast<std::size_t>(j), up = at - C;
      const std::int32_t s = score(qc, target[j - 1]);
      // The first gap residue costs open alone and each later one ext, so with 11 and 1 three
      // residues cost 13. e comes from the row above and consumes query; f comes from the left and
      // consumes target.
      const std::int32_t e_ext = buf.e[up] - ext, e_open = buf.h[up] - open;
      const std::int32_t f_ext = buf.f[at - 1] - ext, f_open = buf.h[at - 1] - open;
      const std::int32_t e = std::max(e_ext, e_open), f = std::max(f_ext, f_open);
      const std::int32_t d = buf.h[up - 1] + s;
      const std::int32_t h = std::max({d, 0, e, f});
      // On a tie between extending and opening, the flag stays clear and the walk returns to H,
      // which leads to the same score.
      buf.trace[at] = kernel::trace_code(d, e, f, e_ext > e_open, f_ext > f_open);
      buf.e[at] = e;
      buf.f[at] = f;
      buf.h[at] = h;
      // Only a strictly higher score moves the end, so ties stay with the earliest row and then
      // the earliest column.
      if (h > best) best = h, best_i = i, best_j = j;
    }
  }
  if (best == 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::int32_t gap_openings = 0;
  std::int64_t i = best_i, j = best_j;
  const auto trace_at = [&](std::int64_t r, std::int64_t col) {
    return buf.trace[static_cast<std::size_t>(r) * C + static_cast<std::size_t>(col)];
  };
  kernel::walk_code_trace(trace_at, letter, query, target, i, j, out, gap_openings);
  best_out = best;
  // The walk leaves i and j one below the first aligned cell, which is the 0-based start, while
  // best_i and best_j serve as exclusive ends. Cells (3,5) to (6,8) on one diagonal give query 2
  // to 6 and target 4 to 8.
  qb = i, qe = best_i, sb = j, se = best_j;
  gap_openings_out = gap_openings;
  transcript_out = std::move(out);
  // The empty record only signals success; the caller builds the real one from the output
  // parameters.
  return Hsp{};
}

// The walk back from the best cell (best_i, best_j) through the trace of a band-row fill, rows of
// 2 band + 3 bytes; leaves the alignment's start in qb and sb.
template <class Letter>
void walk_band_rows(Residues query, Residues target, std::int64_t offset, std::int64_t band,
                    const BandedSwBuffers& buf, Letter letter, std::int64_t best_i, std::int64_t best_j,
                    std::int64_t& qb, std::int64_t& sb, std::int32_t& gap_openings_out,
                    std::vector<std::uint8_t>& transcript_out) {
  // Must equal the row width used by the fill, since the trace is a flat array.
  const auto W = static_cast<std::size_t>(2 * band + 3);
  std::vector<std::uint8_t> out;
  std::int32_t gap_openings = 0;
  std::int64_t i = best_i, j = best_j;
  const auto trace_at = [&](std::int64_t r, std::int64_t col) {
    // Turns a matrix column into a band column. With offset 2 and band 3, cell (1,1) is at 1 - 3 +
    // 3 + 1 = 2. A diagonal step keeps the band column, a step up raises it by one and a step left
    // lowers it by one.
    return buf.trace[static_cast<std::size_t>(r) * W + static_cast<std::size_t>(col - (r + offset) + band + 1)];
  };
  kernel::walk_code_trace(trace_at, letter, query, target, i, j, out, gap_openings);
  qb = i, sb = j;
  gap_openings_out = gap_openings;
  transcript_out = std::move(out);
}

// Local alignment over the cells |j - (i + offset)| <= band, rows kept two at a time and the trace
// of every band cell. offset = target anchor - query anchor.
// `score(q, t)` scores a pair of residue bytes and `letter(q, t)` names it 'M' or 'X'.
template <class Score, class Letter>
std::optional<Hsp> banded_core(Residues query, Residues target, std::int32_t open, std::int32_t ext,
                               std::int64_t offset, std::int64_t band, BandedSwBuffers& buf, Score score, Letter letter,
                               std::int32_t& best_out, std::int64_t& qb, std::int64_t& qe, std::int64_t& sb,
                               std::int64_t& se, std::int32_t& gap_openings_out,
                               std::vector<std::uint8_t>& transcript_out) {
  const auto Q = static_cast<std::int64_t>(query.size()), T = static_cast<std::int64_t>(target.size());
  // Runs before the layout is chosen, so both forms return nothing for an empty sequence.
  if (Q == 0 || T == 0) return std::nullopt;
  if (buf.layout == BandedSwBuffers::Layout::FullMatrix)
    return full_matrix_core(query, target, open, ext, offset, band, buf, score, letter, best_out, qb, qe, sb, se,
                            gap_openings_out, transcript_out);
  const auto W = static_cast<std::size_t>(2 * band + 3);  // band plus a sentinel cell each side
  // Scores need two rows only, but the trace keeps every row for the walk: a query of 300 with
  // band 10 takes 301 * 23 = 6923 trace bytes. H starts at 0, so an alignment may begin anywhere,
  // and the gap states start at minus infinity, so none is extended from the border.
  buf.h.assign(2 * W, 0);
  buf.e.assign(2 * W, kMinusInf);
  buf.f.assign(2 * W, kMinusInf);
  buf.trace.assign(static_cast<std::size_t>(Q + 1) * W, 0);

  std::int32_t best = 0;
  std::int64_t best_i = 0, best_j = 0;
  for (std::int64_t i = 1; i <= Q; ++i) {
    // The parity of the row number picks the buffer half, so row i overwrites row i - 2 and reads
    // row i - 1.
    std::int32_t* hp = buf.h.data() + ((i - 1) & 1) * W;
    std::int32_t* ep = buf.e.data() + ((i - 1) & 1) * W;
    std::int32_t* hc = buf.h.data() + (i & 1) * W;
    std::int32_t* ec = buf.e.data() + (i & 1) * W;
    std::int32_t* fc = buf.f.data() + (i & 1) * W;
    std::uint8_t* tr = buf.trace.data() + static_cast<std::size_t>(i) * W;
    const std::int64_t center = i + offset;
    const std::int64_t jlo = std::max<std::int64_t>(1, center - band), jhi = std::min<std::int64_t>(T, center + band);
    // The row's cells outside the band's part in the matrix get the sentinel values; the loop
    // below writes every cell inside.
    const auto lo = static_cast<std::size_t>(std::clamp<std::int64_t>(jlo - center + band + 1, 0, 2 * band + 3));
    // Taking at least lo makes the two groups of fills cover the whole row when the band misses
    // the matrix. In the earlier case of centre 3 and band 3, lo is 2, so band cells 0 and 1 are
    // filled.
    const auto hi =
        std::max(lo, static_cast<std::size_t>(std::clamp<std::int64_t>(jhi - center + band + 2, 0, 2 * band + 3)));
    // Without these fills the border cells would still hold values from two rows earlier, and
    // neighbours inside the band would read them as real scores.
    std::fill(hc, hc + lo, 0);
    std::fill(ec, ec + lo, kMinusInf);
    std::fill(fc, fc + lo, kMinusInf);
    std::fill(hc + hi, hc + W, 0);
    std::fill(ec + hi, ec + W, kMinusInf);
    std::fill(fc + hi, fc + W, kMinusInf);
    const std::int8_t qc = query[i - 1];
    for (std::int64_t j = jlo; j <= jhi; ++j) {
      // The band moves one column right per row, so the same c in the previous row is the diagonal
      // neighbour (i-1, j-1), and c + 1 is the cell directly above.
      const auto c = static_cast<std::size_t>(j - center + band + 1);
      const std::int32_t s = score(qc, target[j - 1]);
      const std::int32_t e_ext = ep[c + 1] - ext, e_open = hp[c + 1] - open;
      const std::int32_t f_ext = fc[c - 1] - ext, f_open = hc[c - 1] - open;
      const std::int32_t e = std::max(e_ext, e_open), f = std::max(f_ext, f_open);
      const std::int32_t d = hp[c] + s;
      const std::int32_t h = std::max({d, 0, e, f});
      tr[c] = kernel::trace_code(d, e, f, e_ext > e_open, f_ext > f_open);
      ec[c] = e;
      fc[c] = f;
      hc[c] = h;
      if (h > best) best = h, best_i = i, best_j = j;
    }
  }
  if (best == 0) return std::nullopt;
  // Sets qb and sb; the ends come from the best cell below.
  walk_band_rows(query, target, offset, band, buf, letter, best_i, best_j, qb, sb, gap_openings_out, transcript_out);
  best_out = best;
  qe = best_i, se = best_j;
  return Hsp{};
}

// The protein form: masked residues score 0, letters compare by their low five bits.
std::optional<Hsp> protein_banded(Residues query, Residues target, const ScoreMatrix& m, std::int64_t offset,
                                  std::int64_t band, BandedSwBuffers& buf) {
  std::int32_t best = 0, gap_openings = 0;
  std::int64_t qb = 0, qe = 0, sb = 0, se = 0;
  std::vector<std::uint8_t> out;
  // The lane form where the processor has it: the same trace, so the same alignment.
  if (buf.layout == BandedSwBuffers::Layout::BandRows && cpu_has_avx2() && kernel::band_rows_avx2_applies(m)) {
    // Needed here because this branch bypasses banded_core and its own check for empty input.
    if (query.empty() || target.empty()) return std::nullopt;
    const kernel::BandFill fill = kernel::protein_band_rows_avx2(query, target, m, offset, band, buf);
    if (fill.best == 0) return std::nullopt;
    // Reads the trace that the fill has just left in buf, so nothing may reuse the buffer between
    // the two calls.
    walk_band_rows(query, target, offset, band, buf, pair_letter, fill.best_i, fill.best_j, qb, sb, gap_openings, out);
    return finish_hsp(std::move(out), query, target, m, static_cast<std::int32_t>(qb),
                      static_cast<std::int32_t>(fill.best_i), static_cast<std::int32_t>(sb),
                      static_cast<std::int32_t>(fill.best_j), fill.best, gap_openings);
  }
  if (!banded_core(
          query, target, m.gap_open(), m.gap_extend(), offset, band, buf,
          [&m](std::int8_t q, std::int8_t t) { return pair_score(m, q, t); }, pair_letter, best, qb, qe, sb, se,
          gap_openings, out))
    return std::nullopt;
  return finish_hsp(std::move(out), query, target, m, static_cast<std::int32_t>(qb), static_cast<std::int32_t>(qe),
                    static_cast<std::int32_t>(sb), static_cast<std::int32_t>(se), best, gap_openings);
}

}  // namespace

// Lays out one cell per pair of prefixes, including the empty ones: lengths 300 and 400 need 301 *
// 401 = 120701 cells in each of the four arrays. H is 0 on the border and the gap states are minus
// infinity, as the recurrence expects.
void BandedSwBuffers::ensure_size(std::size_t query_length, std::size_t target_length) {
  const std::size_t n = (query_length + 1) * (target_length + 1);
  // assign keeps the storage when it is large enough and grows it otherwise.
  h.assign(n, 0);
  e.assign(n, kMinusInf);
  f.assign(n, kMinusInf);
  trace.assign(n, 0);
}

// The smallest of the four capacities, that is, the number of cells all arrays can hold without
// growing. After a band-row fill the score arrays may be far smaller than the trace and so decide
// the result.
std::size_t BandedSwBuffers::capacity() const {
  return std::min({h.capacity(), e.capacity(), f.capacity(), trace.capacity()});
}

// The anchors only choose the band's central diagonal; the best alignment inside the band need not
// pass through them. An anchor past the end, which includes any anchor in an empty sequence,
// returns nothing.
std::optional<Hsp> banded_sw_traceback_with_buffers(Residues query, Residues target, const ScoreMatrix& matrix,
                                                    std::size_t query_anchor, std::size_t target_anchor,
                                                    std::size_t band, BandedSwBuffers& buffers) {
  if (query_anchor >= query.size() || target_anchor >= target.size()) return std::nullopt;
  // Both anchors are made signed before subtracting, since the offset is often negative: query
  // anchor 50 and target anchor 20 give -30.
  return protein_banded(query, target, matrix,
                        static_cast<std::int64_t>(target_anchor) - static_cast<std::int64_t>(query_anchor),
                        static_cast<std::int64_t>(band), buffers);
}

// Allocates its buffers afresh on each call; repeated alignments can keep them by calling the form
// with buffers.
std::optional<Hsp> banded_sw_traceback(Residues query, Residues target, const ScoreMatrix& matrix,
                                       std::size_t query_anchor, std::size_t target_anchor, std::size_t band) {
  BandedSwBuffers buffers;
  return banded_sw_traceback_with_buffers(query, target, matrix, query_anchor, target_anchor, band, buffers);
}

// The width costs memory: in band-row form two sequences of 100 make rows of 403 bytes, so the
// trace takes 101 * 403 = 40703 bytes.
std::optional<Hsp> smith_waterman_traceback(Residues query, Residues target, const ScoreMatrix& matrix) {
  BandedSwBuffers buffers;
  // A band as wide as both sequences holds every cell.
  return protein_banded(query, target, matrix, 0, static_cast<std::int64_t>(query.size() + target.size()), buffers);
}

// Local alignment confined to the anchor's diagonals: row k is target residue k, column m the
// query position qa - ta - w + k + m. The X-drop counts from the anchor's row on, so a weak
// stretch before the anchor cannot end the extension before it reaches the seed.
std::optional<Hsp> anchored_extend_with_traceback(Residues query, Residues target, const ScoreMatrix& matrix,
                                                  std::size_t query_anchor, std::size_t target_anchor, std::size_t band,
                                                  std::int32_t xdrop) {
  if (query_anchor >= query.size() || target_anchor >= target.size()) return std::nullopt;
  const std::int32_t open = matrix.gap_open(), ext = matrix.gap_extend();
  const auto w = static_cast<std::int64_t>(band);
  const std::size_t cols = static_cast<std::size_t>(2 * w + 1);
  // Places the anchor pair in the middle column: at row target_anchor and column w, the query
  // position is query_anchor.
  const std::int64_t base = static_cast<std::int64_t>(query_anchor) - static_cast<std::int64_t>(target_anchor) - w;
  const auto Q = static_cast<std::int64_t>(query.size());
  // One row each of H and of the vertical gap, updated in place. The extra last element of v is
  // never written, so the rightmost column always finds minus infinity beside it.
  std::vector<std::int32_t> h(cols, 0), v(cols + 1, kMinusInf);
  std::vector<std::uint8_t> trace(target.size() * cols, 0);

  std::int32_t best = -1;
  std::int64_t best_k = -1, best_m = -1;
  int drop_rows = 0;
  for (std::size_t k = 0; k < target.size(); ++k) {
    std::int32_t u = kMinusInf, h_left = kMinusInf, row_max = kMinusInf;
    std::int32_t diag_prev = h[0];  // H(k-1, m) before it is overwritten
    for (std::size_t m = 0; m < cols; ++m) {
      const std::int64_t p = base + static_cast<std::int64_t>(k + m);
      // Column m still holds the row above, and because the band shifts with k, that is the
      // diagonal neighbour. Columns must run upwards, so that h[m + 1] and v[m + 1] are also still
      // the previous row's when read.
      const std::int32_t h_up = h[m];  // H(k-1, m)
      diag_prev = h_up;
      // Band cells that lie before or after the query get minus infinity, so no path can enter
      // them by a pair.
      const std::int32_t s = (p < 0 || p >= Q) ? kMinusInf : pair_score(matrix, query[p], target[k]);
      const std::int32_t d = sat_add(diag_prev, s);
      // Vertical: H(k-1, m+1) and V(k-1, m+1).
      const std::int32_t h_upright = m + 1 < cols ? h[m + 1] : kMinusInf;
      // Opening costs open plus ext here, unlike in the banded kernels: with 11 and 1, a gap of
      // one residue costs 12 instead of 11.
      const std::int32_t v_ext = v[m + 1] - ext, v_open = h_upright - open - ext;
      const std::int32_t vv = std::max(v_ext, v_open);
      const std::int32_t u_ext = u - ext, u_open = h_left - open - ext;
      u = std::max(u_ext, u_open);
      std::int32_t hv = std::max({d, vv, u});
      std::uint8_t code;
      // A cell at or below zero becomes a fresh start with code 0, where the walk stops. Outside
      // the query the value is minus infinity instead, so no alignment can start there.
      if (hv <= 0 || p < 0 || p >= Q) {
        hv = p < 0 || p >= Q ? kMinusInf : 0;
        code = 0;
      } else {
        code = hv == d ? kDiag : hv == vv ? kVertical : kHorizontal;
      }
      // The flags are stored even when the cell's own source is something else or none, because a
      // walk already inside a gap consults them and not the code.
      if (v_ext > v_open) code |= kVerticalExtended;
      if (u_ext > u_open) code |= kHorizontalExtended;
      trace[k * cols + m] = code;
      v[m] = vv;
      h[m] = hv;
      h_left = hv;
      row_max = std::max(row_max, hv);
      if (hv > best) best = hv, best_k = static_cast<std::int64_t>(k), best_m = static_cast<std::int64_t>(m);
    }
    if (k >= target_anchor) {
      // Eight low rows in a row end the extension: the first seven only raise the counter. With
      // best 60 and xdrop 20, a row counts when its maximum is below 40, and a row reaching 40
      // resets the counter.
      if (row_max < best - xdrop) {
        if (drop_rows == 7) break;
        ++drop_rows;
      } else {
        drop_rows = 0;
      }
    }
  }
  // Also covers the case where no cell scored above zero, since best starts at -1 and a plain 0
  // can replace it.
  if (best < 1) return std::nullopt;

  std::vector<std::uint8_t> out;
  std::int32_t gap_openings = 0;
  std::int64_t k = best_k, m = best_m;
  std::int64_t last_p = base + k + m, last_k = k;
  enum { H, V, U } state = H;
  while (true) {
    const std::uint8_t t = trace[static_cast<std::size_t>(k) * cols + static_cast<std::size_t>(m)];
    if (state == H) {
      const std::uint8_t code = t & kCodeMask;
      if (code == 0) break;
      state = code == kDiag ? H : code == kVertical ? V : U;
    }
    // Recorded after the stop test, so these stay at the last cell that wrote a letter and become
    // the alignment's start.
    last_p = base + k + m, last_k = k;
    if (state == H) {
      out.push_back(pair_letter(query[last_p], target[k]));
      // Row 0 has no row above in the trace, so the walk ends once its pair is written.
      if (k == 0) break;
      --k;
    } else {
      if (out.empty() || out.back() == 'M' || out.back() == 'X') ++gap_openings;
      if (state == U) {
        out.push_back('D');
        state = (t & kHorizontalExtended) ? U : H;
        // A query gap steps left within the same row, and a target gap goes up one row and one
        // column right, which keeps the query position. Both stop at the edge of the band, where
        // the trace has no further cell.
        if (m == 0) break;
        --m;
      } else {
        out.push_back('I');
        state = (t & kVerticalExtended) ? V : H;
        if (k == 0 || m + 1 >= static_cast<std::int64_t>(cols)) break;
        --k, ++m;
      }
    }
  }
  const auto begin_q = static_cast<std::int32_t>(std::max<std::int64_t>(0, last_p));
  // The best cell is 0-based and inclusive, so both ends add 1. With base 25, row 30 and column 5,
  // the last query position is 60, giving ends 61 and 31.
  return finish_hsp(std::move(out), query, target, matrix, begin_q,
                    static_cast<std::int32_t>(base + best_k + best_m + 1), static_cast<std::int32_t>(last_k),
                    static_cast<std::int32_t>(best_k + 1), best, gap_openings);
}

// Sets bit 7 on every base of each window that holds at most limit distinct bases. With width 4
// and limit 1, codes 0 0 0 0 1 have the first four masked; the second window sees two codes and
// leaves the last alone. Sequences shorter than the window, and widths below 4, change nothing.
void dust_mask_window(std::span<std::int8_t> bases, std::size_t width, std::size_t limit) {
  if (bases.size() < width || width < 4) return;
  for (std::size_t i = 0; i + width <= bases.size(); ++i) {
    unsigned seen = 0;
    for (std::size_t k = i; k < i + width; ++k) {
      const auto b = static_cast<std::uint8_t>(bases[k]);
      // Codes with bit 2 set are not counted, so a window made only of them counts zero and is
      // masked. The & 7 drops the mask bit, so masking by earlier windows does not alter later
      // counts.
      if (!(b & 4)) seen |= 1u << (b & 7);
    }
    if (static_cast<std::size_t>(__builtin_popcount(seen)) <= limit)
      for (std::size_t k = i; k < i + width; ++k)
        bases[k] = static_cast<std::int8_t>(static_cast<std::uint8_t>(bases[k]) | 0x80);
  }
}

std::optional<Hsp> dna_banded_sw_traceback(Residues query, Residues target, const DnaScoring& scoring,
                                           std::size_t query_anchor, std::size_t target_anchor, std::size_t band) {
  if (query_anchor >= query.size() || target_anchor >= target.size()) return std::nullopt;
  auto score = [&scoring](std::int8_t q, std::int8_t t) -> std::int32_t {
    const auto a = static_cast<std::uint8_t>(q), b = static_cast<std::uint8_t>(t);
    if ((a | b) & 0x84) return 0;  // masked or N
    // The penalty is added as it stands, so it has to be negative to lower the score.
    return (a & 7) == (b & 7) ? scoring.reward : scoring.penalty;
  };
  auto letter = [](std::int8_t q, std::int8_t t) -> std::uint8_t {
    const auto a = static_cast<std::uint8_t>(q), b = static_cast<std::uint8_t>(t);
    // Letters ignore the mask bit, unlike scores: bytes 0x81 and 0x01 score 0 but are written as
    // M. Two equal codes with bit 2 set are written as X.
    return (!(a & 4) && (a & 7) == (b & 7)) ? 'M' : 'X';
  };
  BandedSwBuffers buf;
  std::int32_t best = 0, gap_openings = 0;
  std::int64_t qb = 0, qe = 0, sb = 0, se = 0;
  std::vector<std::uint8_t> out;
  if (!banded_core(query, target, scoring.gap_open, scoring.gap_extend,
                   static_cast<std::int64_t>(target_anchor) - static_cast<std::int64_t>(query_anchor),
                   static_cast<std::int64_t>(band), buf, score, letter, best, qb, qe, sb, se, gap_openings, out))
    return std::nullopt;
  Hsp h;
  h.query_range = h.query_range2 = {static_cast<std::int32_t>(qb), static_cast<std::int32_t>(qe)};
  h.subject_range = h.subject_range2 = {static_cast<std::int32_t>(sb), static_cast<std::int32_t>(se)};
  h.score = best;
  h.gap_openings = gap_openings;
  std::reverse(out.begin(), out.end());
  // Counted here because finish_hsp needs a protein matrix to find positives; for bases, positives
  // are simply the identities.
  for (const std::uint8_t op : out) {
    h.identities += op == 'M';
    h.mismatches += op == 'X';
    h.gaps += op == 'D' || op == 'I';
  }
  h.positives = h.identities;
  h.length = static_cast<std::int32_t>(out.size());
  h.transcript = std::move(out);
  return h;
}

std::optional<Hsp> align_dna_with_strand(Residues query, Residues target, const DnaScoring& scoring,
                                         std::size_t query_anchor, std::size_t target_anchor, std::size_t band) {
  auto forward = dna_banded_sw_traceback(query, target, scoring, query_anchor, target_anchor, band);
  const std::vector<std::int8_t> reversed = Translator::reverse(query);
  const std::size_t anchor = std::min(query_anchor, reversed.empty() ? 0 : reversed.size() - 1);
  auto reverse = dna_banded_sw_traceback(reversed, target, scoring, anchor, target_anchor, band);
  // The record's query range counts positions in the reversed sequence, so readers must check
  // strand before using it on the original query.
  if (reverse) reverse->strand = 1;
  if (!reverse) return forward;
  // The reverse strand must score strictly higher; on a tie the forward alignment is returned.
  if (!forward || reverse->score > forward->score) return reverse;
  return forward;
}

// Recomputes a score from the transcript alone. Pass true for open_plus_extend to charge gaps as
// anchored_extend_with_traceback does, and false for the banded kernels: with 11 and 1, a gap of
// three costs 14 or 13. The sequences must be those the record was made from, as positions are not
// checked.
std::int32_t rescore_transcript(const Hsp& hsp, Residues query, Residues target, const ScoreMatrix& matrix,
                                bool open_plus_extend) {
  std::int32_t score = 0;
  std::size_t i = static_cast<std::size_t>(hsp.query_range.begin),
              j = static_cast<std::size_t>(hsp.subject_range.begin);
  // No letter equals 0, so a gap at the very start counts as opened.
  std::uint8_t prev = 0;
  for (const std::uint8_t op : hsp.transcript) {
    if (op == 'M' || op == 'X') {
      score += pair_score(matrix, query[i++], target[j++]);
    } else {
      const bool opens = prev != op;
      score -= opens ? matrix.gap_open() + (open_plus_extend ? matrix.gap_extend() : 0) : matrix.gap_extend();
      op == 'D' ? ++i : ++j;
    }
    prev = op;
  }
  return score;
}

}  // namespace orvan::protscan
