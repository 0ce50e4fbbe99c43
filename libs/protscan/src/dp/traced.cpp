// Banded open-first local alignment over whole matrices allocated per call: the kernel that keeps
// its trace as masks and the kernel that stops on a drop-off.
#include <algorithm>

#include "kernel_common.hpp"
#include "orvan/protscan/dp.hpp"

namespace orvan::protscan {

using kernel::finish_hsp;
using kernel::kMinusInf;
using kernel::pair_letter;
using kernel::pair_score;

// Finds the best-scoring local alignment inside a diagonal band around an anchor pair of
// positions. Both entry points turn down an anchor outside its sequence, then run one shared fill
// that scores the band row by row and passes each cell to a callback that stores the trace.
// Afterwards they walk back from the best cell to the alignment's start. One keeps masks in the
// caller's buffer, which is zeroed on each call so no old mask survives; the other keeps its own
// bytes and may stop filling early.
void TraceMaskBuffer::ensure_size(std::size_t new_rows, std::size_t new_cols) {
  cells.assign(new_rows * new_cols, 0);
  rows = new_rows, cols = new_cols;
}

BandedDpMatrix::BandedDpMatrix(std::size_t rows_, std::size_t width_)
    : cells(rows_ * (width_ + 1), 0), gap_row(rows_ + 1, -1'073'741'824), rows(rows_), width(width_) {}

namespace {

constexpr std::uint16_t kFromVertical = 1, kFromHorizontal = 2;
constexpr std::uint16_t kVerticalExtended = 0x100, kHorizontalExtended = 0x200;

struct Best {
  std::int32_t score = 0;
  std::size_t i = 0, j = 0;
};

// The band's cells, row by row. `record(cell, h, d, e, f, e_extended, f_extended)` keeps the trace;
// `keep_going(i, row_max, best)` is asked after each computed row.
template <class Record, class KeepGoing>
Best fill_band(Residues query, Residues target, const ScoreMatrix& m, std::size_t query_anchor,
               std::size_t target_anchor, std::size_t band, std::vector<std::int32_t>& h, Record record,
               KeepGoing keep_going) {
  const std::size_t Q = query.size(), T = target.size(), cols = T + 1;
  const std::int32_t open = m.gap_open(), ext = m.gap_extend();
  // Row 0, column 0 and cells outside the band keep H at 0 and E and F at minus infinity, so an
  // alignment can start at the band's edge but no gap can be extended into it.
  h.assign((Q + 1) * cols, 0);
  std::vector<std::int32_t> e((Q + 1) * cols, kMinusInf), f((Q + 1) * cols, kMinusInf);
  const auto offset = static_cast<std::int64_t>(target_anchor) - static_cast<std::int64_t>(query_anchor);
  const auto w = static_cast<std::int64_t>(band);
  Best best;
  for (std::size_t i = 1; i <= Q; ++i) {
    // Rows and columns count from 1, so the anchor pair is cell (query_anchor + 1, target_anchor +
    // 1). With anchors 10 and 25 and band 5, row 11 has center 26 and covers columns 21 to 31.
    const std::int64_t center = static_cast<std::int64_t>(i) + offset;
    const std::int64_t lo = std::max<std::int64_t>(1, center - w), hi = std::min<std::int64_t>(T, center + w);
    if (lo > hi) continue;
    std::int32_t row_max = 0;
    for (auto j = static_cast<std::size_t>(lo); j <= static_cast<std::size_t>(hi); ++j) {
      const std::size_t c = i * cols + j, up = c - cols, left = c - 1;
      // Opening pays for the gap's first letter in full and each further letter costs ext: with
      // open 12 and ext 1, three letters cost 14.
      const std::int32_t e_ext = e[up] - ext, e_open = h[up] - open;
      const std::int32_t f_ext = f[left] - ext, f_open = h[left] - open;
      e[c] = std::max(e_ext, e_open);
      f[c] = std::max(f_ext, f_open);
      const std::int32_t d = h[up - 1] + pair_score(m, query[i - 1], target[j - 1]);
      h[c] = std::max({d, 0, e[c], f[c]});
      // The strict comparisons make a tie between extending and opening count as opening, which
      // sends the walk back to H.
      record(c, h[c], d, e[c], f[c], e_ext > e_open, f_ext > f_open);
      row_max = std::max(row_max, h[c]);
      // Only a strictly higher score replaces the best, so among equal cells the lowest row wins,
      // then the lowest column.
      if (h[c] > best.score) best = {h[c], i, j};
    }
    if (!keep_going(i, row_max, best.score)) break;
  }
  return best;
}

}  // namespace

std::optional<Hsp> banded_sw_traceback_traced(Residues query, Residues target, const ScoreMatrix& matrix,
                                              std::size_t query_anchor, std::size_t target_anchor, std::size_t band,
                                              TraceMaskBuffer& trace) {
  // An empty sequence is turned down here too, since no anchor is below size 0.
  if (query_anchor >= query.size() || target_anchor >= target.size()) return std::nullopt;
  const std::size_t cols = target.size() + 1;
  trace.ensure_size(query.size() + 1, cols);
  std::vector<std::int32_t> h;
  const Best best = fill_band(
      query, target, matrix, query_anchor, target_anchor, band, h,
      [&trace](std::size_t c, std::int32_t hv, std::int32_t, std::int32_t e, std::int32_t f, bool e_ext, bool f_ext) {
        std::uint16_t mask = 0;
        // Both bits can be set on a tie. The walk tests vertical first and steps diagonally only
        // if neither is set.
        if (e == hv) mask |= kFromVertical;
        if (f == hv) mask |= kFromHorizontal;
        if (e_ext) mask |= kVerticalExtended;
        if (f_ext) mask |= kHorizontalExtended;
        trace.cells[c] = mask;
      },
      [](std::size_t, std::int32_t, std::int32_t) { return true; });
  if (best.score == 0) return std::nullopt;

  // A gap state is followed while its extension bit says the gap went on, so the transcript
  // re-scores to the reported score.
  std::vector<std::uint8_t> out;
  std::size_t i = best.i, j = best.j;
  enum { H, E, F } state = H;
  while (i > 0 && j > 0) {
    const std::uint16_t mask = trace.cells[i * cols + j];
    if (state == H) {
      // Tested in state H only: a cell with score 0 lies just before the first aligned pair, so i
      // and j are then the 0-based starts, while best.i and best.j are exclusive ends.
      if (h[i * cols + j] < 1) break;
      state = (mask & kFromVertical) ? E : (mask & kFromHorizontal) ? F : H;
    }
    if (state == H) {
      --i, --j;
      out.push_back(pair_letter(query[i], target[j]));
    } else if (state == E) {
      out.push_back('D');
      // The bit belongs to the cell being left, so it is read before i moves. If row 7 has it set
      // and row 6 does not, the walk emits two D's and resumes in H at row 5.
      state = (mask & kVerticalExtended) ? E : H;
      --i;
    } else {
      out.push_back('I');
      state = (mask & kHorizontalExtended) ? F : H;
      --j;
    }
  }
  std::int32_t gap_openings = 0;
  for (std::size_t k = 0; k < out.size(); ++k)
    if ((out[k] == 'D' || out[k] == 'I') && (k == 0 || out[k - 1] != out[k])) ++gap_openings;
  return finish_hsp(std::move(out), query, target, matrix, static_cast<std::int32_t>(i),
                    static_cast<std::int32_t>(best.i), static_cast<std::int32_t>(j), static_cast<std::int32_t>(best.j),
                    best.score, gap_openings);
}

std::optional<Hsp> anchored_sw_traceback(Residues query, Residues target, const ScoreMatrix& matrix,
                                         std::size_t query_anchor, std::size_t target_anchor, std::size_t band,
                                         std::int32_t xdrop) {
  if (query_anchor >= query.size() || target_anchor >= target.size()) return std::nullopt;
  const std::size_t cols = target.size() + 1;
  std::vector<std::uint8_t> trace((query.size() + 1) * cols, 0);
  std::vector<std::int32_t> h;
  int drop_rows = 0;
  const Best best = fill_band(
      query, target, matrix, query_anchor, target_anchor, band, h,
      [&trace](std::size_t c, std::int32_t, std::int32_t d, std::int32_t e, std::int32_t f, bool e_ext, bool f_ext) {
        trace[c] = kernel::trace_code(d, e, f, e_ext, f_ext);
      },
      // Rows before the anchor's never end the run: a strong stretch there must not stop the
      // alignment before it reaches the seed.
      [&](std::size_t i, std::int32_t row_max, std::int32_t best_score) {
        // i counts from 1, so the anchor's own row, query_anchor + 1, is the first that can count
        // as a drop.
        if (i <= query_anchor) return true;
        if (best_score - row_max > xdrop) {
          // Three low rows in a row are tolerated and the fourth ends the fill; a row back within
          // xdrop resets the count. With best 50 and xdrop 20, a row maximum of 29 is low but 30
          // is not.
          if (drop_rows == 3) return false;
          ++drop_rows;
        } else {
          drop_rows = 0;
        }
        return true;
      });
  if (best.score == 0) return std::nullopt;

  std::vector<std::uint8_t> out;
  std::int32_t gap_openings = 0;
  std::int64_t i = static_cast<std::int64_t>(best.i), j = static_cast<std::int64_t>(best.j);
  const auto trace_at = [&](std::int64_t r, std::int64_t c) {
    return trace[static_cast<std::size_t>(r) * cols + static_cast<std::size_t>(c)];
  };
  kernel::walk_code_trace(trace_at, pair_letter, query, target, i, j, out, gap_openings);
  return finish_hsp(std::move(out), query, target, matrix, static_cast<std::int32_t>(i),
                    static_cast<std::int32_t>(best.i), static_cast<std::int32_t>(j), static_cast<std::int32_t>(best.j),
                    best.score, gap_openings);
}

}  // namespace orvan::protscan
