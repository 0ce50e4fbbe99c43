// What the two forms of the ungapped extension share: a pair's score (0 where either residue is
// masked) and the seed window's sum the extension starts from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvan/protscan/seed_search.hpp"

namespace orvan::protscan::detail {

inline std::int32_t pair_score(Residues query, Residues target, const ScoreMatrix& matrix, std::size_t q,
                               std::size_t t) {
  const auto a = static_cast<std::uint8_t>(query[q]), b = static_cast<std::uint8_t>(target[t]);
  if ((a | b) & 0x80) return 0;
  return matrix.row(a)[b & 31];
}

inline std::int32_t window_score(Residues query, Residues target, const ScoreMatrix& matrix, std::uint32_t qp,
                                 std::uint32_t tp, std::uint32_t window) {
  std::int32_t s = 0;
  for (std::uint32_t k = 0; k < window; ++k) s += pair_score(query, target, matrix, qp + k, tp + k);
  return s;
}

}  // namespace orvan::protscan::detail
