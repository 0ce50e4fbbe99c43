/*
 * Picks the chain of alignments that best explains a contig, plus the near-equal chains that make
 * the choice ambiguous. Alignments are sorted by contig end, and lists longer than 100 are first
 * thinned by a heuristic. A forward pass stores at most one best set per last alignment; a
 * backward pass then rebuilds whole sets from these, smallest score loss first, through a
 * min-heap. Indexes in the resulting sets are positions in the sorted, possibly thinned list
 * returned with them, not in the caller's input.
 */
#include "orvan/asmqual/ca/best_set.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "orvan/base/error.hpp"

namespace orvan::asmqual::ca {

namespace {

// Put at the front of a partial set once nothing precedes it, which marks it complete. Real
// indexes are list positions and cannot equal it.
constexpr std::size_t kMarker = std::numeric_limits<std::size_t>::max();

std::int64_t cstart(const Mapping& a) { return std::min(a.s2, a.e2); }
std::int64_t cend(const Mapping& a) { return std::max(a.s2, a.e2); }

// Nearest integer, ties to even, saturating; NaN gives 0.
std::int64_t round_even(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::nearbyint(x);
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// The IEEE 754 total order of doubles.
std::int64_t total_order_key(double v) {
  auto bits = std::bit_cast<std::int64_t>(v);
  // The arithmetic shift gives all ones for negatives and zero otherwise, so only negatives get
  // their lower 63 bits flipped and larger magnitudes compare lower. -0.0 becomes -1 while +0.0
  // stays 0.
  bits ^= static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  return bits;
}

// A set being rebuilt from its last alignment backwards, so new indexes go in at the front.
// score_drop is what the choices made so far lose against the best score.
struct Putative {
  std::vector<std::size_t> indexes;
  double score_drop = 0;
  std::int64_t uncovered = 0;
};

int putative_cmp(const Putative& a, const Putative& b) {
  const auto ka = total_order_key(a.score_drop), kb = total_order_key(b.score_drop);
  if (ka != kb) return ka < kb ? -1 : 1;
  if (a.uncovered != b.uncovered) return a.uncovered < b.uncovered ? -1 : 1;
  return 0;
}

// A binary heap that pops the smallest record, with the sift rules of a max-heap over the
// reversed order (the hole moves to the bottom on pop, towards the right child on ties), so
// equal records leave in a fixed order.
class MinHeap {
 public:
  bool empty() const { return data_.empty(); }
  void push(Putative p) {
    data_.push_back(std::move(p));
    sift_up(0, data_.size() - 1);
  }
  Putative pop() {
    Putative item = std::move(data_.back());
    data_.pop_back();
    if (!data_.empty()) {
      std::swap(item, data_[0]);
      sift_down_to_bottom(0);
    }
    return item;
  }

 private:
  // a <= b in the heap's order (the reverse of the records' order).
  static bool le(const Putative& a, const Putative& b) { return putative_cmp(b, a) <= 0; }
  void sift_up(std::size_t start, std::size_t pos) {
    Putative elem = std::move(data_[pos]);
    while (pos > start) {
      std::size_t parent = (pos - 1) / 2;
      if (le(elem, data_[parent])) break;
      data_[pos] = std::move(data_[parent]);
      pos = parent;
    }
    data_[pos] = std::move(elem);
  }
  void sift_down_to_bottom(std::size_t pos) {
    const std::size_t end = data_.size();
    const std::size_t start = pos;
    Putative elem = std::move(data_[pos]);
    std::size_t child = 2 * pos + 1;
    // end >= 2 is tested first because end - 2 is unsigned and would wrap for a heap of one. A
    // lone left child is handled after the loop.
    while (end >= 2 && child <= end - 2) {
      if (le(data_[child], data_[child + 1])) ++child;
      data_[pos] = std::move(data_[child]);
      pos = child;
      child = 2 * pos + 1;
    }
    if (child == end - 1) {
      data_[pos] = std::move(data_[child]);
      pos = child;
    }
    data_[pos] = std::move(elem);
    // The element was not compared on the way down, so it may sit too low and has to climb back.
    sift_up(start, pos);
  }
  std::vector<Putative> data_;
};

// Tests whether one alignment has enough contig bases of its own to outweigh the penalties of
// including it. end moves left as neighbours are taken in, and unique_len collects the bases that
// no neighbour covers.
struct Psa {
  std::size_t id = 0;
  std::int64_t sides = 0, start = 0, end = 0, unique_len = 0;
  double overlap_penalty = 0, left_penalty = 0, overlap_rate = 0.5, max_penalty = 0;
  std::int64_t min_alignment = 0;

  Psa(const Mapping& a, std::size_t id_, std::optional<std::int64_t> prev_start, std::int64_t sides_, double max_pen,
      double rate, std::int64_t min_al)
      : id(id_),
        sides(sides_),
        start(cstart(a)),
        end(cend(a)),
        overlap_rate(rate),
        max_penalty(max_pen),
        min_alignment(min_al) {
    if (prev_start) {
      end = std::min(end, *prev_start);
      overlap_penalty =
          std::min(static_cast<double>(std::max<std::int64_t>(0, cend(a) - *prev_start)) * overlap_rate, max_penalty);
    }
    left_penalty = max_penalty;
  }
  // Call in order of descending contig end, so that bases to the right of a cannot be covered by
  // later calls. With the range 100..200 and a at 150..180, the 20 bases 181..200 go to unique_len
  // and end becomes 149; span() is then 50 + 20 = 70.
  void intersect(const Mapping& a) {
    const std::int64_t as = cstart(a), ae = cend(a);
    unique_len += std::max<std::int64_t>(0, end - std::max(start - 1, ae));
    end = std::max(start - 1, std::min(end, as - 1));
    if (as < start) {
      left_penalty =
          std::min(static_cast<double>(std::max<std::int64_t>(0, ae - start + 1)) * overlap_rate, max_penalty);
    }
  }
  double needed() const { return static_cast<double>(sides) * max_penalty + left_penalty + overlap_penalty; }
  double span() const { return static_cast<double>(end - start + 1 + unique_len); }
};

struct Region {
  std::int64_t start = 0, end = 0;
  bool include(const Mapping& a) const { return start <= cstart(a) && cend(a) <= end; }
};

using Indexed = std::vector<std::pair<std::size_t, Mapping>>;

const Mapping& by_id(const Indexed& sorted, std::size_t id) {
  for (const auto& [i, m] : sorted) {
    if (i == id) return m;
  }
  throw base::Error("alignment id missing from the sorted list");
}

void sort_by_end(Indexed& v) {
  std::stable_sort(v.begin(), v.end(), [](const auto& x, const auto& y) {
    const auto kx = std::pair{cend(x.second), x.second.len2}, ky = std::pair{cend(y.second), y.second.len2};
    return kx < ky;
  });
}

// The speed-up for contigs with many alignments: solid alignments forced into every set and the
// alignments inside the regions they cover dropped. Returns the solid ids in the order found.
std::vector<std::size_t> speed_up(Indexed& sorted, const Penalties& pen, const CaParams& params, std::string& out) {
  out += "\t\t\tToo much alignments (" + std::to_string(sorted.size()) + "), will use speed up heuristics\n";
  std::vector<std::size_t> solid;
  std::optional<Psa> cur;
  cur.emplace(sorted.back().second, sorted.back().first, std::nullopt, 1, pen.extensive, 0.5, params.min_alignment);
  std::int64_t min_start = cstart(sorted.back().second);
  for (std::size_t k = sorted.size() - 1; k-- > 0;) {
    const auto& [id, a] = sorted[k];
    // Once even the upper bound span() is not above the needed amount, the candidate cannot become
    // solid inside this loop and is no longer intersected.
    if (cur && cur->span() > cur->needed()) {
      cur->intersect(a);
      if (static_cast<double>(cur->unique_len) > std::max(cur->needed(), static_cast<double>(cur->min_alignment - 1))) {
        solid.push_back(cur->id);
        cur.reset();
      }
    }
    // Only an alignment reaching further left than all before it becomes the next candidate, so
    // the starts of solid alignments strictly decrease.
    if (cstart(a) < min_start) {
      cur.emplace(a, id, min_start, 2, pen.extensive, 0.5, params.min_alignment);
      min_start = cstart(a);
    }
  }
  // Nothing starts left of the last candidate, so it is charged one max_penalty plus its right
  // overlap: with 249 and 10, span() must exceed 259.
  if (cur && cur->span() > cur->max_penalty + cur->overlap_penalty) solid.push_back(cur->id);
  out += "\t\t\tFound " + std::to_string(solid.size()) + " solid alignments:\n";
  for (auto it = solid.rbegin(); it != solid.rend(); ++it)
    out += "\t\tSolid alignment " + by_id(sorted, *it).display() + "\n";
  out += "\t\t\tSkipping alignments located inside solid regions since they are redundant:\n";
  if (solid.empty()) {
    out += "\t\tNothing was skipped\n";
    return solid;
  }
  std::vector<Region> regions;  // right to left
  {
    const Mapping& first = by_id(sorted, solid[0]);
    Region r{cstart(first), cend(first)};
    for (std::size_t k = 1; k < solid.size(); ++k) {
      const Mapping& s = by_id(sorted, solid[k]);
      // Touching solids merge: 500..900 and then 200..499 give 200..900, while 200..498 opens a
      // new region.
      if (cend(s) + 1 < r.start) {
        regions.push_back(r);
        r = Region{cstart(s), cend(s)};
      } else {
        r.start = cstart(s);
      }
    }
    regions.push_back(r);
  }
  auto is_solid = [&](std::size_t id) { return std::find(solid.begin(), solid.end(), id) != solid.end(); };
  Indexed kept;
  bool dropped = false;
  Region region = regions.back();
  regions.pop_back();
  bool keep_rest = false;
  for (const auto& entry : sorted) {
    const auto& [id, a] = entry;
    if (is_solid(id)) continue;
    if (keep_rest) {
      kept.push_back(entry);
      continue;
    }
    bool drop = false;
    if (region.include(a)) {
      drop = true;
    } else if (region.end < cstart(a)) {
      // Moves on to the first region that is not entirely left of a. Skipped regions are not
      // needed again, because later alignments end at or after a and so cannot lie inside them.
      for (;;) {
        if (regions.empty()) {
          keep_rest = true;
          break;
        }
        region = regions.back();
        regions.pop_back();
        if (region.end < cstart(a)) continue;
        drop = region.include(a);
        break;
      }
    }
    if (drop) {
      out += "\t\tSkipping redundant alignment " + a.display() + "\n";
      dropped = true;
    } else {
      kept.push_back(entry);
    }
  }
  Indexed next;
  for (std::size_t id : solid) next.emplace_back(id, by_id(sorted, id));
  for (auto& e : kept) next.push_back(std::move(e));
  sort_by_end(next);
  sorted = std::move(next);
  if (!dropped) out += "\t\tNothing was skipped\n";
  return solid;
}

}  // namespace

Penalties penalties_for(std::int64_t contig_length) {
  const double l = static_cast<double>(contig_length);
  Penalties p;
  // Five percent of the contig, held within 50 to 250, less one: length 3000 gives 149 and 10000
  // gives 249. The local penalty uses one percent and 2 to 25, so 1000 gives 9.
  p.extensive = static_cast<double>(std::min<std::int64_t>(std::max<std::int64_t>(50, round_even(0.05 * l)), 250) - 1);
  p.local = static_cast<double>(std::min<std::int64_t>(std::max<std::int64_t>(2, round_even(0.01 * l)), 25) - 1);
  return p;
}

// Scores adding the last element of cand to the set formed by those before it, which score and
// uncovered describe. cand must not be empty and is trimmed in place, so pass copies. The result
// is nullopt when trimming leaves either of the last two too short.
std::optional<std::pair<double, std::int64_t>> get_score(double score, std::vector<Mapping>& cand,
                                                         const RefLengths& ref_lengths, bool is_cyclic,
                                                         std::int64_t uncovered, std::string_view contig_sequence,
                                                         const StructuralVariations* variations, const Penalties& pen,
                                                         const CaParams& params, const ChromosomeTable& chromosomes) {
  const std::size_t m = cand.size();
  if (m == 1) {
    const Mapping& l = cand[0];
    return std::pair{score + static_cast<double>(l.len2) * l.idy / 100.0, uncovered - l.len2};
  }
  const bool same_genome = is_same_reference(chromosomes, cand[m - 2].reference, cand[m - 1].reference);
  const bool fragmented_fake =
      is_fragmented_ref_fake_translocation(cand[m - 2], cand[m - 1], ref_lengths, params, same_genome);
  // Measured before trimming, because the trims below remove the very overlap that is charged at
  // the end.
  const std::int64_t overlap = std::max<std::int64_t>(0, cend(cand[m - 2]) - cstart(cand[m - 1]) + 1);
  // p first loses its overlap with its own predecessor; otherwise its length would be counted too
  // high in the step that follows.
  if (m > 2) (void)exclude_internal_overlaps(cand[m - 3], cand[m - 2], false, 0);
  Mapping& p = cand[m - 2];
  Mapping& l = cand[m - 1];
  const std::int64_t excluded = exclude_internal_overlaps(p, l, false, 0).first;
  if (std::min(p.len2, l.len2) < params.min_alignment) return std::nullopt;
  const std::int64_t ls = cstart(l), ps = cstart(p);
  std::int64_t uncovered_part = 0;
  // If l begins left of p, walk back and count the bases of l before p that earlier alignments
  // leave open. With l from 100, p from 200 and an earlier one at 50..120, t is 100 - 21 = 79, the
  // bases 121..199.
  if (ls < ps) {
    std::int64_t acc = 0, b = ps;
    std::int64_t k = static_cast<std::int64_t>(m) - 3;
    for (;;) {
      std::int64_t t = acc + (b - ls);
      if (k < 0) {
        uncovered_part = t;
        break;
      }
      const Mapping& ak = cand[static_cast<std::size_t>(k)];
      t -= std::max<std::int64_t>(0, std::min(cend(ak), b) - ls + 1);
      if (ls >= cstart(ak)) {
        uncovered_part = t;
        break;
      }
      b = cstart(ak);
      acc = t;
      --k;
    }
  }
  const std::int64_t new_covered = cend(l) - std::max(cend(p), ls - 1) + uncovered_part;
  const auto [extensive, aux] =
      is_misassembly(p, l, contig_sequence, ref_lengths, is_cyclic, variations, fragmented_fake, false, params);
  // Bases trimmed from p are taken back at p's own identity. If l was trimmed, excluded is 0 and
  // the loss already shows in new_covered.
  double s = score + static_cast<double>(new_covered) * l.idy / 100.0 - static_cast<double>(excluded) * p.idy / 100.0;
  double penalty = 0, extra = 0;
  const std::int64_t inc = std::llabs(aux.inconsistency);
  if (extensive) {
    penalty = pen.extensive;
    if (p.reference == l.reference) {
      if (inc > params.extensive_mis_size) {
        auto it = ref_lengths.find(p.reference);
        if (it == ref_lengths.end()) throw base::Error("no entry found for key");
        // Separates joins with the same flat penalty by the size of the jump: 5000 on a reference
        // of 100000 adds 1.05. A strand change within the limit adds nothing.
        extra = static_cast<double>(inc) / static_cast<double>(it->second) + 1.0;
      }
    } else {
      extra = !params.combined_ref || is_same_reference(chromosomes, p.reference, l.reference) ? 2.0 : 3.0;
    }
  } else if (aux.structural_variation) {
    penalty = 0;
  } else if (inc < params.local_mis_size) {
    penalty = aux.scaffold_gap ? pen.scaffold : 0;
  } else {
    penalty = aux.scaffold_gap ? pen.scaffold : pen.local;
  }
  // The overlap charge is capped by the penalty, so it at most doubles it and is zero where the
  // join is free. Penalty 249, rate 0.5 and overlap 100 cost 299.
  s = s - extra - (penalty + std::min(static_cast<double>(overlap) * pen.overlap_rate, penalty));
  return std::pair{s, uncovered + excluded - new_covered};
}

BestSets get_best_aligns_sets(const std::vector<Mapping>& input, std::int64_t contig_length, std::string& out,
                              std::string_view contig_sequence, const RefLengths& ref_lengths, const CaParams& params,
                              const ChromosomeTable& chromosomes) {
  const Penalties pen = penalties_for(contig_length);
  Indexed sorted;
  for (std::size_t i = 0; i < input.size(); ++i) sorted.emplace_back(i, input[i]);
  sort_by_end(sorted);
  std::vector<std::size_t> solid;
  if (sorted.size() > 100) solid = speed_up(sorted, pen, params, out);

  const std::size_t n = sorted.size();
  out += "\t\t\tLooking for the best set of alignments (out of " + std::to_string(n) + " total alignments)\n";
  BestSets result;
  std::vector<std::size_t> ids;
  for (auto& [id, a] : sorted) {
    ids.push_back(id);
    result.aligns.push_back(a);
  }
  const auto& aligns = result.aligns;
  auto pos_of = [&](std::size_t id) {
    return static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
  };
  // Highest end first, so back() is the next solid alignment the left-to-right loop will meet.
  std::stable_sort(solid.begin(), solid.end(), [&](std::size_t x, std::size_t y) {
    const Mapping& a = aligns[pos_of(x)];
    const Mapping& b = aligns[pos_of(y)];
    return std::pair{cend(a), a.len2} > std::pair{cend(b), b.len2};
  });

  // Works on copies because get_score() trims them, while aligns must keep its coordinates for the
  // next attempt.
  auto extend = [&](const ScoredSet& set, std::size_t i) {
    std::vector<Mapping> cand;
    cand.reserve(set.indexes.size() + 1);
    for (std::size_t k : set.indexes) cand.push_back(aligns[k]);
    cand.push_back(aligns[i]);
    return get_score(set.score, cand, ref_lengths, false, set.uncovered, contig_sequence, nullptr, pen, params,
                     chromosomes);
  };

  // Starts with the empty set, which leaves the whole contig uncovered. The sets added after it
  // have strictly increasing last indexes, and the loops below rely on that to stop early.
  std::vector<ScoredSet> sets{ScoredSet{{}, 0.0, contig_length}};
  double max_score = 0.0;
  std::optional<std::size_t> last_solid;
  for (std::size_t i = 0; i < n; ++i) {
    // Taken before the update, so a solid alignment is checked against the previous solid one.
    // Checked against itself, it could not extend any set that already has alignments.
    const std::optional<std::size_t> solid_before = last_solid;
    if (!solid.empty() && solid.back() == ids[i]) {
      solid.pop_back();
      last_solid = i;
    }
    double local_max = 0.0;
    std::optional<ScoredSet> best;
    for (std::size_t j = sets.size(); j-- > 0;) {
      const ScoredSet& set = sets[j];
      // A set ending before the last solid alignment would leave it out, and the sets further down
      // end earlier still.
      if (!set.indexes.empty() && solid_before && set.indexes.back() < *solid_before) break;
      auto r = extend(set, i);
      // Extensions scoring zero or less are dropped. On ties the set with the latest last
      // alignment stays, as sets are tried from the back.
      if (r && r->first > local_max) {
        local_max = r->first;
        ScoredSet s{set.indexes, r->first, r->second};
        s.indexes.push_back(i);
        best = std::move(s);
      }
    }
    if (best) {
      sets.push_back(std::move(*best));
      max_score = std::max(max_score, local_max);
    }
  }
  // n is the count after thinning. The loop below can compare scores exactly because max_score is
  // a copy of one of them; if nothing scored, the empty set remains.
  if (n >= 101 && params.ambiguity_usage != 2) {
    out +=
        "\t\tAmbiguity for this contig is not checked for speed up (too much alignments and --ambiguity-usage is "
        "not \"all\")\n";
    while (sets.size() > 1 && sets.back().score != max_score) sets.pop_back();
    result.best_sets = {sets.back()};
    return result;
  }

  // The largest loss that still counts as ambiguous: max_score 1000 and ambiguity_score 0.99 give
  // 10.
  const double threshold = max_score - params.ambiguity_score * max_score;
  MinHeap heap;
  for (const ScoredSet& s : sets) {
    if (!s.indexes.empty() && max_score - s.score <= threshold) {
      heap.push(Putative{{s.indexes.back()}, max_score - s.score, s.uncovered});
    }
  }
  bool first = true;
  // Losses never shrink as a set grows backwards, so finished sets leave the heap in order of
  // rising loss, the best one first.
  while (!heap.empty()) {
    Putative c = heap.pop();
    if (c.indexes[0] == kMarker) {
      result.best_sets.push_back(ScoredSet{std::vector<std::size_t>(c.indexes.begin() + 1, c.indexes.end()),
                                           max_score - c.score_drop, c.uncovered});
      if (result.best_sets.size() == 1 && first) {
        // An empty heap here means that no rival lies within the threshold.
        if (heap.empty()) return result;
        if (params.ambiguity_usage != 2) {
          result.ambiguous = true;
          return result;
        }
        first = false;
      } else if (result.best_sets.size() > 9) {
        result.ambiguous = true;
        result.too_many_sets = !heap.empty();
        return result;
      }
      continue;
    }
    const std::size_t f = c.indexes[0];
    struct Rec {
      std::size_t j;
      double score;
      std::int64_t uncovered;
    };
    std::vector<Rec> recs;
    for (std::size_t j = 0; j < sets.size(); ++j) {
      if (!sets[j].indexes.empty() && sets[j].indexes.back() >= f) break;
      if (auto r = extend(sets[j], f)) recs.push_back({j, r->first, r->second});
    }
    double best = 0.0;
    std::int64_t best_uncovered = c.uncovered;
    for (const Rec& r : recs) {
      if (r.score > best) {
        best = r.score;
        best_uncovered = r.uncovered;
      } else if (r.score == best) {
        best_uncovered = std::min(best_uncovered, r.uncovered);
      }
    }
    for (const Rec& r : recs) {
      // Adds the loss of reaching f through this set to what the later part already lost: best
      // 900, score 895 and an earlier loss of 3 give 8.
      const double drop = best - r.score + c.score_drop;
      if (drop > threshold) continue;
      Putative next;
      next.indexes.push_back(sets[r.j].indexes.empty() ? kMarker : sets[r.j].indexes.back());
      next.indexes.insert(next.indexes.end(), c.indexes.begin(), c.indexes.end());
      next.score_drop = drop;
      // Takes the new front part's count and adds the change the later part made relative to the
      // best front part, so the later part is not scored again.
      next.uncovered = r.uncovered + (c.uncovered - best_uncovered);
      heap.push(std::move(next));
    }
  }
  result.ambiguous = true;
  return result;
}

std::set<std::size_t> get_used_indexes(const std::vector<ScoredSet>& sets) {
  std::set<std::size_t> used;
  for (const auto& s : sets) used.insert(s.indexes.begin(), s.indexes.end());
  return used;
}

}  // namespace orvan::asmqual::ca
