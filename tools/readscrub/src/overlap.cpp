/*
 * Finds where the first read of a pair meets the reverse complement of the second, then uses that
 * position to join the two reads or to repair bases. The search slides one sequence along the
 * other and yields a signed offset, a length and a difference count: a positive offset counts
 * bases of the first read before the overlap, a negative one counts bases of the reverse
 * complement before it. Merging and correction take that result together with the reads, so the
 * reads must still have the sequences it was computed from.
 */
#include "orvan/readscrub/overlap.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orvan/base/nucleotide.hpp"
#include "orvan/readscrub/simd.hpp"

namespace orvan::readscrub {

namespace {

// The percentage is truncated, not rounded, and the smaller limit wins. With diff_limit 5 and
// percent 20, n = 20 gives 4, while n = 30 gives 6 and is held to 5.
[[gnu::always_inline]] inline std::int32_t limit_for(std::int32_t diff_limit, std::int64_t n, double percent) {
  const double x = static_cast<double>(n) * percent;
  // This runs for every offset of every pair: when x / 100 is surely above the fixed limit (the
  // division is monotone and (diff_limit + 2) * 100 / 100 is exact), the answer is the fixed limit
  // without the division.
  if (x >= (static_cast<double>(diff_limit) + 2.0) * 100.0) return diff_limit;
  double v = x / 100.0;
  std::int32_t p;
  // NaN fails the early comparison too and arrives here. It and values outside the int32 range are
  // handled apart because converting them to an integer is undefined behaviour.
  if (std::isnan(v)) {
    p = 0;
  } else if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    p = std::numeric_limits<std::int32_t>::max();
  } else if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    p = std::numeric_limits<std::int32_t>::min();
  } else {
    p = static_cast<std::int32_t>(v);
  }
  return std::min(diff_limit, p);
}

// Compares a[i] with b[i] for i < n; false when the offset is given up. An offset is given up
// as soon as a difference within the first 50 positions exceeds the limit, so the first 50
// positions are counted with an early stop and the rest in full.
bool try_offset(const char* a, const char* b, std::int64_t n, std::int32_t limit, std::int32_t& diff) {
  const std::int64_t head = std::min<std::int64_t>(n, 50);
  simd::BoundedMismatches first = simd::count_mismatches_bounded_avx2(a, b, static_cast<std::size_t>(head), limit);
  if (!first.within) return false;
  std::int32_t d = first.mismatches;
  if (n > head) {
    // The tail is counted with the largest possible limit, so it cannot cause a rejection; its
    // count only adds to diff.
    d += simd::count_mismatches_bounded_avx2(a + head, b + head, static_cast<std::size_t>(n - head),
                                             std::numeric_limits<std::int32_t>::max())
             .mismatches;
  }
  diff = d;
  // Past 50 positions the total may exceed the limit: with limit 5, 3 differences in the head and
  // 10 after it are accepted, and diff is 13.
  return n > 50 || d <= limit;
}

// Capitals out; a byte other than A C G T (either case) becomes N.
constexpr auto kMateComplement =
    base::nucleotide::complement_table({.iupac = false, .u_as_t = false, .other = 'N', .capitals = true});
// The cast keeps bytes above 127 from becoming a negative index where char is signed.
char complement(char c) { return kMateComplement[static_cast<unsigned char>(c)]; }

}  // namespace

namespace overlap {

// Lets longer have one extra base at the best place. A[i] counts differences up to i without a
// shift, B[i] those from i on with longer shifted by one. For ACGT against AGT, n = 3, A is 0 1 2
// and B is 1 0 0, so skipping the C costs A[0] + B[1] = 0. The answer is -1 when no placement
// stays within limit.
std::int32_t diff_with_one_insertion(std::string_view longer, std::string_view shorter, std::size_t n,
                                     std::int32_t limit) {
  if (longer.size() < n + 1 || shorter.size() < n || n == 0) return -1;
  std::vector<std::int32_t> A(n), B(n);
  std::int32_t acc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    acc += longer[i] != shorter[i];
    A[i] = acc;
  }
  acc = 0;
  for (std::size_t i = n; i-- > 0;) {
    acc += longer[i + 1] != shorter[i];
    B[i] = acc;
  }
  // Here the extra base is longer[0]; the loop below tries longer[k + 1], and A[n - 1] stands for
  // longer[n].
  std::int32_t best = B[0];
  for (std::size_t k = 0; k + 1 < n; ++k) {
    best = std::min(best, A[k] + B[k + 1]);
    // A never decreases, so no later split can come back under the limit.
    if (A[k] > limit) break;
  }
  best = std::min(best, A[n - 1]);
  return best > limit ? -1 : best;
}

// The first offset that passes is returned, not the best one: offsets from 0 up, then negative
// ones, and gapped placements only after all ungapped ones failed.
OverlapInfo analyze_rc(std::string_view seq1, std::string_view rc2, std::int32_t diff_limit,
                       std::int32_t overlap_require, double diff_percent, bool allow_gap) {
  const std::int64_t L1 = static_cast<std::int64_t>(seq1.size());
  const std::int64_t L2 = static_cast<std::int64_t>(rc2.size());
  const std::int64_t R = overlap_require;
  for (std::int64_t o = 0; o < L1 - R; ++o) {
    std::int64_t n = std::min(L1 - o, L2);
    std::int32_t d = 0;
    if (try_offset(seq1.data() + o, rc2.data(), n, limit_for(diff_limit, n, diff_percent), d)) {
      return {static_cast<std::int32_t>(o), static_cast<std::int32_t>(n), d, true};
    }
  }
  for (std::int64_t k = 0; k < L2 - R; ++k) {
    std::int64_t n = std::min(L2 - k, L1);
    std::int32_t d = 0;
    if (try_offset(seq1.data(), rc2.data() + k, n, limit_for(diff_limit, n, diff_percent), d)) {
      return {static_cast<std::int32_t>(-k), static_cast<std::int32_t>(n), d, true};
    }
  }
  if (allow_gap) {
    for (std::int64_t s = 0; s <= L1 - R; ++s) {
      std::int64_t n = std::min(L1 - s, L2);
      // One side is passed with n - 1 bases, so n has to be at least 2 for anything to be
      // compared.
      if (n < R || n < 2) continue;
      std::int32_t lim = limit_for(diff_limit, n, diff_percent);
      auto nn = static_cast<std::size_t>(n);
      std::int32_t e =
          diff_with_one_insertion(seq1.substr(static_cast<std::size_t>(s), nn), rc2.substr(0, nn - 1), nn - 1, lim);
      if (e < 0 || e > lim) {
        e = diff_with_one_insertion(rc2.substr(0, nn), seq1.substr(static_cast<std::size_t>(s), nn - 1), nn - 1, lim);
      }
      if (e >= 0 && e <= lim) return {static_cast<std::int32_t>(s), static_cast<std::int32_t>(n), e, true};
    }
    // Starts at 1 because shift 0 was covered by the loop above.
    for (std::int64_t s = 1; s <= L2 - R; ++s) {
      std::int64_t n = std::min(L2 - s, L1);
      if (n < R || n < 2) continue;
      std::int32_t lim = limit_for(diff_limit, n, diff_percent);
      auto nn = static_cast<std::size_t>(n);
      std::int32_t e =
          diff_with_one_insertion(seq1.substr(0, nn), rc2.substr(static_cast<std::size_t>(s), nn - 1), nn - 1, lim);
      if (e < 0 || e > lim) {
        e = diff_with_one_insertion(rc2.substr(static_cast<std::size_t>(s), nn), seq1.substr(0, nn - 1), nn - 1, lim);
      }
      if (e >= 0 && e <= lim) return {static_cast<std::int32_t>(-s), static_cast<std::int32_t>(n), e, true};
    }
  }
  return {};
}

OverlapInfo analyze(std::string_view seq1, std::string_view seq2, std::int32_t diff_limit, std::int32_t overlap_require,
                    double diff_percent) {
  std::string rc2 = reverse_complement(seq2);
  return analyze_rc(seq1, rc2, diff_limit, overlap_require, diff_percent, false);
}

// Joins the first a bases of r1, the overlap, and what rc2 has beyond it. Two reads of 100 with
// offset 40 and overlap 60 give 40 + 60 + 40 = 140 bases. With offset -20 and overlap 80 the
// result is the 80 shared bases, without the overhangs.
std::optional<Read> merge_reads(const Read& r1, const Read& r2, const OverlapInfo& ov) {
  if (!ov.overlapped) return std::nullopt;
  std::string rc2 = reverse_complement(r2.seq);
  std::string rq2(r2.quality.rbegin(), r2.quality.rend());
  const std::size_t a = static_cast<std::size_t>(std::max(ov.offset, 0));
  const std::size_t b = static_cast<std::size_t>(std::max(-ov.offset, 0));
  const std::size_t O = static_cast<std::size_t>(std::max(ov.overlap_len, 0));
  Read m;
  std::size_t a_take = std::min(a, r1.seq.size());
  m.seq.assign(r1.seq, 0, a_take);
  m.quality.assign(r1.quality, 0, std::min(a_take, r1.quality.size()));
  for (std::size_t i = 0; i < O && a + i < r1.seq.size() && b + i < rc2.size(); ++i) {
    char x = r1.seq[a + i], y = rc2[b + i];
    int qx = static_cast<unsigned char>(r1.quality[a + i]);
    int qy = static_cast<unsigned char>(rq2[b + i]);
    if (x == y) {
      m.seq.push_back(x);
      // Agreeing bases add their Phred+33 scores, removing one of the two offsets: 70 and 60
      // become 97. The cap 126 is the last printable ASCII character.
      m.quality.push_back(static_cast<char>(std::clamp(qx + qy - 33, 0, 126)));
    } else if (qx < qy) {
      m.seq.push_back(y);
      m.quality.push_back(static_cast<char>(qy));
    } else {
      m.seq.push_back(x);
      m.quality.push_back(static_cast<char>(qx));
    }
  }
  if (b + O < rc2.size()) {
    m.seq.append(rc2, b + O);
    m.quality.append(rq2, std::min(b + O, rq2.size()));
  }
  m.name = r1.name + " merged_offset:" + std::to_string(ov.offset) + "_overlap:" + std::to_string(ov.overlap_len) +
           "_diff:" + std::to_string(ov.diff);
  m.strand = "+";
  return m;
}

}  // namespace overlap

namespace basecorrector {

// r2 keeps its own orientation, so i1 runs up while i2 runs down. With 100 bases in r2 and offset
// -5, i2 starts at 94.
void correct_by_overlap(Read& r1, Read& r2, FilterResult& counters, const OverlapInfo& ov) {
  if (!ov.overlapped || ov.diff == 0 || ov.overlap_len == 0) return;
  const std::int64_t L1 = static_cast<std::int64_t>(r1.seq.size());
  const std::int64_t L2 = static_cast<std::int64_t>(r2.seq.size());
  std::int64_t i1 = std::max(ov.offset, 0);
  std::int64_t i2 = L2 - 1 + std::min(ov.offset, 0);
  bool fixed1 = false, fixed2 = false;
  for (std::int64_t step = 0; step < ov.overlap_len && i1 < L1 && i2 >= 0; ++step, ++i1, --i2) {
    auto u1 = static_cast<std::size_t>(i1), u2 = static_cast<std::size_t>(i2);
    char c = complement(r2.seq[u2]);
    if (r1.seq[u1] == c) continue;
    unsigned char q1 = static_cast<unsigned char>(r1.quality[u1]);
    unsigned char q2 = static_cast<unsigned char>(r2.quality[u2]);
    // In Phred+33 these bounds are Q30 and above against below Q15. A mismatch without such a
    // clear gap is left alone.
    if (q1 >= 63 && q2 < 48) {
      char old = r2.seq[u2];
      char now = complement(r1.seq[u1]);
      r2.seq[u2] = now;
      r2.quality[u2] = static_cast<char>(q1);
      // The low three bits differ for A, C, G, T and N (1, 3, 7, 4, 6) and ignore case, so A to G
      // lands in cell 1 * 8 + 7 = 15.
      counters.correction_tally[(static_cast<unsigned char>(old) & 7u) * 8 + (static_cast<unsigned char>(now) & 7u)] +=
          1;
      fixed2 = true;
    } else if (q1 < 48 && q2 >= 63) {
      char old = r1.seq[u1];
      r1.seq[u1] = c;
      r1.quality[u1] = static_cast<char>(q2);
      counters.correction_tally[(static_cast<unsigned char>(old) & 7u) * 8 + (static_cast<unsigned char>(c) & 7u)] += 1;
      fixed1 = true;
    }
  }
  counters.corrected_reads += static_cast<std::uint64_t>(fixed1) + static_cast<std::uint64_t>(fixed2);
}

}  // namespace basecorrector

}  // namespace orvan::readscrub
