// Pieces shared by the traceback kernels: pair scores, transcript letters and the record built
// from a transcript written backwards.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "orvan/protscan/dp.hpp"

namespace orvan::protscan::kernel {

// Minus infinity of the traceback kernels: far enough below any score to never win, far enough
// above the 32-bit minimum that subtracting gap costs cannot wrap.
constexpr std::int32_t kMinusInf = -536'870'912;

inline std::int32_t pair_score(const ScoreMatrix& m, std::int8_t q, std::int8_t t) {
  const auto qb = static_cast<std::uint8_t>(q), tb = static_cast<std::uint8_t>(t);
  if ((qb | tb) & 0x80) return 0;
  return m.row(qb)[tb & 31];
}

// Builds the record from a transcript written backwards.
inline Hsp finish_hsp(std::vector<std::uint8_t> transcript, Residues query, Residues target, const ScoreMatrix& m,
                      std::int32_t qb, std::int32_t qe, std::int32_t sb, std::int32_t se, std::int32_t score,
                      std::int32_t gap_openings) {
  std::reverse(transcript.begin(), transcript.end());
  Hsp h;
  h.query_range = h.query_range2 = {qb, qe};
  h.subject_range = h.subject_range2 = {sb, se};
  h.score = score;
  h.gap_openings = gap_openings;
  std::size_t i = static_cast<std::size_t>(qb), j = static_cast<std::size_t>(sb);
  for (const std::uint8_t op : transcript) {
    if (op == 'M') {
      ++h.identities, ++h.positives, ++i, ++j;
    } else if (op == 'X') {
      ++h.mismatches;
      if (m.row(static_cast<std::uint8_t>(query[i]))[static_cast<std::uint8_t>(target[j]) & 31] > 0) ++h.positives;
      ++i, ++j;
    } else {
      ++h.gaps;
      op == 'D' ? ++i : ++j;
    }
  }
  h.length = static_cast<std::int32_t>(transcript.size());
  h.transcript = std::move(transcript);
  return h;
}

inline std::uint8_t pair_letter(std::int8_t q, std::int8_t t) {
  return ((static_cast<std::uint8_t>(q) & 31) == (static_cast<std::uint8_t>(t) & 31)) ? 'M' : 'X';
}

// 32-bit addition clamped at the type's limits.
inline std::int32_t sat_add(std::int32_t a, std::int32_t b) {
  const std::int64_t s = static_cast<std::int64_t>(a) + b;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Trace codes of the open-first kernels: the source that won (at equal values the diagonal over
// the vertical gap over the horizontal one) and whether each gap state was extended rather than
// opened, so the walk follows the path that gave the score.
constexpr std::uint8_t kCodeMask = 3, kDiag = 1, kVertical = 2, kHorizontal = 3;
constexpr std::uint8_t kVerticalExtended = 4, kHorizontalExtended = 8;

// The trace code of one open-first cell: diagonal d, vertical gap e, horizontal gap f.
inline std::uint8_t trace_code(std::int32_t d, std::int32_t e, std::int32_t f, bool e_extended, bool f_extended) {
  std::uint8_t code = 0;
  if (f > std::max({d, 0, e}))
    code = kHorizontal;
  else if (e > std::max(d, 0))
    code = kVertical;
  else if (d > 0)
    code = kDiag;
  if (e_extended) code |= kVerticalExtended;
  if (f_extended) code |= kHorizontalExtended;
  return code;
}

// The best cell of a band-row fill (best 0: no cell above 0), 1-based.
struct BandFill {
  std::int32_t best = 0;
  std::int64_t best_i = 0, best_j = 0;
};
// Whether the lane form of the protein band-row fill gives this matrix's scores: gap costs with
// open >= extend >= 0, every pair score a signed byte.
bool band_rows_avx2_applies(const ScoreMatrix& m);
// The protein band-row fill (masked residues score 0) in AVX2 lanes: the trace bytes of the
// cell-by-cell loop, W = 2 band + 3 of them per row, in buf.trace. Only on a processor with AVX2.
BandFill protein_band_rows_avx2(Residues query, Residues target, const ScoreMatrix& m, std::int64_t offset,
                                std::int64_t band, BandedSwBuffers& buf);

// Walks a code trace back from cell (i, j) (1-based) while both are above 0, writing the
// transcript backwards; `trace_at(i, j)` gives a cell's code and `letter(q, t)` names a pair. A gap
// letter opens a gap when it is the first written or follows "M"/"X". Leaves i and j at the
// alignment's start.
template <class TraceAt, class Letter>
void walk_code_trace(TraceAt trace_at, Letter letter, Residues query, Residues target, std::int64_t& i, std::int64_t& j,
                     std::vector<std::uint8_t>& out, std::int32_t& gap_openings) {
  enum { H, E, F } state = H;
  while (i > 0 && j > 0) {
    const std::uint8_t t = trace_at(i, j);
    if (state == H) {
      const std::uint8_t code = t & kCodeMask;
      if (code == 0) break;
      state = code == kDiag ? H : code == kVertical ? E : F;
    }
    if (state == H) {
      --i, --j;
      out.push_back(letter(query[i], target[j]));
      continue;
    }
    if (out.empty() || out.back() == 'M' || out.back() == 'X') ++gap_openings;
    if (state == E) {
      out.push_back('D');
      state = (t & kVerticalExtended) ? E : H;
      --i;
    } else {
      out.push_back('I');
      state = (t & kHorizontalExtended) ? F : H;
      --j;
    }
  }
}

}  // namespace orvan::protscan::kernel
