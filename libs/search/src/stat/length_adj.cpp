/*
 * Solves by bracketed fixed-point iteration for the length ell that edge effects take off the
 * query and off each database sequence, and reports whether at most 20 rounds settled it to within
 * 1.
 */
#include "orvan/search/stat/length_adj.hpp"

#include <algorithm>
#include <cmath>

#include "orvan/search/stat/convert.hpp"

namespace orvan::search {

LengthAdjustment compute_length_adjustment(double k, double log_k, double alpha_over_lambda, double beta,
                                           std::int32_t query_length, std::int64_t db_length,
                                           std::int32_t db_num_seqs) {
  const double m = query_length, n = static_cast<double>(db_length), nn = db_num_seqs;
  const double c = m * n - std::max(m, n) / k;
  if (c < 0) return {0, false};
  const double b = m * nn + n;
  // Smaller root of nn*l*l - b*l + c = 0, written so that nothing is divided by nn; up to this
  // bound both factors inside next_of's logarithm stay positive.
  double ell_max = 2 * c / (std::sqrt(b * b - 4 * nn * c) + b);
  double ell_min = 0, ell = 0;
  auto next_of = [&](double l) { return alpha_over_lambda * (log_k + std::log((m - l) * (n - nn * l))) + beta; };
  bool converged = false;
  for (int i = 1; i <= 20; ++i) {
    const double ell_bar = next_of(ell);
    if (ell_bar >= ell) {
      ell_min = ell;
      if (ell_bar - ell <= 1.0) {
        converged = true;
        break;
      }
      if (ell_min == ell_max) break;
    } else {
      ell_max = ell;
    }
    if (ell_min <= ell_bar && ell_bar <= ell_max) {
      ell = ell_bar;
    } else {
      ell = i == 1 ? ell_max : (ell_min + ell_max) / 2;
    }
  }
  std::int32_t adj = saturate_i32(ell_min);
  if (converged) {
    // The rounded-up value is taken only while it still meets the equation's inequality inside the
    // bracket.
    const double up = std::ceil(ell_min);
    if (up <= ell_max && next_of(up) >= up) adj = saturate_i32(up);
  }
  return {adj, converged};
}

}  // namespace orvan::search
