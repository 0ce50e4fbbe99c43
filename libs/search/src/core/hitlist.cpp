/*
 * Keeps the best HSP lists of a query up to a size limit and puts them in their final order. While
 * there is room, update just appends; once full, it turns hsplists into a heap whose root is the
 * worst list, so a later arrival is weighed against the root alone. Sorting afterwards gives
 * best-first order and ends the heap order. compare_hsplists supplies the ranking for both the
 * heap and the sort.
 */
#include "orvan/search/core/hitlist.hpp"

#include <algorithm>
#include <cmath>

namespace orvan::search {

// Negative means a ranks ahead of b. On equal best expect values a list with HSPs beats an empty
// one, then the higher first score wins, then the higher oid. Only hsps[0] is read, so it must
// already be the list's best HSP.
int compare_hsplists(const LsearchHSPList& a, const LsearchHSPList& b) {
  if (int c = compare_hsps_evalue(a.best_evalue, b.best_evalue)) return c;
  const bool ha = !a.hsps.empty(), hb = !b.hsps.empty();
  if (ha != hb) return ha ? -1 : 1;
  if (ha) {
    const std::int32_t sa = a.hsps[0].score, sb = b.hsps[0].score;
    if (sa != sb) return sa > sb ? -1 : 1;
  }
  if (a.oid != b.oid) return a.oid > b.oid ? -1 : 1;
  return 0;
}

LsearchHitList LsearchHitList::create(std::size_t size) {
  LsearchHitList h;
  h.hitlist_size = size;
  h.hsplists.reserve(std::min<std::size_t>(std::max<std::size_t>(size, 1), 100));
  return h;
}

// Sinks the list at i until neither child ranks worse than it. Both subtrees below i must already
// be heaps.
void heapify_hitlist_down(std::vector<LsearchHSPList>& lists, std::size_t count, std::size_t i) {
  for (;;) {
    const std::size_t l = 2 * i + 1;
    if (l >= count) return;
    std::size_t worse = l;
    const std::size_t r = l + 1;
    if (r < count && compare_hsplists(lists[r], lists[l]) > 0) worse = r;
    if (compare_hsplists(lists[worse], lists[i]) > 0) {
      std::swap(lists[worse], lists[i]);
      i = worse;
    } else {
      return;
    }
  }
}

void LsearchHitList::update(LsearchHSPList list) {
  list.best_evalue = list.compute_best_evalue();
  if (hsplists.size() < hitlist_size) {
    if (!std::isnan(list.best_evalue)) worst_evalue = std::max(worst_evalue, list.best_evalue);
    if (!list.hsps.empty()) low_score = std::min(low_score, list.hsps[0].score);
    hsplists.push_back(std::move(list));
    return;
  }
  // Runs once, at the first arrival after the hit list fills up. The HSPs of each list are sorted
  // first because the heap comparison reads hsps[0].
  if (!heapified) {
    for (auto& l : hsplists) {
      l.sort_by_evalue();
      l.best_evalue = l.compute_best_evalue();
    }
    for (std::size_t i = hsplists.size() / 2; i-- > 0;) heapify_hitlist_down(hsplists, hsplists.size(), i);
    heapified = true;
  }
  list.sort_by_evalue();
  list.best_evalue = list.compute_best_evalue();

  LsearchHSPList& root = hsplists[0];
  bool replace;
  const int ev = compare_hsps_evalue(list.best_evalue, root.best_evalue);
  if (ev != 0) {
    replace = ev < 0;
  } else if (root.hsps.empty()) {
    replace = true;
  } else if (list.hsps.empty()) {
    replace = false;
  } else if (list.hsps[0].score != root.hsps[0].score) {
    replace = list.hsps[0].score > root.hsps[0].score;
  } else {
    // On a full tie the higher or equal oid wins, in line with compare_hsplists.
    replace = list.oid >= root.oid;
  }
  if (!replace) return;
  root = std::move(list);
  if (hsplists.size() > 1) heapify_hitlist_down(hsplists, hsplists.size(), 0);
  // The root is the worst list kept, so once the hit list is full both cutoffs follow it.
  worst_evalue = hsplists[0].best_evalue;
  if (!hsplists[0].hsps.empty()) low_score = hsplists[0].hsps[0].score;
}

void LsearchHitList::sort_by_evalue() {
  // Best expect values compare NaN as equal to everything: a merge sort stays in bounds.
  std::stable_sort(hsplists.begin(), hsplists.end(), [](const LsearchHSPList& a, const LsearchHSPList& b) {
    return compare_hsplists(a, b) < 0;
  });
  while (!hsplists.empty() && hsplists.back().hsps.empty()) hsplists.pop_back();
}

std::vector<LsearchHSPList> LsearchHitList::into_sorted_hsplists() && {
  sort_by_evalue();
  return std::move(hsplists);
}

void LsearchHitList::free_hsplists() { hsplists.clear(); }

LsearchHSPResults LsearchHSPResults::create(std::size_t num_queries) {
  LsearchHSPResults r;
  r.hitlists.resize(num_queries);
  return r;
}

void LsearchHSPResults::sort_by_evalue() {
  for (auto& h : hitlists)
    if (h) h->sort_by_evalue();
}

void LsearchHSPResults::reverse_order() {
  for (auto& h : hitlists)
    if (h && h->hsplists.size() > 1) std::reverse(h->hsplists.begin(), h->hsplists.end());
}

HitSavingParams HitSavingParams::create(std::size_t size, bool composition_based, bool gapped) {
  HitSavingParams p;
  // Size 500 gives 1050 here and 2000 gives 4050. The gapped case gives 550 for 500, 40 for 20 and
  // 10 for 3, because doubling is the smaller choice below 50.
  if (composition_based) {
    p.prelim_hitlist_size = std::max<std::size_t>(2 * size + 50, 1050);
  } else if (gapped) {
    p.prelim_hitlist_size = std::min<std::size_t>(size + 50, std::max<std::size_t>(2 * size, 10));
  } else {
    p.prelim_hitlist_size = size;
  }
  p.reserved = -1;
  return p;
}

}  // namespace orvan::search
