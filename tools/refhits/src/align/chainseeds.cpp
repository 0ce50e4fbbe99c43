// Best co-linear chain of exact seeds by dynamic programming from the last seed back.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "orvan/refhits/align.hpp"

namespace orvan::refhits::align {
namespace {

// Estimated score of x bases holding no shared k-mer.
std::int32_t mismatch_estimate(std::int32_t x, std::int32_t k, std::int32_t R, std::int32_t X) {
  // The mismatch count g is x / k rounded up, at least 2, and the matches credited are capped by
  // g, k and x - g: with k = 16, x = 40 gives 3 * X + 3 * R.
  if (x == 2) return 2 * X;
  std::int32_t g = x / k + (x % k != 0 ? 1 : 0);
  if (g < 3) g = 2;
  return g * X + R * std::min({g, k, x - g});
}

}  // namespace

// Fills score and next from the last seed to the first, so every successor j > i is final when
// seed i looks at it. Needs at least one seed, since best_start indexes the arrays. Overwrites
// weight, so a second call needs the weights set anew.
ChainStart chain_seeds(SeedTable& st, std::int32_t q_len, std::int32_t t_len, std::int32_t k) {
  const std::int32_t R = st.params.match, X = st.params.mismatch, O = st.params.gap_open, E = st.params.gap_extend;
  const auto n = static_cast<std::int32_t>(st.count);
  std::int32_t *tS = st.t_start.data(), *tE = st.t_end.data(), *qS = st.q_start.data(), *qE = st.q_end.data();
  std::int32_t *W = st.weight.data(), *S = st.score.data(), *N = st.next.data();
  N[n] = 0;
  S[n] = 0;
  auto est = [&](std::int32_t x) { return mismatch_estimate(x, k, R, X); };

  std::int32_t best_total = 0, second = 0, best_start = n - 1;
  for (std::int32_t i = n - 1; i >= 0; --i) {
    // 0 can stand for "no successor" because a successor's index is above i, hence at least 1.
    N[i] = 0;
    const std::int32_t g = std::min(t_len - tE[i], q_len - qE[i]);
    // The chain may end here: the shorter tail is priced as mismatches or as one gap, whichever
    // scores higher.
    std::int32_t best = W[i] * R + std::max(est(g), O + (g - 1) * E);
    const std::int32_t stop = std::min(i + 128, n);
    for (std::int32_t j = i + 1; j < stop; ++j) {
      const std::int32_t qg = qS[j] - qE[i];
      auto gapped = [&](std::int32_t tg) {
        const std::int32_t m = std::min(qg, tg);
        const std::int32_t gap = qg == tg ? 0 : O + (std::abs(qg - tg) - 1) * E;
        return S[j] + W[i] * R + gap + est(m);
      };
      if (qg > 0) {
        if (tS[j] > tE[i]) {
          const std::int32_t cand = gapped(tS[j] - tE[i]);
          if (cand >= best) best = cand, N[i] = j;
        } else if (tE[j] - tE[i] >= k) {
          const std::int32_t cand = S[j] + W[i] * R + (tE[i] - tS[j]) * R + O + (qg - 1) * E;
          if (cand > best) best = cand, N[i] = j;
        } else if (st.circular && tE[j] < tS[i]) {
          // The template gap runs over the origin: t_len 1000, tE[i] 990 and tS[j] 15 make 25.
          const std::int32_t cand = gapped(tS[j] + (t_len - tE[i]));
          if (cand > best) best = cand, N[i] = j;
        }
      } else if (qE[j] - qE[i] >= k) {
        // Seed j's template start moves past the query bases that seed i already covers.
        const std::int32_t ts1 = tS[j] + (qE[i] - qS[j]);
        const std::int32_t tg = ts1 - tE[i];
        if (tg > 0) {
          const std::int32_t cand = S[j] + W[i] * R + O - tg * R + (tg - 1) * E;
          if (cand > best || (cand == best && st.circular)) best = cand, N[i] = j;
        } else if (st.circular) {
          const std::int32_t ts2 = ts1 > t_len ? ts1 - t_len : ts1;
          if (ts2 == tE[i] || tE[j] >= ts2) continue;
          const std::int32_t wrap = ts2 + (t_len - tE[i]);
          const std::int32_t cand = S[j] + (ts2 - tE[i] + W[i]) * R + (wrap == 0 ? 0 : O + (wrap - 1) * E);
          if (cand > best) best = cand, N[i] = j;
        }
      }
    }
    // From here weight counts the chain's k-mers, not bases: a 20-base seed with k = 16 adds 5.
    // This must follow the loop above, which scores seed i's matches by the old value.
    W[i] = W[i] - k + 1 + (N[i] != 0 ? W[N[i]] : 0);
    S[i] = best;
    const std::int32_t h = std::min(tS[i], qS[i]);
    const std::int32_t start_gap = h < 1 ? 0 : (h == 1 ? O : O + (h - 1) * E);
    const std::int32_t total = S[i] + std::max(est(h), start_gap);
    if (total >= best_total) {
      // The displaced best counts as a rival only when this chain does not simply continue it.
      if (N[i] != best_start) second = best_total;
      best_total = total;
      best_start = i;
    } else if (total >= second) {
      if (N[i] != best_start) second = total;
    }
  }
  ChainStart r;
  r.start = best_start;
  if (best_total <= 0) {
    S[best_start] = 0;
    r.mapq = 0;
    return r;
  }
  S[best_start] = best_total;
  const double b = best_total;
  // A best of 100 against a second of 50, with 10 or more k-mers, gives ceil(4.605 * 0.5 * 40) =
  // 93; fewer k-mers scale it down.
  const double q = std::ceil(std::log(b) * (1.0 - second / b) * 40.0 * std::min(1.0, W[best_start] / 10.0));
  if (std::isnan(q))
    r.mapq = 0;
  else if (q >= 9.2233720368547758e18)
    r.mapq = std::numeric_limits<std::int64_t>::max();
  else
    r.mapq = static_cast<std::int64_t>(q);
  return r;
}

}  // namespace orvan::refhits::align
