#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <tuple>
#include <vector>

#include "orvan/contigscreen/runner.hpp"
#include "orvan/search/core/cull.hpp"

namespace orvan::contigscreen::runner {

namespace {

// What the culling reads of a row: the dominance record of the search's own culling rule
// (query span, raw score, subject rank, subject start) with the strand and whether the
// row is the whole gene without a single difference.
struct Candidate {
  search::CullRecord record;
  bool minus = false;
  bool perfect = false;
};

// The raw score of a row under the scoring the search was run with: identities are
// recovered from the percent identity (printed to three decimals, exact for genes of any
// real length).
std::int64_t raw_score(const ContigscreenHit& h) {
  // Report values are bounded here so that no garbled row overflows the arithmetic.
  constexpr std::uint64_t kMax = 1u << 30;
  const auto length = static_cast<std::int64_t>(std::min(h.length, kMax));
  const auto gaps = static_cast<std::int64_t>(std::min({h.gaps, h.length, kMax}));
  const auto gapopen = static_cast<std::int64_t>(std::min(h.gapopen, kMax));
  const double matched = h.pident * static_cast<double>(length) / 100.0;
  const std::int64_t ident =
      std::isfinite(matched) ? std::llround(std::clamp(matched, 0.0, static_cast<double>(length - gaps))) : 0;
  const std::int64_t mismatches = length - gaps - ident;
  return kReward * ident + kPenalty * mismatches - kGapOpen * gapopen - kGapExtend * gaps;
}

std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

Candidate candidate_of(const ContigscreenHit& h, std::int64_t rank) {
  const std::uint64_t qlow = std::min(h.qstart, h.qend), qhigh = std::max(h.qstart, h.qend);
  const std::uint64_t slow = std::min(h.sstart, h.send);
  Candidate c;
  c.record = {clamp32(static_cast<std::int64_t>(qlow) - 1), clamp32(static_cast<std::int64_t>(qhigh)),
              clamp32(raw_score(h)), rank, clamp32(static_cast<std::int64_t>(slow) - 1)};
  c.minus = h.sstrand == "minus";
  c.perfect = h.slen != 0 && h.pident >= 100.0 && h.gaps == 0 && h.length == h.slen;
  return c;
}

// The search's dominance rule, except that a gene matched whole and without a difference is
// there base for base and is culled only by a longer such gene that holds it on the same
// strand (an allele that is another less a few end bases lies wholly inside it); it culls an
// imperfect match of a neighbouring allele when each covers at least half of the other.
// Scores alone favour the longer allele, which would report a near allele in place of the one
// that is there.
bool culls(const Candidate& p, const Candidate& y) {
  const std::int64_t lp = std::int64_t{p.record.query_end} - p.record.query_offset;
  const std::int64_t ly = std::int64_t{y.record.query_end} - y.record.query_offset;
  if (y.perfect) {
    return p.perfect && p.minus == y.minus && lp > ly && p.record.query_offset <= y.record.query_offset &&
           y.record.query_end <= p.record.query_end;
  }
  if (p.perfect) {
    const std::int64_t ov = std::int64_t{std::min(p.record.query_end, y.record.query_end)} -
                            std::max(p.record.query_offset, y.record.query_offset);
    if (2 * ov >= lp && 2 * ov >= ly) return true;
  }
  return search::dominates(p.record, y.record);
}

// The search's two culling steps over the rows of one query: first in score order, a row
// going when a stronger row kept on its strand culls it; then a row going when any other
// remaining row culls it, strands not compared.
void cull_query(std::vector<Candidate>& cands, std::vector<bool>& keep) {
  std::vector<std::size_t> order(cands.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Candidate &x = cands[a], &y = cands[b];
    if (x.perfect != y.perfect) return x.perfect;
    if (x.record.score != y.record.score) return x.record.score > y.record.score;
    if (x.record.oid != y.record.oid) return x.record.oid < y.record.oid;
    if (x.record.subject_offset != y.record.subject_offset) return x.record.subject_offset < y.record.subject_offset;
    if (x.record.query_offset != y.record.query_offset) return x.record.query_offset < y.record.query_offset;
    return x.record.query_end > y.record.query_end;
  });
  for (std::size_t e = 0; e < order.size(); ++e) {
    const Candidate& y = cands[order[e]];
    // In 64 bits, as the spans below: a garbled row's span may pass the 32-bit range.
    if (std::int64_t{y.record.query_end} - y.record.query_offset <= 0) continue;
    for (std::size_t p = 0; p < e; ++p) {
      const Candidate& c = cands[order[p]];
      if (!keep[order[p]] || c.minus != y.minus) continue;
      if (culls(c, y)) {
        keep[order[e]] = false;
        break;
      }
    }
  }
  std::vector<bool> second = keep;
  for (std::size_t i = 0; i < cands.size(); ++i) {
    if (!keep[i]) continue;
    for (std::size_t j = 0; j < cands.size(); ++j) {
      if (j == i || !keep[j] || cands[j].record == cands[i].record) continue;
      if (culls(cands[j], cands[i])) {
        second[i] = false;
        break;
      }
    }
  }
  keep = std::move(second);
}

}  // namespace

std::vector<ContigscreenHit> filtrer_et_trier(std::vector<ContigscreenHit> hits, double minid, double mincov) {
  // The thresholds come first: a hit that fails them must not hide one that passes.
  std::vector<ContigscreenHit> passing;
  for (ContigscreenHit& hit : hits) {
    if (mincov > hit.coverage()) continue;
    if (minid > hit.pident) continue;
    passing.push_back(std::move(hit));
  }

  // The search breaks ties between equal subjects by database order, the lower first; its
  // report lists equal subjects of a query the other way round, so within a query a later
  // first appearance stands for an earlier place in the database.
  std::map<std::string_view, std::vector<std::size_t>> by_query;
  for (std::size_t i = 0; i < passing.size(); ++i) by_query[passing[i].qseqid].push_back(i);
  std::vector<bool> keep(passing.size(), true);
  std::vector<std::int64_t> place(passing.size(), 0);
  for (const auto& [query, rows] : by_query) {
    std::map<std::string_view, std::int64_t> rank;
    std::vector<Candidate> cands;
    cands.reserve(rows.size());
    for (std::size_t i : rows) {
      const std::int64_t r = rank.emplace(passing[i].sseqid, -static_cast<std::int64_t>(rank.size())).first->second;
      cands.push_back(candidate_of(passing[i], r));
      place[i] = r;
    }
    std::vector<bool> k(rows.size(), true);
    cull_query(cands, k);
    for (std::size_t r = 0; r < rows.size(); ++r) keep[rows[r]] = k[r];
  }

  // One row per query location. Rows that outlive the culling at one location are equal
  // (identical alleles, or their reverse complements): the row is the subject the search's own
  // culling keeps, the first in the database's order, where the report's first row would be
  // the last. One subject twice there: the report's first.
  std::map<std::tuple<std::string_view, std::uint64_t, std::uint64_t>, std::size_t> at;
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < passing.size(); ++i) {
    if (!keep[i]) continue;
    const ContigscreenHit& hit = passing[i];
    auto [it, fresh] = at.emplace(std::tuple{std::string_view(hit.qseqid), hit.qstart, hit.qend}, chosen.size());
    if (fresh) {
      chosen.push_back(i);
    } else if (place[i] < place[chosen[it->second]]) {
      chosen[it->second] = i;
    }
  }
  std::vector<ContigscreenHit> kept;
  kept.reserve(chosen.size());
  for (std::size_t i : chosen) kept.push_back(std::move(passing[i]));
  std::stable_sort(kept.begin(), kept.end(), [](const ContigscreenHit& a, const ContigscreenHit& b) {
    // Byte order: compare as unsigned characters.
    int c = std::string_view(a.qseqid).compare(b.qseqid);
    if (c != 0) return c < 0;
    return a.qstart < b.qstart;
  });
  return kept;
}

}  // namespace orvan::contigscreen::runner
