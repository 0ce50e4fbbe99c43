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

}  // namespace orvan::protscan::kernel
