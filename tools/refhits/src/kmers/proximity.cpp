/*
 * Reduces the per-template scores of both strands to the list of templates worth keeping. Lists
 * carry their count in slot 0 and entries from slot 1, scores are indexed by template number, and
 * select_best stores a reverse-strand pick as the negated number. Selection keeps either the ties
 * for the maximum or, under proximity, everything at or above a bar derived from it. Scores of
 * listed templates are zeroed on the way, which leaves the arrays ready for the next read.
 */
#include "orvan/refhits/proximity.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvan::refhits {

ScoreState::ScoreState(std::uint32_t templates)
    : score_fwd(std::size_t{templates} + 1, 0),
      score_rev(std::size_t{templates} + 1, 0),
      aux_scores(std::size_t{templates} + 1, 0),
      aux_flags(std::size_t{templates} + 1, 0),
      hits_fwd(2 * std::size_t{templates} + 4, 0),
      hits_rev(2 * std::size_t{templates} + 4, 0),
      best(2 * std::size_t{templates} + 4, 0),
      best_scores(2 * std::size_t{templates} + 4, 0) {}

ScoreState::ScoreState(std::uint32_t templates, const ScoreSettings& s) : ScoreState(templates) {
  double mag = std::fabs(s.min_frac);
  bool soft = s.selection_stage && s.min_frac < 0 && s.mem_mode;
  proximity = s.proximity;
  frac_below_one = mag < 1;
  count_kmers = s.count_kmers;
  // For example, min_frac -0.8 with proximity gives 0.8 for both fractions. A magnitude of 1 or
  // more gives 1.0 here and 0.0 for proximity, unless soft, where they become 0.0 and the
  // magnitude itself.
  strand_frac = mag < 1 ? mag : soft ? 0.0 : 1.0;
  proxi_frac = !s.proximity ? 1.0 : (mag < 1 || soft) ? mag : 0.0;
  if (soft) template_sums.emplace(std::size_t{templates} + 1, 0);
}

// Truncates toward zero, so max 57 and frac 0.9 (51.3) give 51. The clamps come before the cast
// because converting an out-of-range double to an integer is undefined.
std::int32_t proximity_bar(std::int32_t max, double frac) {
  double v = double(max) * frac;
  if (std::isnan(v)) return 0;
  if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (v <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

namespace {

// Plain rule over one strand's list, continuing the selection in `out` from k and max.
void keep_ties(const std::int32_t* list, std::int32_t* scores, std::int32_t sign, std::int32_t* out, std::int32_t& k,
               std::int32_t& max) {
  // When `out` is the list itself, k starts at 0 and never passes i, so writes land on slots
  // already read. A higher score restarts the selection at slot 1, dropping earlier picks,
  // including those of the other strand.
  for (std::int32_t i = 1, n = list[0]; i <= n; ++i) {
    std::int32_t t = list[i], s = scores[t];
    if (s > max) {
      out[1] = sign * t;
      k = 1;
      max = s;
    } else if (s == max) {
      out[++k] = sign * t;
    }
    scores[t] = 0;
  }
}

std::int32_t list_max(const std::int32_t* list, const std::int32_t* scores) {
  std::int32_t max = 0;
  for (std::int32_t i = 1; i <= list[0]; ++i) max = std::max(max, scores[list[i]]);
  return max;
}

// Proximity rule over one strand's list: keeps the counts at or above the bar.
void keep_near(const std::int32_t* list, std::int32_t* scores, std::int32_t sign, std::int32_t bar, std::int32_t* out,
               std::int32_t& k, std::int64_t* sums) {
  for (std::int32_t i = 1, n = list[0]; i <= n; ++i) {
    std::int32_t t = list[i], s = scores[t];
    if (s >= bar) {
      out[++k] = sign * t;
      if (sums) sums[t] += s;
    }
    scores[t] = 0;
  }
}

}  // namespace

std::int32_t select_best(ScoreState& st) {
  std::int32_t k = 0, max = 0;
  if (!st.proximity) {
    keep_ties(st.hits_fwd.data(), st.score_fwd.data(), 1, st.best.data(), k, max);
    keep_ties(st.hits_rev.data(), st.score_rev.data(), -1, st.best.data(), k, max);
  } else {
    // The maximum over both strands has to be known first, since keep_near clears the scores as it
    // goes.
    max =
        std::max(list_max(st.hits_fwd.data(), st.score_fwd.data()), list_max(st.hits_rev.data(), st.score_rev.data()));
    std::int32_t bar = proximity_bar(max, st.proxi_frac);
    std::int64_t* sums = st.template_sums ? st.template_sums->data() : nullptr;
    keep_near(st.hits_fwd.data(), st.score_fwd.data(), 1, bar, st.best.data(), k, sums);
    keep_near(st.hits_rev.data(), st.score_rev.data(), -1, bar, st.best.data(), k, sums);
  }
  st.best[0] = k;
  return max;
}

std::int32_t select_in_list(std::int32_t* list, std::int32_t* scores, bool proximity, double frac, std::int64_t* sums,
                            bool add_sums) {
  std::int32_t k = 0, max = 0;
  if (list[0] == 0) return 0;
  if (!proximity) {
    keep_ties(list, scores, 1, list, k, max);
  } else {
    max = list_max(list, scores);
    keep_near(list, scores, 1, proximity_bar(max, frac), list, k, add_sums ? sums : nullptr);
  }
  list[0] = k;
  return max;
}

}  // namespace orvan::refhits
