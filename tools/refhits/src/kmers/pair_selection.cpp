/*
 * Combines the candidates of a first read, held in best, with the hit counts of its mate. The
 * three entry points are alternatives: confirm_with_mate filters the mate's hits and checks the
 * candidates against them, rescore_with_mate filters the candidates by the mate's counts, and
 * pair_with_reward looks for a good pair and otherwise lets both reads keep their own hits. Lists
 * hold their count in slot 0, and a negative entry means the reverse strand. A negative count in
 * best[0] reports confirmed or paired candidates. The mate's counts are zeroed before returning,
 * so the state can be scored again.
 */
#include <algorithm>
#include <utility>

#include "orvan/refhits/proximity.hpp"

namespace orvan::refhits {

namespace {

// The mate's count of a signed template number: the opposite strand confirms.
std::int32_t& opposite(ScoreState& st, std::int32_t e) { return e > 0 ? st.score_rev[e] : st.score_fwd[-e]; }

// The mate's own count of a signed entry of the merged list.
std::int32_t& own(ScoreState& st, std::int32_t e) { return e > 0 ? st.score_fwd[e] : st.score_rev[-e]; }

std::int64_t* sums_of(ScoreState& st) { return st.template_sums ? st.template_sums->data() : nullptr; }

// Moves the confirmed candidates to the front, in their order; marks them with a negative count.
void confirm(ScoreState& st) {
  std::int32_t m = st.best[0], c = 0;
  for (std::int32_t i = 1; i <= m; ++i)
    if (opposite(st, st.best[i]) != 0) {
      std::swap(st.best[i], st.best[c + 1]);
      ++c;
    }
  // With nothing confirmed, the count stays positive and the list unchanged.
  if (c > 0) st.best[0] = -c;
}

// Keeps `e` among the ties of the highest value seen: a higher value restarts the list at 1.
void keep_top(std::int32_t* out, std::int32_t e, std::int32_t v, std::int32_t& k, std::int32_t& top) {
  // Callers pass the list they are reading as out. That works because k stays below the read
  // position, so no unread entry is overwritten. With a preset top and k = 0, a value equal to top
  // still becomes entry 1.
  if (v > top) {
    out[1] = e;
    k = 1;
    top = v;
  } else if (v == top) {
    out[++k] = e;
  }
}

std::int32_t mate_max(const ScoreState& st) {
  std::int32_t max = 0;
  for (std::int32_t i = 1; i <= st.hits_fwd[0]; ++i) max = std::max(max, st.score_fwd[st.hits_fwd[i]]);
  for (std::int32_t i = 1; i <= st.hits_rev[0]; ++i) max = std::max(max, st.score_rev[st.hits_rev[i]]);
  return max;
}

}  // namespace

// Expects hits_fwd to be the merged list with signed entries; counts of hits no longer listed
// there are not reached.
void clear_hit_scores(ScoreState& st) {
  for (std::int32_t i = st.hits_fwd[0]; i >= 1; --i) own(st, st.hits_fwd[i]) = 0;
}

std::int32_t confirm_with_mate(ScoreState& st) {
  std::int32_t max = 0, k = 0;
  auto& hits = st.hits_fwd;
  if (!st.proximity) {
    // The mate's ties of the maximum; a larger count drops the counts gathered so far.
    auto take = [&](std::int32_t e, std::int32_t s) {
      if (s > max) {
        // These entries are about to leave the list, so the final clearing would miss their
        // counts. Forward counts 5 and 7, then a reverse 7, clear the 5 and keep both sevens.
        for (std::int32_t j = k; j >= 1; --j) own(st, hits[j]) = 0;
        hits[1] = e;
        k = 1;
        max = s;
      } else if (s == max) {
        hits[++k] = e;
      } else {
        own(st, e) = 0;
      }
    };
    for (std::int32_t i = 1, n = hits[0]; i <= n; ++i) take(hits[i], st.score_fwd[hits[i]]);
    for (std::int32_t i = 1; i <= st.hits_rev[0]; ++i) take(-st.hits_rev[i], st.score_rev[st.hits_rev[i]]);
  } else {
    // The bar depends on the maximum over both strands, so it must be known before any hit is
    // dropped.
    max = mate_max(st);
    std::int32_t bar = proximity_bar(max, st.proxi_frac);
    std::int64_t* sums = sums_of(st);
    auto take = [&](std::int32_t e, std::int32_t s) {
      if (s < bar) {
        own(st, e) = 0;
        return;
      }
      hits[++k] = e;
      if (sums) sums[e > 0 ? e : -e] += s;
    };
    for (std::int32_t i = 1, n = hits[0]; i <= n; ++i) take(hits[i], st.score_fwd[hits[i]]);
    // Reverse hits are appended behind the kept forward ones, so hits_fwd needs room for both
    // lists.
    for (std::int32_t i = 1; i <= st.hits_rev[0]; ++i) take(-st.hits_rev[i], st.score_rev[st.hits_rev[i]]);
  }
  hits[0] = k;
  // Dropped hits are already zero here, so only the mate's kept hits can confirm a candidate.
  // Clearing first would leave nothing to confirm with.
  confirm(st);
  clear_hit_scores(st);
  return max;
}

// Returns the highest combined score without proximity, but the mate's highest count alone with
// it.
std::int32_t rescore_with_mate(ScoreState& st) {
  // The mate was scored with the strands exchanged: its confirming count is on the same side.
  auto lookup = [&](std::int32_t e) { return e > 0 ? st.score_fwd[e] : st.score_rev[-e]; };
  std::int32_t m = st.best[0], max = 0, k = 0;
  if (!st.proximity) {
    for (std::int32_t i = 1; i <= m; ++i) {
      std::int32_t e = st.best[i], v = lookup(e);
      if (v == 0) continue;
      keep_top(st.best.data(), e, v + st.best_scores[i], k, max);
    }
  } else {
    for (std::int32_t i = 1; i <= m; ++i) max = std::max(max, lookup(st.best[i]));
    std::int32_t bar = proximity_bar(max, st.proxi_frac);
    std::int64_t* sums = sums_of(st);
    for (std::int32_t i = 1; i <= m; ++i) {
      std::int32_t e = st.best[i], v = lookup(e);
      if (v < bar) continue;
      st.best[++k] = e;
      if (sums) sums[e > 0 ? e : -e] += v;
    }
  }
  st.best[0] = k;
  // The two hit lists were not merged here, so the strands are cleared separately.
  for (std::int32_t i = st.hits_fwd[0]; i >= 1; --i) st.score_fwd[st.hits_fwd[i]] = 0;
  for (std::int32_t i = st.hits_rev[0]; i >= 1; --i) st.score_rev[st.hits_rev[i]] = 0;
  return max;
}

std::int32_t pair_with_reward(ScoreState& st, std::int32_t first_max, std::int32_t reward) {
  auto& hits = st.hits_fwd;
  std::int32_t max2 = 0, n = hits[0];
  for (std::int32_t i = 1; i <= n; ++i) max2 = std::max(max2, st.score_fwd[hits[i]]);
  for (std::int32_t i = 1; i <= st.hits_rev[0]; ++i) {
    std::int32_t t = st.hits_rev[i];
    hits[++n] = -t;
    max2 = std::max(max2, st.score_rev[t]);
  }
  hits[0] = n;
  std::int32_t m = st.best[0];
  // A pair may fall short of the two separate maxima by at most reward: with 100, 80 and a reward
  // of 7 the bar is 173, so 95 + 80 passes and 90 + 80 does not.
  auto pair_bar = static_cast<std::int32_t>(std::int64_t(first_max) - reward + max2);
  std::int64_t* sums = sums_of(st);

  if (!st.proximity) {
    if (max2 > 0 && m > 0) {
      // Starting top at the bar leaves c at 0 when no pair reaches it, and best is then still
      // intact for the fallback below.
      std::int32_t c = 0, top = std::max(pair_bar, 0);
      for (std::int32_t i = 1; i <= m; ++i) {
        std::int32_t e = st.best[i], v = opposite(st, e);
        if (v <= 0) continue;
        keep_top(st.best.data(), e, v + st.best_scores[i], c, top);
      }
      if (c > 0) {
        st.best[0] = -c;
        clear_hit_scores(st);
        return max2;
      }
    }
  } else if (max2 > 0) {
    std::int32_t pmax = 0;
    for (std::int32_t i = 1; i <= m; ++i)
      if (std::int32_t v = opposite(st, st.best[i]); v > 0) pmax = std::max(pmax, v + st.best_scores[i]);
    // The best pair must reach pair_bar; the others only need to be close enough to that best
    // pair.
    if (pmax >= pair_bar && m > 0) {
      std::int32_t bar = proximity_bar(pmax, st.proxi_frac), c = 0;
      for (std::int32_t i = 1; i <= m; ++i) {
        std::int32_t e = st.best[i], v = opposite(st, e);
        if (v <= 0 || v + st.best_scores[i] < bar) continue;
        // Writes never pass i, so best[i] and best_scores[i] still belong together when read.
        st.best[++c] = e;
        if (sums) sums[e > 0 ? e : -e] += v + st.best_scores[i];
      }
      if (c > 0) {
        st.best[0] = -c;
        clear_hit_scores(st);
        return max2;
      }
    }
  }

  // No pair: each read keeps its own selection.
  std::int32_t bar1 = st.proximity ? proximity_bar(first_max, st.proxi_frac) : first_max;
  std::int32_t kept = 0;
  for (std::int32_t i = 1; i <= m; ++i)
    if (st.proximity ? st.best_scores[i] >= bar1 : st.best_scores[i] == first_max) st.best[++kept] = st.best[i];
  // The count stays positive, which tells the caller that no pair was made.
  st.best[0] = kept;
  std::int32_t bar2 = st.proximity ? proximity_bar(max2, st.proxi_frac) : max2;
  kept = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    std::int32_t e = hits[i];
    std::int32_t& s = own(st, e);
    if (st.proximity ? s >= bar2 : s == max2) {
      hits[++kept] = e;
      if (st.proximity && sums) sums[e > 0 ? e : -e] += s;
    }
    // Kept and dropped hits are both zeroed here, after their last use, because the shortened list
    // could no longer reach the dropped ones.
    s = 0;
  }
  hits[0] = kept;
  return max2;
}

}  // namespace orvan::refhits
