// Best-hit selection: the hits of a gene merged into one alignment along the reference.
#include <algorithm>
#include <cmath>
#include <limits>

#include "orvan/base/numfmt.hpp"
#include "orvan/mutscan/results.hpp"

namespace orvan::mutscan {

namespace {

using i64 = std::int64_t;

// The tail of the text from `at`, or nothing when `at` is at or past the end, where substr would
// throw beyond the size. `at` must not be negative.
std::string from_char(const std::string& text, i64 at) {
  return at < static_cast<i64>(text.size()) ? text.substr(static_cast<std::size_t>(at)) : std::string();
}

// Needs a non-empty order sorted by subject_start. Starts from the first hit and appends to the
// three texts in step, so that a column keeps the same index in each of them. Subject positions
// are inclusive at both ends.
void merge_hits(const std::vector<const GeneHit*>& order, BestHit& best) {
  const GeneHit& first = *order.front();
  best.subject_aligned = first.subject_aligned;
  best.query_aligned = first.query_aligned;
  best.match_line = first.match_line;
  best.subject_start = first.subject_start;
  best.subject_end = first.subject_end;
  best.subject_length = first.subject_length;
  i64 overlap_index = 0;
  for (std::size_t k = 1; k < order.size(); ++k) {
    const GeneHit& prev = *order[k - 1];
    const GeneHit& next = *order[k];
    if (i64{next.subject_start} > best.subject_end) {
      // Reference positions that no hit covers: with a merged end of 100 and a next start of 111,
      // g is 10 (101 to 110). A next start of 101 gives 0 and the hits are simply joined.
      i64 g = next.subject_start - best.subject_end - 1;
      if (g > 0) {
        best.query_aligned.append(static_cast<std::size_t>(g), 'N');
        best.subject_aligned.append(static_cast<std::size_t>(g), 'N');
        best.match_line.append(static_cast<std::size_t>(g), '-');
      }
      best.subject_aligned += next.subject_aligned;
      best.query_aligned += next.query_aligned;
      best.match_line += next.match_line;
      best.subject_end = next.subject_end;
      continue;
    }
    // Walks the previous hit to the column where the next one starts. A '-' in the subject takes a
    // column but no reference position, so coord stands still there.
    i64 coord = prev.subject_start;
    std::optional<i64> found;
    for (std::size_t i = 0; i < prev.subject_aligned.size(); ++i) {
      if (coord == i64{next.subject_start}) {
        found = static_cast<i64>(i);
        break;
      }
      if (prev.subject_aligned[i] != '-') ++coord;
    }
    if (found) overlap_index = *found;
    // Columns of the previous hit from that start to its end, which the next hit repeats. A
    // gapless previous hit over 10 to 14 and a next start of 13 give index 3 and ov = 5 - 3 = 2,
    // so the next hit's first two columns are dropped.
    i64 ov = std::max<i64>(0, static_cast<i64>(prev.subject_aligned.size()) - overlap_index);
    // A next hit shorter than the overlap adds nothing and must not move the end back: 15 to 20
    // inside 10 to 29 gives ov = 15 against 6 columns.
    if (ov > static_cast<i64>(next.subject_aligned.size())) continue;
    best.subject_aligned += from_char(next.subject_aligned, ov);
    best.query_aligned += from_char(next.query_aligned, ov);
    best.match_line += from_char(next.match_line, ov);
    best.subject_end = next.subject_end;
  }
}

}  // namespace

GeneResults select_best_hits(const MutationDatabase& db, const OrderedMap<std::string, HitMap>& hits, double min_cov) {
  GeneResults out;
  for (const auto& [gene, gene_hits] : hits) {
    if (gene == "excluded") {
      out.set(gene, std::string());
      continue;
    }
    if (gene_hits.empty()) {
      out.set(gene, std::string("No hit found"));
      continue;
    }
    auto best = std::make_unique<BestHit>();
    std::vector<const GeneHit*> order;
    for (const auto& [key, hit] : gene_hits) {
      best->hit_mutations.set(key, find_mutations(db, gene, hit.subject_start, hit.subject_aligned, hit.query_aligned));
      // The pointers lead into the caller's const map, which outlives this loop and is not
      // changed.
      order.push_back(&hit);
    }
    // The merge relies on ascending starts; hits with equal starts keep their map order.
    std::stable_sort(order.begin(), order.end(),
                     [](const GeneHit* a, const GeneHit* b) { return a->subject_start < b->subject_start; });
    merge_hits(order, *best);
    best->unknown_bases = std::count_if(best->query_aligned.begin(), best->query_aligned.end(),
                                        [](char c) { return c == 'N' || c == 'n'; });
    // Positions spanned less the unknown bases: start 1, end 100, 10 N and length 100 give (100 -
    // 11 + 1) / 100 = 0.9.
    best->coverage = static_cast<double>(best->subject_end - (best->subject_start + best->unknown_bases) + 1) /
                     static_cast<double>(best->subject_length);
    i64 matches = 0, mismatches = 0;
    for (std::size_t i = 0; i < best->query_aligned.size(); ++i) {
      char q = best->query_aligned[i];
      // Unknown bases count neither for nor against the identity, whereas a gap facing a base is a
      // mismatch.
      if (q == 'N' || q == 'n') continue;
      char s = i < best->subject_aligned.size() ? best->subject_aligned[i] : ' ';
      auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
      (up(q) == up(s) ? matches : mismatches) += 1;
    }
    // A query made only of N has nothing to compare, and its identity is NaN.
    best->identity = matches + mismatches == 0
                         ? std::numeric_limits<double>::quiet_NaN()
                         : static_cast<double>(matches) / static_cast<double>(matches + mismatches);
    if (best->coverage >= min_cov) {
      best->mutations = find_mutations(db, gene, best->subject_start, best->subject_aligned, best->query_aligned);
      out.set(gene, std::move(best));
    } else {
      out.set(gene, "Gene found with coverage, " + base::format_fixed(best->coverage, 6) +
                        ", below minimum coverage threshold: " + float_repr(min_cov));
    }
  }
  return out;
}

}  // namespace orvan::mutscan
