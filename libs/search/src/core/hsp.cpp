/*
 * Builds, copies, ranks and caps HSPs. save_hsp gathers them into a list up to hsp_max and from
 * then on keeps the strongest through a heap with the weakest at its root; the sort methods later
 * bring the list into score or expect-value order. The comparison functions return a negative
 * number when a comes first, and heap, sorts and endpoint purges all rest on them, so changing a
 * key there changes which HSPs survive as well as their order.
 */
#include "orvan/search/core/hsp.hpp"

#include <algorithm>
#include <cmath>

namespace orvan::search {

// The edit script and pattern info are owned through unique pointers, so a copy clones them and
// shares nothing with its source. A field added to the class has to be added here too, or copies
// will silently lose it.
LsearchHSP::LsearchHSP(const LsearchHSP& o)
    : query(o.query),
      subject(o.subject),
      score(o.score),
      identities(o.identities),
      context(o.context),
      bit_score(o.bit_score),
      evalue(o.evalue),
      edit_script(o.edit_script ? std::make_unique<GapEditScript>(*o.edit_script) : nullptr),
      pattern_info(o.pattern_info ? std::make_unique<PhiHspInfo>(*o.pattern_info) : nullptr),
      link_count(o.link_count),
      positives(o.positives),
      composition_mode(o.composition_mode) {}

// The full copy is built first and then moved in, so an allocation that throws leaves the target
// unchanged.
LsearchHSP& LsearchHSP::operator=(const LsearchHSP& o) {
  if (this != &o) *this = LsearchHSP(o);
  return *this;
}

LsearchHSP LsearchHSP::create(std::int32_t q_offset, std::int32_t q_end, std::int32_t s_offset,
                              std::int32_t s_end, std::int32_t q_gapped_start,
                              std::int32_t s_gapped_start, std::int32_t context,
                              std::int16_t q_frame, std::int16_t s_frame, std::int32_t score,
                              std::optional<GapEditScript> edit_script) {
  LsearchHSP h;
  h.query = {q_offset, q_end, q_gapped_start, q_frame};
  h.subject = {s_offset, s_end, s_gapped_start, s_frame};
  h.context = context;
  h.score = score;
  if (edit_script) h.edit_script = std::make_unique<GapEditScript>(std::move(*edit_script));
  return h;
}

// Starts from the query span and adds deletions, which take up alignment columns but no query
// letters; insertions are already inside the span. With query 10 to 40, a deletion of 3 and an
// insertion of 2, the result is length 33, 5 gaps and 2 openings. Without a script the longer of
// the two spans is the length.
LsearchHSP::LengthAndGaps LsearchHSP::calc_length_and_gaps() const {
  const std::int32_t q_span = query.end - query.offset;
  if (!edit_script) return {std::max(q_span, subject.end - subject.offset), 0, 0};
  std::int32_t length = q_span, gaps = 0, opens = 0;
  for (std::size_t i = 0; i < edit_script->ops.size(); ++i) {
    const GapEditOp op = edit_script->ops[i];
    const std::int32_t n = edit_script->counts[i];
    if (op == GapEditOp::Deletion) {
      length += n;
      gaps += n;
      ++opens;
    } else if (op == GapEditOp::Insertion) {
      gaps += n;
      ++opens;
    }
  }
  return {length, gaps, opens};
}

namespace {
template <class T>
int cmp_asc(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}
template <class T>
int cmp_desc(T a, T b) {
  return cmp_asc(b, a);
}
}  // namespace

// Higher score first, then the smaller subject start, the larger subject end, the smaller query
// start and the larger query end. At equal score and start the longer HSP therefore leads. Context
// takes no part, so HSPs of different contexts can tie.
int compare_hsps_score_ord(const LsearchHSP& a, const LsearchHSP& b) {
  if (int c = cmp_desc(a.score, b.score)) return c;
  if (int c = cmp_asc(a.subject.offset, b.subject.offset)) return c;
  if (int c = cmp_desc(a.subject.end, b.subject.end)) return c;
  if (int c = cmp_asc(a.query.offset, b.query.offset)) return c;
  return cmp_desc(a.query.end, b.query.end);
}

int compare_hsps_evalue(double a, double b) {
  // Values below the floor count as equal, which leaves the decision to the next key, such as the
  // score.
  if (a < kEvalueFloor && b < kEvalueFloor) return 0;
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;  // equal, or a NaN
}

int compare_hsps_evalue_ord(const LsearchHSP& a, const LsearchHSP& b) {
  if (int c = compare_hsps_evalue(a.evalue, b.evalue)) return c;
  return compare_hsps_score_ord(a, b);
}

// Brings HSPs with the same context, query start and subject start together, strongest first, so
// that keeping the first of a run keeps the best one.
int compare_hsps_query_offset_ord(const LsearchHSP& a, const LsearchHSP& b) {
  if (int c = cmp_asc(a.context, b.context)) return c;
  if (int c = cmp_asc(a.query.offset, b.query.offset)) return c;
  if (int c = cmp_asc(a.subject.offset, b.subject.offset)) return c;
  if (int c = cmp_desc(a.score, b.score)) return c;
  if (int c = cmp_desc(a.query.end, b.query.end)) return c;
  return cmp_desc(a.subject.end, b.subject.end);
}

// The counterpart for shared ends: on equal scores the larger start, and so the shorter HSP, comes
// first.
int compare_hsps_query_end_ord(const LsearchHSP& a, const LsearchHSP& b) {
  if (int c = cmp_asc(a.context, b.context)) return c;
  if (int c = cmp_asc(a.query.end, b.query.end)) return c;
  if (int c = cmp_asc(a.subject.end, b.subject.end)) return c;
  if (int c = cmp_desc(a.score, b.score)) return c;
  if (int c = cmp_desc(a.query.offset, b.query.offset)) return c;
  return cmp_desc(a.subject.offset, b.subject.offset);
}

LsearchHSPList LsearchHSPList::create(std::int32_t hsp_limit) {
  LsearchHSPList l;
  // A limit below 1 means no limit, so save_hsp then only appends.
  l.hsp_max = hsp_limit < 1 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(hsp_limit);
  // No room is set aside: most subjects of a screening search keep no HSP, and a hundred
  // empty slots per list cost more in allocation than the few growths of a busy one.
  return l;
}

void LsearchHSPList::clear() {
  hsps.clear();
  heapified = false;
  best_evalue = kEvalueUnset;
}

// Sinks the HSP at i until no child is weaker, which leaves the weakest of the first count entries
// at the root. The subtrees below i must already be heaps.
void heapify_down(std::vector<LsearchHSP>& hsps, std::size_t count, std::size_t i) {
  for (;;) {
    const std::size_t l = 2 * i + 1;
    if (l >= count) return;
    std::size_t weaker = l;
    const std::size_t r = l + 1;
    // Later in the score order is weaker; a tie keeps the left child.
    if (r < count && compare_hsps_score_ord(hsps[r], hsps[l]) > 0) weaker = r;
    if (compare_hsps_score_ord(hsps[weaker], hsps[i]) > 0) {
      std::swap(hsps[weaker], hsps[i]);
      i = weaker;
    } else {
      return;
    }
  }
}

// With hsp_max 2 and scores 50 and 30 stored, a 40 replaces the 30 at the root, while a 20 is
// dropped. Once the heap is built, the list is no longer in arrival order.
void LsearchHSPList::save_hsp(LsearchHSP hsp) {
  if (hsps.size() < hsp_max) {
    hsps.push_back(std::move(hsp));
    return;
  }
  if (!heapified) {
    // Entries from the middle on have no children, so building starts at the last parent and works
    // back to the root.
    for (std::size_t i = hsps.size() / 2; i-- > 0;) heapify_down(hsps, hsps.size(), i);
    heapified = true;
  }
  if (compare_hsps_score_ord(hsp, hsps[0]) > 0) return;  // strictly weaker: dropped
  hsps[0] = std::move(hsp);
  if (hsps.size() > 1) heapify_down(hsps, hsps.size(), 0);
}

bool LsearchHSPList::is_sorted_by_score() const {
  for (std::size_t i = 1; i < hsps.size(); ++i)
    if (compare_hsps_score_ord(hsps[i - 1], hsps[i]) > 0) return false;
  return true;
}

// The linear check spares a list already in order the cost of a sort.
void LsearchHSPList::sort_by_score() {
  if (hsps.size() < 2 || is_sorted_by_score()) return;
  std::sort(hsps.begin(), hsps.end(),
            [](const LsearchHSP& a, const LsearchHSP& b) { return compare_hsps_score_ord(a, b) < 0; });
}

void LsearchHSPList::sort_by_evalue() {
  if (hsps.size() < 2) return;
  bool sorted = true;
  for (std::size_t i = 1; i < hsps.size() && sorted; ++i)
    sorted = compare_hsps_evalue_ord(hsps[i - 1], hsps[i]) <= 0;
  if (sorted) return;
  // NaN expect values compare equal to everything, which is no strict order: a merge sort
  // stays within bounds whatever the comparator says.
  std::stable_sort(hsps.begin(), hsps.end(),
                   [](const LsearchHSP& a, const LsearchHSP& b) { return compare_hsps_evalue_ord(a, b) < 0; });
}

// NaN values are passed over; an empty list, or one with nothing but NaN, yields kEvalueUnset.
double LsearchHSPList::compute_best_evalue() const {
  double best = kEvalueUnset;
  for (const auto& h : hsps)
    if (!std::isnan(h.evalue) && h.evalue < best) best = h.evalue;
  return best;
}

void sort_linked(LsearchHSPList& list) { list.sort_by_score(); }

// One overlapping pair within a context is enough to raise every zero link_count in the list to 1,
// including those of HSPs that overlap nothing. Query ranges 0 to 12 and 10 to 20 overlap by 2; 0
// to 10 and 10 to 20 only touch and do not count.
void link_hsp_array(LsearchHSPList& list) {
  auto& h = list.hsps;
  if (h.size() < 2) return;
  bool overlap = false;
  for (std::size_t i = 0; i < h.size() && !overlap; ++i)
    for (std::size_t j = i + 1; j < h.size() && !overlap; ++j)
      overlap = h[i].context == h[j].context &&
                std::min(h[i].query.end, h[j].query.end) - std::max(h[i].query.offset, h[j].query.offset) > 0;
  if (!overlap) return;
  for (auto& x : h)
    if (x.link_count == 0) x.link_count = 1;
}

// Drops kept HSPs that share both start coordinates or both end coordinates with the new one.
// Neither score nor context is compared, so the caller must already have decided that the new HSP
// wins.
void remove_same_endpoints(std::vector<ScoredHsp>& kept, const LsearchHSP& in) {
  std::erase_if(kept, [&](const ScoredHsp& k) {
    return (k.hsp.query.offset == in.query.offset && k.hsp.subject.offset == in.subject.offset) ||
           (k.hsp.query.end == in.query.end && k.hsp.subject.end == in.subject.end);
  });
}

}  // namespace orvan::search
