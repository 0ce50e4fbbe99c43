/*
 * Aligns two sequences by growing edit cost instead of filling a score matrix. For each distance
 * and diagonal it keeps the furthest offset reached, slides over equal letters with
 * find_first_mismatch, and drops diagonals that fall too far behind an earlier best score.
 * Diagonal k holds the points with q - s = k - origin, and rows store s, the offset in the second
 * sequence. GreedyAlignMem carries rows and best scores from call to call.
 * lsearch_affine_greedy_align hands over to lsearch_greedy_align when both gap costs are zero, and
 * greedy_gapped_alignment joins one extension to each side of a start point.
 */
#include "orvan/search/align/greedy.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "orvan/search/stat/convert.hpp"

namespace orvan::search {
namespace {

// Still negative after the + 1 of a mismatch or deletion, so an offset derived from a missing
// entry fails the s < 0 test.
constexpr std::int32_t kInvalid = -2;
// An empty range has its lower bound far above its upper one: it contains no diagonal and has no
// effect when ranges are joined with min and max.
constexpr std::int32_t kEmptyLower = 100000000;
constexpr std::int32_t kEmptyUpper = -100000000;

// A row seen through the diagonals it holds: entries [lo, hi) at data[0..); outside them a
// row reads as invalid and takes no writes, as a whole row would outside what was written.
struct RowRef {
  std::int32_t* data;
  std::int64_t lo, hi;
};
inline std::int32_t row_at(const RowRef& row, std::int64_t k) {
  return k < row.lo || k >= row.hi ? kInvalid : row.data[k - row.lo];
}
inline void row_set(const RowRef& row, std::int64_t k, std::int32_t v) {
  if (k >= row.lo && k < row.hi) row.data[k - row.lo] = v;
}
inline RowRef whole(std::vector<std::int32_t>& row) { return {row.data(), 0, static_cast<std::int64_t>(row.size())}; }

// Reads outside the vector give 0 and vec_set drops such writes, so score indexes need no check at
// each use.
inline std::int32_t vec_at(const std::vector<std::int32_t>& v, std::int64_t i) {
  return (i >= 0 && i < static_cast<std::int64_t>(v.size())) ? v[static_cast<std::size_t>(i)] : 0;
}
inline void vec_set(std::vector<std::int32_t>& v, std::int64_t i, std::int32_t x) {
  if (i >= 0 && i < static_cast<std::int64_t>(v.size())) v[static_cast<std::size_t>(i)] = x;
}

// Smallest q + s worth keeping. A point scores (q + s) * half - cost, which must reach best_before
// - xdrop. Cost 15, best 10, xdrop 20 and half 2 give 2.5, rounded up to 3. Since half is a
// divisor, match must be at least 2.
std::int32_t xdrop_threshold(std::int64_t cost, std::int32_t best_before, std::int32_t xdrop, std::int32_t half) {
  return saturate_i32(std::ceil(static_cast<double>(cost + best_before - xdrop) / static_cast<double>(half)));
}

}  // namespace

// Rows have room for max_d diagonals on each side of origin plus a margin: max_d 100 gives origin
// 102 and width 206. max_score is longer than max_d because lsearch_greedy_align stores its scores
// shifted by xdrop_offset.
GreedyAlignMem GreedyAlignMem::new_nonaff(std::int32_t max_d, std::int32_t xdrop, std::int32_t match,
                                          std::int32_t mismatch) {
  GreedyAlignMem mem;
  const std::int32_t d_diff = (xdrop + match / 2) / (match + mismatch);
  mem.row_width = 2 * static_cast<std::size_t>(max_d) + 6;
  mem.origin = static_cast<std::size_t>(max_d) + 2;
  mem.max_d = max_d;
  mem.xdrop = xdrop;
  mem.last_offsets.assign(2, std::vector<std::int32_t>(mem.row_width, kInvalid));
  mem.max_score.assign(static_cast<std::size_t>(max_d + d_diff + 3), 0);
  return mem;
}

// Reduces the costs by their common divisor as lsearch_affine_greedy_align does, so the sizes fit
// only the scores that call works with. Match 2, mismatch 4, gap_open 0 and gap_extend 2 give
// costs 6, 0 and 3, reduced to 2, 0 and 1; max_d 100 then needs a depth of 102.
GreedyAlignMem GreedyAlignMem::new_aff(std::int32_t max_d, std::int32_t xdrop, std::int32_t match,
                                       std::int32_t mismatch, std::int32_t gap_open, std::int32_t gap_extend) {
  GreedyAlignMem mem;
  std::int32_t op = match + mismatch, open = gap_open, ext = gap_extend + match / 2;
  lsearch_gcd3_mut(op, open, ext);
  const std::int32_t max_cost = std::max(op, open + ext);
  const std::size_t depth = static_cast<std::size_t>(max_d) * static_cast<std::size_t>(ext) + 2;
  mem.row_width = 2 * static_cast<std::size_t>(max_d) + 6;
  mem.origin = static_cast<std::size_t>(max_d) + 2;
  mem.max_d = max_d;
  mem.xdrop = xdrop;
  // At most 2048 rows are kept. Later distances have no row, and usable() treats them as no source
  // at all.
  mem.affine_rows.assign(std::min<std::size_t>(depth, 2048), std::vector<GreedyOffset>(mem.row_width));
  // Bounds are indexed by distance plus the largest single cost, hence the extra entries.
  mem.diag_lower.assign(depth + static_cast<std::size_t>(max_cost), kEmptyLower);
  mem.diag_upper.assign(depth + static_cast<std::size_t>(max_cost), kEmptyUpper);
  const std::int32_t q = op >= 2 ? op : 1;
  mem.max_score.assign(static_cast<std::size_t>((xdrop + match / 2) / q) + depth + 1, 0);
  return mem;
}

// Row d runs from origin - d - 2 to origin + d + 2, because the next distance marks entries just
// outside its own range in this row. With origin 102, distance 3 covers 97 up to but not including
// 108, which is 11 entries.
std::int64_t GreedyAlignMem::band_lo(std::int64_t d) const {
  return std::max<std::int64_t>(static_cast<std::int64_t>(origin) - d - 2, 0);
}

std::int64_t GreedyAlignMem::band_hi(std::int64_t d) const {
  return std::min<std::int64_t>(static_cast<std::int64_t>(origin) + d + 3, static_cast<std::int64_t>(row_width));
}

// Clears only the rows and diagonals that earlier calls touched, then the whole of max_score.
// Affine rows and diagonal bounds can stay: lsearch_affine_greedy_align sets the bounds of a
// distance before a later one reads it, and reads nothing outside them.
void GreedyAlignMem::prepare_reuse() {
  for (std::size_t r = 0; r < std::min(band_rows_touched, band_rows.size()); ++r)
    std::fill(band_rows[r].begin(), band_rows[r].end(), kInvalid);
  band_rows_touched = 0;
  const std::size_t rows = std::min(rows_touched, last_offsets.size());
  // Distance d writes diagonals origin - d .. origin + d and marks one more on each side.
  const std::size_t reach = static_cast<std::size_t>(std::max(distance_reached, 0)) + 2;
  const std::size_t lo = origin > reach ? origin - reach : 0;
  const std::size_t hi = std::min(row_width, origin + reach + 1);
  for (std::size_t r = 0; r < rows && lo < hi; ++r) {
    auto& row = last_offsets[r];
    std::fill(row.begin() + static_cast<std::ptrdiff_t>(lo), row.begin() + static_cast<std::ptrdiff_t>(hi), kInvalid);
  }
  std::fill(max_score.begin(), max_score.end(), 0);
  rows_touched = 0;
  distance_reached = 0;
}

// Zero arguments are allowed, as the divisor of 0 and a value is that value. With three zeros the
// result is 0 and nothing is divided.
std::int32_t lsearch_gcd3_mut(std::int32_t& a, std::int32_t& b, std::int32_t& c) {
  const std::int32_t g = std::gcd(std::gcd(std::abs(a), std::abs(b)), std::abs(c));
  if (g > 1) {
    a /= g;
    b /= g;
    c /= g;
  }
  return g;
}

// Counts equal letters from the two starts onwards. seq1 holds one letter a byte. seq2 does so too
// when rem is 4; otherwise it packs four to a byte, and rem is the number of letters to skip at
// its front. With reverse the starts count from the ends, so start 0 is the last letter. A letter
// above 3 in seq1 ends the run even if seq2 holds the same value.
std::int32_t find_first_mismatch(std::span<const std::uint8_t> seq1, std::int32_t len1,
                                 std::span<const std::uint8_t> seq2, std::int32_t len2, std::int32_t start1,
                                 std::int32_t start2, bool reverse, std::uint8_t rem) {
  if (start1 >= len1 || start2 >= len2) return 0;
  std::int32_t i = 0;
  if (rem == 4) {
    // Two letters a byte each: eight columns at a time, up to the first byte that differs or
    // holds no base in the first sequence (its first byte in reading order: the lowest one
    // read forwards, the highest read backwards); the letters left go one by one below.
    const std::int32_t n = std::min(len1 - start1, len2 - start2);
    constexpr std::uint64_t kNotBase = 0xFCFCFCFCFCFCFCFCull;
    while (i + 8 <= n) {
      std::uint64_t a = 0, b = 0;
      if (reverse) {
        std::memcpy(&a, seq1.data() + (len1 - start1 - i - 8), 8);
        std::memcpy(&b, seq2.data() + (len2 - start2 - i - 8), 8);
      } else {
        std::memcpy(&a, seq1.data() + (start1 + i), 8);
        std::memcpy(&b, seq2.data() + (start2 + i), 8);
      }
      // Forwards, a first difference in byte 3 has its lowest set bit between 24 and 31, and
      // dividing by 8 gives 3. Matching bit order to letter order like this needs a little-endian
      // machine.
      const std::uint64_t stop = (a ^ b) | (a & kNotBase);
      if (stop != 0) return i + (reverse ? __builtin_clzll(stop) : __builtin_ctzll(stop)) / 8;
      i += 8;
    }
  }
  while (start1 + i < len1 && start2 + i < len2) {
    const std::int64_t p1 = reverse ? static_cast<std::int64_t>(len1) - 1 - start1 - i : start1 + i;
    const std::int64_t p2 = reverse ? static_cast<std::int64_t>(len2) - 1 - start2 - i : start2 + i;
    const std::uint8_t c1 = seq1[static_cast<std::size_t>(p1)];
    std::uint8_t c2;
    if (rem == 4) {
      c2 = seq2[static_cast<std::size_t>(p2)];
    } else {
      // The first letter of a packed byte sits in its top two bits. Position 6 with rem 1 gives j
      // 7: byte 1, shifted by 0.
      const std::int64_t j = p2 + rem;
      c2 = static_cast<std::uint8_t>((seq2[static_cast<std::size_t>(j / 4)] >> (6 - 2 * (j % 4))) & 3);
    }
    if (c1 > 3 || c1 != c2) break;
    ++i;
  }
  return i;
}

// Returns the distance of the best extension, where a mismatch, an inserted letter and a deleted
// letter count 1 each, or -1 once max_d is reached. The distance is not a score; a caller has to
// work that out from the extents. match should be even, since half of it is credited for each
// letter. seed receives the longest run of equal letters met, the first one on a tie.
std::int32_t lsearch_greedy_align(std::span<const std::uint8_t> seq1, std::int32_t len1,
                                  std::span<const std::uint8_t> seq2, std::int32_t len2, bool reverse,
                                  std::int32_t xdrop, std::int32_t match, std::int32_t mismatch, std::int32_t& extent1,
                                  std::int32_t& extent2, GreedyAlignMem& mem, GapPrelimEditBlock* block,
                                  std::uint8_t rem, GreedySeed& seed) {
  const std::int32_t mc = match + mismatch;
  const std::int32_t half = match / 2;
  // The score of distance d is stored at xdrop_offset + d, so index d holds the best score from
  // xdrop_offset distances earlier, or 0 near the start. Xdrop 20, match 2 and mismatch 3 give 21
  // / 5 + 1 = 5, so distance 7 is measured against distance 2.
  const std::int64_t xdrop_offset = (xdrop + half) / mc + 1;
  const std::int64_t origin = static_cast<std::int64_t>(mem.origin);
  const std::int32_t max_d = mem.max_d;
  std::vector<std::int32_t>& max_score = mem.max_score;
  for (std::int64_t i = 0; i < std::min<std::int64_t>(static_cast<std::int64_t>(max_score.size()), xdrop_offset); ++i)
    max_score[static_cast<std::size_t>(i)] = 0;

  auto ffm = [&](std::int64_t q, std::int64_t s) {
    return find_first_mismatch(seq1, len1, seq2, len2, static_cast<std::int32_t>(q), static_cast<std::int32_t>(s),
                               reverse, rem);
  };
  const std::int32_t run = ffm(0, 0);
  extent1 = extent2 = run;
  seed = {0, 0, run};
  if (run >= len1 || run >= len2) {
    if (block != nullptr && run > 0) block->add(GapEditOp::Substitution, run);
    return 0;
  }
  // With a traceback every distance keeps its row, which holds only the diagonals that
  // distance can reach (distance d: origin - d .. origin + d, and a margin); rows are added
  // as the distance grows, so that the work space stays as small as the alignments need.
  // Without one, two whole rows serve the distances in turn.
  auto need_rows = [&](std::size_t need) {
    while (mem.band_rows.size() < need) {
      const auto d = static_cast<std::int64_t>(mem.band_rows.size());
      mem.band_rows.emplace_back(static_cast<std::size_t>(mem.band_hi(d) - mem.band_lo(d)), kInvalid);
    }
    mem.band_rows_touched = std::max(mem.band_rows_touched, need);
  };
  if (block != nullptr) {
    need_rows(1);
  } else {
    mem.rows_touched = std::max<std::size_t>(mem.rows_touched, 2);
  }
  auto row = [&](std::int64_t d) -> RowRef {
    if (block == nullptr) return whole(mem.last_offsets[static_cast<std::size_t>(d % 2)]);
    std::vector<std::int32_t>& r = mem.band_rows[static_cast<std::size_t>(d)];
    const std::int64_t lo = mem.band_lo(d);
    return {r.data(), lo, lo + static_cast<std::int64_t>(r.size())};
  };

  row_set(row(0), origin, run);
  vec_set(max_score, xdrop_offset, match * run);
  std::int64_t lower = origin - 1, upper = origin + 1;
  std::int32_t best_dist = 0;
  std::int64_t best_diag = origin;
  bool end1 = false, end2 = false;

  for (std::int32_t d = 1;; ++d) {
    if (d == max_d) return -1;
    mem.distance_reached = std::max(mem.distance_reached, d);
    // Row d has to exist before row(d) indexes it.
    if (block != nullptr) need_rows(static_cast<std::size_t>(d) + 1);
    const RowRef prev = row(d - 1);
    const RowRef cur = row(d);
    // Rows may still hold offsets of earlier distances or calls. Marking the entries at the edges
    // of the range as invalid keeps the reads of k - 1 and k + 1 below from picking these up.
    if (lower > 0) row_set(prev, lower - 1, kInvalid);
    row_set(prev, lower, kInvalid);
    row_set(prev, upper, kInvalid);
    row_set(prev, upper + 1, kInvalid);
    const std::int32_t xdrop_score =
        xdrop_threshold(static_cast<std::int64_t>(mc) * d, vec_at(max_score, d), xdrop, half);
    const std::int64_t k_from = lower, k_to = upper;
    std::int64_t max_len = 0, diag_d = origin;
    for (std::int64_t k = k_from; k <= k_to; ++k) {
      // A deletion comes from k + 1 and a mismatch from k, and both use up a letter of the second
      // sequence; an insertion comes from k - 1 and uses none. Offsets 7, 9 and 8 at k + 1, k and
      // k - 1 give max(9 + 1, 8) = 10.
      std::int64_t s = std::max(row_at(prev, k + 1), row_at(prev, k)) + 1;
      s = std::max<std::int64_t>(s, row_at(prev, k - 1));
      const std::int64_t q = s + k - origin;
      if (s < 0 || q + s < xdrop_score) {
        // A diagonal dropped at the low edge narrows the range. Further in, it must be written as
        // invalid, because the row can hold an older offset there.
        if (k == lower) {
          ++lower;
        } else {
          row_set(cur, k, kInvalid);
        }
        continue;
      }
      const std::int32_t r = ffm(q, s);
      if (r > seed.run_length) seed = {static_cast<std::int32_t>(q), static_cast<std::int32_t>(s), r};
      row_set(cur, k, static_cast<std::int32_t>(s + r));
      if (q + r + s + r > max_len) {
        max_len = q + r + s + r;
        diag_d = k;
      }
      // A diagonal at the end of a sequence has no letters left to match, so the range is cut
      // beside it. end1 and end2 are never cleared, which stops the range from widening on that
      // side again.
      if (q + r >= len1) {
        upper = k - 1;
        end1 = true;
      } else {
        upper = k;
      }
      if (s + r >= len2) {
        lower = k + 1;
        end2 = true;
      }
    }
    // Half a match for each letter used on either sequence, less mc for each edit. With match 2,
    // mismatch 3, 40 letters and two edits this is 40 - 10 = 30, the same as 18 matches and 2
    // mismatches.
    const std::int64_t score_d = max_len * half - static_cast<std::int64_t>(d) * mc;
    const std::int32_t before = vec_at(max_score, xdrop_offset + d - 1);
    // On a tie the larger distance wins. Otherwise the earlier best is carried forward, so stored
    // scores never fall as the distance grows.
    if (score_d >= before) {
      vec_set(max_score, xdrop_offset + d, static_cast<std::int32_t>(score_d));
      best_dist = d;
      best_diag = diag_d;
      extent2 = row_at(cur, diag_d);
      extent1 = static_cast<std::int32_t>(extent2 + diag_d - origin);
    } else {
      vec_set(max_score, xdrop_offset + d, before);
    }
    if (lower > upper) break;
    if (!end2) --lower;
    if (!end1) ++upper;
  }
  if (block == nullptr) return best_dist;

  // Walks back from the best end to distance 0, so the block receives the edits last one first.
  // prelim_to_edit_script counts on this order when it reverses its right-hand block.
  std::int64_t k = best_diag;
  std::int64_t s_off = extent2;
  for (std::int32_t d = best_dist; d >= 1; --d) {
    const RowRef prev = row(d - 1);
    const std::int32_t a = row_at(prev, k - 1), b = row_at(prev, k), c = row_at(prev, k + 1);
    std::int64_t pk;
    // Repeats the choice of the forward step. An insertion adds no letter to the offset, so a has
    // to be at least one more than b and c to equal their result, and it wins that tie. Between
    // equal b and c the deletion is taken.
    if (a > std::max(b, c)) {
      pk = k - 1;
    } else if (c >= b) {
      pk = k + 1;
    } else {
      pk = k;
    }
    const std::int64_t sp = row_at(prev, pk);
    const std::int64_t run_len = s_off - sp;
    // The mismatched column is part of the substitution run. A deletion has used one of the
    // run_len letters itself, hence the - 1 in its case.
    if (pk == k) {
      if (run_len >= 1) block->add(GapEditOp::Substitution, static_cast<std::int32_t>(run_len));
    } else if (pk == k - 1) {
      if (run_len > 0) block->add(GapEditOp::Substitution, static_cast<std::int32_t>(run_len));
      block->add(GapEditOp::Insertion, 1);
    } else {
      if (run_len - 1 > 0) block->add(GapEditOp::Substitution, static_cast<std::int32_t>(run_len - 1));
      block->add(GapEditOp::Deletion, 1);
    }
    k = pk;
    s_off = sp;
  }
  // The equal letters found before the first edit belong to no step of the walk and are added
  // last.
  const std::int32_t first_run = row_at(row(0), origin);
  if (first_run != 0) block->add(GapEditOp::Substitution, first_run);
  return best_dist;
}

// Returns a score, or -1 when the distance limit is passed. With both gap costs zero it returns
// the distance from lsearch_greedy_align instead, and without a block mem then needs the two
// last_offsets rows that new_nonaff makes. For an odd match all scores are doubled so that match /
// 2 is exact; the score returned is then doubled as well, and greedy_gapped_alignment halves it.
std::int32_t lsearch_affine_greedy_align(std::span<const std::uint8_t> seq1, std::int32_t len1,
                                         std::span<const std::uint8_t> seq2, std::int32_t len2, bool reverse,
                                         std::int32_t xdrop, std::int32_t match, std::int32_t mismatch,
                                         std::int32_t gap_open, std::int32_t gap_extend, std::int32_t& extent1,
                                         std::int32_t& extent2, GreedyAlignMem& mem, GapPrelimEditBlock* block,
                                         std::uint8_t rem, GreedySeed& seed) {
  if (match % 2 != 0) {
    match *= 2;
    mismatch *= 2;
    gap_open *= 2;
    gap_extend *= 2;
    xdrop *= 2;
  }
  if (gap_open == 0 && gap_extend == 0)
    return lsearch_greedy_align(seq1, len1, seq2, len2, reverse, xdrop, match, mismatch, extent1, extent2, mem, block,
                                rem, seed);

  // Scores credit half a match for each letter used. A mismatched pair uses two letters and a gap
  // letter one, so their costs take back a whole match and half a match.
  std::int32_t op = match + mismatch, open = gap_open, ext = gap_extend + match / 2;
  // Distances count cost units divided by the common divisor; one unit is worth `unit` of
  // score.
  const std::int32_t unit = std::max(1, lsearch_gcd3_mut(op, open, ext));
  const std::int32_t goe = open + ext;
  const std::int32_t max_penalty = std::max(op, goe);
  const std::int32_t half = match / 2;
  const std::int64_t xdrop_offset = (xdrop + half) / op + 1;
  const std::int64_t origin = static_cast<std::int64_t>(mem.origin);
  std::vector<std::int32_t>& max_score = mem.max_score;
  for (std::int64_t i = 0; i < xdrop_offset; ++i) vec_set(max_score, i, 0);

  auto ffm = [&](std::int64_t q, std::int64_t s) {
    return find_first_mismatch(seq1, len1, seq2, len2, static_cast<std::int32_t>(q), static_cast<std::int32_t>(s),
                               reverse, rem);
  };
  const std::int32_t run = ffm(0, 0);
  extent1 = extent2 = run;
  seed = {0, 0, run};
  if (run >= len1 || run >= len2) {
    if (block != nullptr && run > 0) block->add(GapEditOp::Substitution, run);
    return match * run;
  }

  auto& rows = mem.affine_rows;
  const std::int64_t nrows = static_cast<std::int64_t>(rows.size());
  auto bound_ok = [&](std::int64_t d) {
    return max_penalty + d >= 0 && max_penalty + d < static_cast<std::int64_t>(mem.diag_lower.size()) &&
           max_penalty + d < static_cast<std::int64_t>(mem.diag_upper.size());
  };
  auto lower_of = [&](std::int64_t d) -> std::int32_t& {
    return mem.diag_lower[static_cast<std::size_t>(max_penalty + d)];
  };
  auto upper_of = [&](std::int64_t d) -> std::int32_t& {
    return mem.diag_upper[static_cast<std::size_t>(max_penalty + d)];
  };
  for (std::int64_t i = -max_penalty; i < 0; ++i)
    if (bound_ok(i)) {
      lower_of(i) = kEmptyLower;
      upper_of(i) = kEmptyUpper;
    }
  // A source distance is usable for diagonal k when it exists and k lies in its live range.
  auto usable = [&](std::int64_t d, std::int64_t k) {
    return d >= 0 && bound_ok(d) && d < nrows && k >= lower_of(d) && k <= upper_of(d) && k >= 0 &&
           k < static_cast<std::int64_t>(mem.row_width);
  };
  auto norm = [](std::int32_t v) { return v < -1 ? kInvalid : v; };
  auto diag_end = [&](std::int64_t d, std::int64_t k) {
    return usable(d, k) ? norm(rows[static_cast<std::size_t>(d)][static_cast<std::size_t>(k)].diag_end) : kInvalid;
  };
  auto ins_end = [&](std::int64_t d, std::int64_t k) {
    return usable(d, k) ? norm(rows[static_cast<std::size_t>(d)][static_cast<std::size_t>(k)].ins_end) : kInvalid;
  };
  auto del_end = [&](std::int64_t d, std::int64_t k) {
    return usable(d, k) ? norm(rows[static_cast<std::size_t>(d)][static_cast<std::size_t>(k)].del_end) : kInvalid;
  };

  if (nrows > 0) {
    std::fill(rows[0].begin(), rows[0].end(), GreedyOffset{});
    rows[0][static_cast<std::size_t>(origin)] = {run, kInvalid, kInvalid};
  }
  vec_set(max_score, xdrop_offset, match * run);
  if (bound_ok(0)) {
    lower_of(0) = static_cast<std::int32_t>(origin);
    upper_of(0) = static_cast<std::int32_t>(origin);
  }
  std::int32_t nonempty = 1;
  std::int64_t lower = origin - 1, upper = origin + 1;
  std::int64_t lower_clamp = 0, upper_clamp = 0;
  std::int32_t best_dist = 0;

  for (std::int64_t d = 1;; ++d) {
    if (d > static_cast<std::int64_t>(mem.max_d) * ext) return -1;
    std::int32_t xdrop_score = xdrop_threshold(static_cast<std::int64_t>(unit) * d, vec_at(max_score, d), xdrop, half);
    if (xdrop_score < 0) xdrop_score = 0;
    GreedyOffset* cur = d < nrows ? rows[static_cast<std::size_t>(d)].data() : nullptr;
    std::int64_t max_len = 0, diag_d = origin;
    std::int64_t cur_lower = lower, last_alive = kEmptyUpper;
    bool alive = false;
    for (std::int64_t k = lower; k <= upper; ++k) {
      const bool in_row = cur != nullptr && k >= 0 && k < static_cast<std::int64_t>(mem.row_width);
      // A gap is either opened from a finished diagonal, goe back, or lengthened from an open gap,
      // ext back. Only the deletion moves on in the second sequence, and the test keeps a missing
      // source at kInvalid instead of raising it to -1.
      std::int32_t del = std::max(diag_end(d - goe, k + 1), del_end(d - ext, k + 1));
      if (del != kInvalid) del += 1;
      const std::int32_t ins = std::max(diag_end(d - goe, k - 1), ins_end(d - ext, k - 1));
      if (in_row) {
        cur[k].del_end = del;
        cur[k].ins_end = ins;
      }
      std::int64_t s = std::max(ins, del);
      s = std::max<std::int64_t>(s, static_cast<std::int64_t>(diag_end(d - op, k)) + 1);
      const std::int64_t q = s + k - origin;
      if (s < 0 || q + s < xdrop_score) {
        if (k == cur_lower) {
          ++cur_lower;
        } else if (in_row) {
          cur[k].diag_end = kInvalid;
        }
        continue;
      }
      const std::int32_t r = ffm(q, s);
      if (r > seed.run_length) seed = {static_cast<std::int32_t>(q), static_cast<std::int32_t>(s), r};
      if (in_row) cur[k].diag_end = static_cast<std::int32_t>(s + r);
      if (q + r + s + r > max_len) {
        max_len = q + r + s + r;
        diag_d = k;
      }
      alive = true;
      last_alive = k;
      // The second sequence is used up here, so later distances start above this diagonal.
      // cur_lower keeps k itself in range, because an insertion on k + 1 still reads it.
      if (s + r >= len2) {
        lower_clamp = k + 1;
        cur_lower = k;
      }
      if (q + r >= len1) upper_clamp = k - 1;
    }
    const std::int64_t score_d = max_len * half - static_cast<std::int64_t>(unit) * d;
    const std::int32_t before = vec_at(max_score, xdrop_offset + d - 1);
    // Only a strictly better score replaces the best, so on a tie the smaller distance stays,
    // unlike in lsearch_greedy_align.
    if (score_d > before) {
      vec_set(max_score, xdrop_offset + d, static_cast<std::int32_t>(score_d));
      best_dist = static_cast<std::int32_t>(d);
      extent2 = (cur != nullptr && diag_d >= 0 && diag_d < static_cast<std::int64_t>(mem.row_width))
                    ? cur[diag_d].diag_end
                    : extent2;
      extent1 = static_cast<std::int32_t>(extent2 + diag_d - origin);
    } else {
      vec_set(max_score, xdrop_offset + d, before);
    }
    if (bound_ok(d)) {
      if (alive) {
        lower_of(d) = static_cast<std::int32_t>(cur_lower);
        upper_of(d) = static_cast<std::int32_t>(last_alive);
      } else {
        lower_of(d) = kEmptyLower;
        upper_of(d) = kEmptyUpper;
      }
    }
    // Counts the live distances that a later one can still build on. No step costs more than
    // max_penalty, so the distance that far back drops out of the count. At zero nothing can be
    // extended, and the best score is final.
    if (alive) ++nonempty;
    if (d >= max_penalty && bound_ok(d - max_penalty) && lower_of(d - max_penalty) <= upper_of(d - max_penalty))
      --nonempty;
    if (nonempty == 0) return vec_at(max_score, xdrop_offset + best_dist);

    // The next distance can only be reached from these three sources, so its range is their joint
    // range and one diagonal more on each side, as a gap step moves by one.
    std::int64_t next_lower = kEmptyLower, next_upper = kEmptyUpper;
    bool any = false;
    for (std::int64_t src : {d + 1 - goe, d + 1 - ext, d + 1 - op}) {
      if (src < 0 || !bound_ok(src)) continue;
      any = true;
      next_lower = std::min<std::int64_t>(next_lower, lower_of(src));
      next_upper = std::max<std::int64_t>(next_upper, upper_of(src));
    }
    if (any && next_lower <= next_upper) {
      lower = next_lower - 1;
      upper = next_upper + 1;
    } else {
      // An empty range skips the next distance but not the loop, since a later one may have a live
      // source. With op 5, open 5 and ext 3, distance 2 has no source while distance 3 can build
      // on distance 0.
      lower = 1;
      upper = 0;
    }
    if (lower_clamp > 0) lower = std::max(lower, lower_clamp);
    if (upper_clamp > 0) upper = std::min(upper, upper_clamp);
  }
}

// Returns query start and end, subject start and end, score, q_off and s_off, with ends exclusive.
// Both offsets must lie within their sequences or at their ends. The letters at the offsets belong
// to the right half; the left half is read backwards from the letters before them.
// mismatch_penalty may have either sign. If one half gives up with -1, all seven values are 0.
std::array<std::int32_t, 7> greedy_gapped_alignment(std::span<const std::uint8_t> query,
                                                    std::span<const std::uint8_t> subject, std::int32_t q_off,
                                                    std::int32_t s_off, std::int32_t xdrop, std::int32_t match,
                                                    std::int32_t mismatch_penalty, std::int32_t gap_open,
                                                    std::int32_t gap_extend, GreedyAlignMem& mem) {
  const std::int32_t p = std::abs(mismatch_penalty);
  GreedySeed seed;
  std::int32_t q_r = 0, s_r = 0, q_l = 0, s_l = 0;
  const auto qr = query.subspan(static_cast<std::size_t>(q_off));
  const auto sr = subject.subspan(static_cast<std::size_t>(s_off));
  const std::int32_t right =
      lsearch_affine_greedy_align(qr, static_cast<std::int32_t>(qr.size()), sr, static_cast<std::int32_t>(sr.size()),
                                  false, xdrop, match, p, gap_open, gap_extend, q_r, s_r, mem, nullptr, 4, seed);
  if (right == -1) return {};
  const auto ql = query.first(static_cast<std::size_t>(q_off));
  const auto sl = subject.first(static_cast<std::size_t>(s_off));
  const std::int32_t left = lsearch_affine_greedy_align(ql, q_off, sl, s_off, true, xdrop, match, p, gap_open,
                                                        gap_extend, q_l, s_l, mem, nullptr, 4, seed);
  if (left == -1) return {};
  const std::int64_t total = static_cast<std::int64_t>(right) + left;
  std::int64_t score;
  // The halves returned distances here, so the score comes from the letters used. Match 1, penalty
  // 2, 80 letters in all and a total distance of 2 give 40 - 6 = 34.
  if (gap_open == 0 && gap_extend == 0) {
    score = static_cast<std::int64_t>(match) * (static_cast<std::int64_t>(q_r) + s_r + q_l + s_l) / 2 -
            static_cast<std::int64_t>(match + p) * total;
  } else {
    // Each half was scored with doubled values when match is odd, so the sum is halved.
    score = match % 2 != 0 ? total / 2 : total;
  }
  return {q_off - q_l, q_off + q_r, s_off - s_l, s_off + s_r, static_cast<std::int32_t>(score), q_off, s_off};
}

}  // namespace orvan::search
