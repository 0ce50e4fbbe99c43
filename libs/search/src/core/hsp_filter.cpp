// The filters and purges that thin an HSP list before it reaches the hit list.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "orvan/search/core/hsp.hpp"
#include "orvan/search/core/numeric.hpp"

namespace orvan::search {
namespace {

// Compacts in place and keeps the order of the survivors. The index check avoids moving an HSP
// onto itself, which could empty the pointers it owns.
template <class Keep>
void retain(std::vector<LsearchHSP>& h, Keep keep) {
  std::size_t w = 0;
  for (std::size_t i = 0; i < h.size(); ++i)
    if (keep(h[i])) {
      if (w != i) h[w] = std::move(h[i]);
      ++w;
    }
  h.resize(w);
}

// Works like retain, but by position: removed must have one flag for each HSP, in the same order.
void retain_flags(std::vector<LsearchHSP>& h, const std::vector<bool>& removed) {
  std::size_t w = 0;
  for (std::size_t i = 0; i < h.size(); ++i)
    if (!removed[i]) {
      if (w != i) h[w] = std::move(h[i]);
      ++w;
    }
  h.resize(w);
}

// Walks the HSPs in their order and drops every later one that a kept HSP dominates;
// `dominance(a)` gives the test of HSP a against the HSPs after it.
template <class Dominance>
void drop_dominated(std::vector<LsearchHSP>& h, Dominance dominance) {
  // HSPs are only flagged during the walk and moved afterwards, because the test made by dominance
  // may hold a reference to h[i]. A flagged HSP is skipped, so it cannot eliminate others.
  std::vector<bool> removed(h.size(), false);
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (removed[i]) continue;
    const auto dominates = dominance(h[i]);
    for (std::size_t k = i + 1; k < h.size(); ++k)
      if (!removed[k] && dominates(h[k])) removed[k] = true;
  }
  retain_flags(h, removed);
}

// Keeps the first HSP of every run of consecutive HSPs with equal keys.
template <class Key>
void reap_groups(std::vector<LsearchHSP>& h, Key key) {
  if (h.empty()) return;
  std::size_t w = 1;
  // The key is held as a value, since the HSP it came from may be moved. Equal keys that are not
  // adjacent count as separate runs, so the caller has to sort first.
  auto run_key = key(h[0]);
  for (std::size_t i = 1; i < h.size(); ++i) {
    auto k = key(h[i]);
    if (k == run_key) continue;
    run_key = k;
    if (w != i) h[w] = std::move(h[i]);
    ++w;
  }
  h.resize(w);
}

}  // namespace

// The threshold itself passes. An HSP with a NaN expect value fails the comparison and is removed.
void LsearchHSPList::reap_by_evalue(double threshold) {
  retain(hsps, [&](const LsearchHSP& x) { return x.evalue <= threshold; });
}

void LsearchHSPList::reap_by_raw_score(std::int32_t threshold) {
  retain(hsps, [&](const LsearchHSP& x) { return x.score >= threshold; });
}

// Coverage is the query span as a percentage of the query length; a threshold of 0 turns the
// filter off.
void LsearchHSPList::reap_by_query_coverage(double threshold, std::int32_t query_length) {
  if (hsps.empty() || threshold == 0.0) return;
  const std::size_t before = hsps.size();
  // Without a usable length there is nothing to divide by, so a positive threshold rejects the
  // whole list.
  if (query_length < 1) {
    if (threshold > 0) hsps.clear();
  } else {
    retain(hsps, [&](const LsearchHSP& x) {
      double cov = static_cast<double>(x.query.end - x.query.offset) * 100.0 / query_length;
      // Below 99 percent half a point is added: a span of 99 on a query of 200 gives 49.5, counts
      // as 50 and passes a threshold of 50. From 99 up the bare value counts, so near-full
      // coverage is not rounded up to 100.
      if (cov < 99.0) cov += 0.5;
      return !(threshold > cov);
    });
  }
  if (hsps.size() != before) best_evalue = compute_best_evalue();
}

void LsearchHSPList::reap_by_identity_and_length(double threshold) {
  if (threshold <= 0 || hsps.empty()) return;
  // Multiplying out avoids a division by an empty span. With 45 identities over a query span of
  // 50, a threshold of 90 compares 4500 with 4500 and keeps the HSP.
  retain(hsps, [&](const LsearchHSP& x) {
    return x.identities * 100.0 >= threshold * static_cast<double>(x.query.end - x.query.offset);
  });
}

// Cuts from the back, so the list must already be in the wanted order.
void LsearchHSPList::trim_by_max_hsps(std::size_t maximum) {
  if (hsps.size() > maximum) hsps.resize(maximum);
}

// Two passes, first on shared starts and then on shared ends, each keeping the first and best
// scoring HSP of a run. The second pass leaves the list ordered by query end, not by score.
void LsearchHSPList::purge_with_common_endpoints() {
  if (hsps.size() < 2) return;
  std::sort(hsps.begin(), hsps.end(),
            [](const LsearchHSP& a, const LsearchHSP& b) { return compare_hsps_query_offset_ord(a, b) < 0; });
  reap_groups(hsps, [](const LsearchHSP& x) {
    return std::tuple(x.context, x.query.offset, x.subject.offset, x.subject.frame);
  });
  if (hsps.size() < 2) return;
  std::sort(hsps.begin(), hsps.end(),
            [](const LsearchHSP& a, const LsearchHSP& b) { return compare_hsps_query_end_ord(a, b) < 0; });
  reap_groups(hsps, [](const LsearchHSP& x) {
    return std::tuple(x.context, x.query.end, x.subject.end, x.subject.frame);
  });
}

void LsearchHSPList::remove_contained_hsps() {
  if (hsps.size() < 2) return;
  // Best first, so that an HSP is tested only against those at least as strong. Of two HSPs with
  // identical ranges and context, the later one goes.
  sort_by_score();
  drop_dominated(hsps, [](const LsearchHSP& a) {
    return [&a](const LsearchHSP& b) {
      return a.context == b.context && a.score >= b.score && a.query.offset <= b.query.offset &&
             b.query.end <= a.query.end && a.subject.offset <= b.subject.offset && b.subject.end <= a.subject.end;
    };
  });
  // The list is now in score order, no longer a heap, so save_hsp has to rebuild it before relying
  // on the root.
  heapified = false;
}

// Drops an HSP whose ranges lie inside those of a stronger or equal survivor. A nonzero tolerance
// also asks that the two diagonals be close at the start or at the end. Context is not compared.
void LsearchHSPList::reap_contained_itree(std::int32_t tolerance) {
  if (hsps.size() < 2) return;
  sort_by_score();
  std::vector<bool> removed(hsps.size(), false);
  auto inside = [](std::int32_t lo, std::int32_t v, std::int32_t hi) { return lo <= v && v <= hi; };
  for (std::size_t i = 1; i < hsps.size(); ++i) {
    const LsearchHSP& x = hsps[i];
    for (std::size_t j = 0; j < i; ++j) {
      // An HSP already dropped cannot serve as a container. This matters with a tolerance, where
      // closeness does not carry over from one pair to the next.
      if (removed[j]) continue;
      const LsearchHSP& c = hsps[j];
      if (c.score < x.score) continue;
      if (!inside(c.query.offset, x.query.offset, c.query.end) || !inside(c.query.offset, x.query.end, c.query.end) ||
          !inside(c.subject.offset, x.subject.offset, c.subject.end) ||
          !inside(c.subject.offset, x.subject.end, c.subject.end))
        continue;
      if (tolerance != 0) {
        // Inside a container on diagonal 0, query 10 to 50 with subject 14 to 54 gives 4 at both
        // ends: tolerance 5 drops the HSP, tolerance 4 keeps it. The 64-bit arithmetic prevents
        // overflow in the differences.
        const std::int64_t ds = std::int64_t{x.subject.offset} - x.query.offset - (std::int64_t{c.subject.offset} - c.query.offset);
        const std::int64_t de = std::int64_t{x.subject.end} - x.query.end - (std::int64_t{c.subject.end} - c.query.end);
        if (!(std::llabs(ds) < tolerance || std::llabs(de) < tolerance)) continue;
      }
      removed[i] = true;
      break;
    }
  }
  retain_flags(hsps, removed);
  heapified = false;
}

void LsearchHSPList::best_hit_filter(double overhang, double score_edge) {
  if (hsps.size() < 2) return;
  sort_by_score();
  drop_dominated(hsps, [&](const LsearchHSP& a) {
    // The query range of a is widened on both sides by a share of its length: 100 to 200 with
    // overhang 0.25 becomes 75 to 225. Subject positions play no part.
    const std::int32_t f = trunc_i32(static_cast<double>(a.query.end - a.query.offset) * overhang);
    const std::int64_t lo = std::int64_t{a.query.offset} - f, hi = std::int64_t{a.query.end} + f;
    return [&a, lo, hi, score_edge](const LsearchHSP& b) {
      return b.context == a.context && b.query.offset >= lo && b.query.end <= hi &&
             a.score >= trunc_i32(b.score * (1.0 - score_edge));
    };
  });
}

}  // namespace orvan::search
