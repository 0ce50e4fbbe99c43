/*
 * Thins out HSPs whose query ranges are largely covered by better ones. dominates is the shared
 * pairwise test; cull_overlapping applies it within one list, cull_overlapping_inter_sujets across
 * several lists, and cull_report_records to bare records. The two list functions rank HSPs by
 * score first and let only surviving, earlier HSPs remove later ones, whereas the record version
 * compares without regard to order or survival.
 */
#include "orvan/search/core/cull.hpp"

#include <algorithm>
#include <numeric>

namespace orvan::search {

// Says whether `p` may displace `y`. Take p at 0 to 100 with score 50 and y at 10 to 60 with score
// 40: y is fully covered, and d = 50 * 500 - 40 * 400 = 9000, so p wins. Coordinates are widened
// to 64 bits before subtracting.
bool dominates(const CullRecord& p, const CullRecord& y) {
  const std::int64_t lp = std::int64_t{p.query_end} - p.query_offset;
  const std::int64_t ly = std::int64_t{y.query_end} - y.query_offset;
  const std::int64_t ov = std::int64_t{std::min(p.query_end, y.query_end)} - std::max(p.query_offset, y.query_offset);
  // The overlap must reach half of y's length, whatever share of p that is. An empty y lying
  // inside p passes this test, which is why the list functions skip empty ranges beforehand.
  if (2 * ov < ly) return false;
  // Exact in 128 bits: spans and scores near the 32-bit limits (a garbled report row) overflow
  // 64 (found by fuzzing).
  const __int128 d =
      static_cast<__int128>(p.score) * (4 * lp + 2 * ly) - static_cast<__int128>(y.score) * (4 * ly + 2 * lp);
  if ((p.query_offset == y.query_offset && p.score == y.score && lp == ly) || d == 0) {
    if (p.score != y.score) return p.score > y.score;
    if (p.oid != y.oid) return p.oid < y.oid;
    // The "or equal" makes two identical records dominate each other, so callers must not compare
    // a record with itself.
    return p.subject_offset <= y.subject_offset;
  }
  return d > 0;
}

namespace {
CullRecord record_of(const LsearchHSP& h, std::int64_t oid) {
  return {h.query.offset, h.query.end, h.score, oid, h.subject.offset};
}
}  // namespace

void LsearchHSPList::cull_overlapping() {
  if (hsps.size() < 2) return;
  sort_by_score();
  std::vector<bool> removed(hsps.size(), false);
  for (std::size_t i = 0; i < hsps.size(); ++i) {
    // A removed HSP no longer removes others, so what it alone would have displaced survives.
    if (removed[i]) continue;
    const CullRecord p = record_of(hsps[i], oid);
    for (std::size_t k = i + 1; k < hsps.size(); ++k) {
      if (removed[k] || hsps[k].context != hsps[i].context) continue;
      if (hsps[k].query.end - hsps[k].query.offset <= 0) continue;
      if (dominates(p, record_of(hsps[k], oid))) removed[k] = true;
    }
  }
  std::size_t w = 0;
  for (std::size_t i = 0; i < hsps.size(); ++i)
    if (!removed[i]) hsps[w++] = std::move(hsps[i]);
  hsps.resize(w);
}

// An HSP goes once `limit` surviving, higher-ranked HSPs of the same context dominate it,
// whichever lists they come from. Entries refer to HSPs by list and position, so nothing may move
// until the decisions are complete.
void cull_overlapping_inter_sujets(std::span<LsearchHSPList> lists, std::size_t limit) {
  struct Entry {
    std::size_t list, pos;
    std::int32_t score;
  };
  std::vector<Entry> entries;
  for (std::size_t l = 0; l < lists.size(); ++l)
    for (std::size_t p = 0; p < lists[l].hsps.size(); ++p) entries.push_back({l, p, lists[l].hsps[p].score});
  auto hsp = [&](const Entry& e) -> const LsearchHSP& { return lists[e.list].hsps[e.pos]; };
  if (entries.size() >= 2) {
    // Further keys after the score make the ranking independent of the order of the lists, except
    // for HSPs equal in each key.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
      if (a.score != b.score) return a.score > b.score;
      const auto oa = lists[a.list].oid, ob = lists[b.list].oid;
      if (oa != ob) return oa < ob;
      const LsearchHSP &x = hsp(a), &y = hsp(b);
      if (x.subject.offset != y.subject.offset) return x.subject.offset < y.subject.offset;
      if (x.subject.end != y.subject.end) return x.subject.end > y.subject.end;
      if (x.query.offset != y.query.offset) return x.query.offset < y.query.offset;
      return x.query.end > y.query.end;
    });
  }
  std::vector<bool> removed(entries.size(), false);
  bool any = false;
  for (std::size_t e = 1; e < entries.size(); ++e) {
    const LsearchHSP& ye = hsp(entries[e]);
    if (ye.query.end - ye.query.offset <= 0) continue;
    const CullRecord y = record_of(ye, lists[entries[e].list].oid);
    std::size_t count = 0;
    for (std::size_t p = 0; p < e; ++p) {
      if (removed[p]) continue;
      const LsearchHSP& hp = hsp(entries[p]);
      if (hp.context != ye.context) continue;
      if (!dominates(record_of(hp, lists[entries[p].list].oid), y)) continue;
      if (++count >= limit) {
        removed[e] = true;
        any = true;
        break;
      }
    }
  }
  // With nothing to drop, the lists and their heap flags stay unchanged.
  if (!any) return;
  std::vector<std::vector<bool>> drop(lists.size());
  for (std::size_t l = 0; l < lists.size(); ++l) drop[l].assign(lists[l].hsps.size(), false);
  for (std::size_t e = 0; e < entries.size(); ++e)
    if (removed[e]) drop[entries[e].list][entries[e].pos] = true;
  for (std::size_t l = 0; l < lists.size(); ++l) {
    auto& h = lists[l].hsps;
    std::size_t w = 0;
    for (std::size_t i = 0; i < h.size(); ++i)
      if (!drop[l][i]) h[w++] = std::move(h[i]);
    h.resize(w);
    // Closing the gaps can break heap order, so the flag is cleared, even for lists that lost
    // nothing.
    lists[l].heapified = false;
  }
}

std::vector<bool> cull_report_records(std::span<const CullRecord> records, std::size_t limit) {
  std::vector<bool> keep(records.size(), true);
  // Without this, a count of 0 would already reach the limit and drop each record.
  if (limit == 0) return keep;
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::size_t count = 0;
    for (std::size_t j = 0; j < records.size() && count < limit; ++j) {
      // Skips the record itself and exact duplicates, so copies do not cull one another. Records
      // that are themselves dropped still count as dominators here.
      if (records[j] == records[i]) continue;
      if (dominates(records[j], records[i])) ++count;
    }
    if (count >= limit) keep[i] = false;
  }
  return keep;
}

}  // namespace orvan::search
