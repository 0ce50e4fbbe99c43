/*
 * Shortens reads in place by cutting adapters and single-base tails, and adds what was removed to
 * a FilterResult. Adapters are located either from the overlap of two mates or by sliding a known
 * sequence along one read; the list version repeats that slide for each adapter and counts the
 * total once. The tail trimmers walk in from the 3' end while mismatches stay within a bound, then
 * move the cut to the first base of the repeated kind. Cuts go through Read::truncate, which keeps
 * sequence and quality equally long. No state is held between calls.
 */
#include "orvan/readscrub/adapter_trimmer.hpp"

#include <algorithm>
#include <array>

#include "orvan/readscrub/simd.hpp"

namespace orvan::readscrub {

namespace adapter_trimmer {

bool trim_by_overlap_result(Read& r1, Read& r2, FilterResult& counters, const OverlapInfo& ov, std::uint32_t front1,
                            std::uint32_t front2) {
  // A negative offset is the case where the mates run past the ends of the insert, so that bases
  // beyond the overlap are adapter. Other pairs are left untouched.
  if (!ov.overlapped || ov.offset >= 0) return false;
  const std::size_t L1 = r1.seq.size(), L2 = r2.seq.size();
  const std::size_t O = static_cast<std::size_t>(std::max(ov.overlap_len, 0));
  // Bases already cut from the front of one mate are missing from the overlap but still present at
  // the end of the other, so they are added back. With an overlap of 80, front2 = 5 and L1 = 100,
  // read 1 keeps 85 bases and loses 15.
  const std::size_t m1 = std::min(L1, O + front2);
  const std::size_t m2 = std::min(L2, O + front1);
  std::string cut1 = r1.seq.substr(m1);
  std::string cut2 = r2.seq.substr(m2);
  r1.truncate(m1);
  r2.truncate(m2);
  counters.adapter_trimmed_reads += 2;
  counters.adapter_trimmed_bases += cut1.size() + cut2.size();
  if (!cut1.empty()) counters.read1_adapter_counts[cut1] += 1;
  if (!cut2.empty()) counters.read2_adapter_counts[cut2] += 1;
  return true;
}

void trim_by_sequence(Read& read, FilterResult* counters, std::string_view adapter, bool read2, std::int32_t min_match) {
  const std::int64_t L = static_cast<std::int64_t>(read.seq.size());
  const std::int64_t A = static_cast<std::int64_t>(adapter.size());
  const std::int64_t M = min_match;
  if (A < M) return;
  // A negative start lets a longer adapter match with its first bases missing before the read; a
  // hit there empties the read.
  std::int64_t start = A >= 16 ? -4 : A >= 12 ? -3 : A >= 8 ? -2 : 0;
  bool found = false;
  std::int64_t p = start;
  // The leftmost hit wins. The last offset tried leaves min_match + 1 read bases: with L = 100 and
  // min_match = 4 it is p = 95.
  for (; p < L - M; ++p) {
    const std::int64_t n = std::min(A, L - p);
    const std::int64_t skip = std::max<std::int64_t>(-p, 0);
    // One mismatch is allowed per 8 bases, so a match shorter than 8 must be exact.
    const std::int32_t allowed = static_cast<std::int32_t>(n / 8);
    if (n - skip <= 0) {
      found = true;
      break;
    }
    simd::BoundedMismatches r = simd::count_mismatches_bounded_avx2(
        adapter.data() + skip, read.seq.data() + p + skip, static_cast<std::size_t>(n - skip), allowed);
    if (r.within) {
      found = true;
      break;
    }
  }
  if (!found) return;
  std::string cut;
  if (p >= 0) {
    cut = read.seq.substr(static_cast<std::size_t>(p));
    read.truncate(static_cast<std::size_t>(p));
  } else {
    cut = std::string(adapter.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(A + p, 0))));
    read.truncate(0);
  }
  if (counters) counters->add_adapter_trimmed_se(cut, read2);
}

void trim_by_multi_sequences(Read& read, FilterResult& counters, const std::vector<std::string>& adapters, bool read2) {
  // A longer list gives more chance hits at the read end, so it demands a longer match.
  const std::int32_t min_match = adapters.size() <= 16 ? 4 : adapters.size() <= 256 ? 5 : 6;
  const std::size_t before = read.seq.size();
  // Each adapter sees the read as the previous ones left it, so list order can matter. The null
  // counters keep a read cut several times from being counted more than once.
  for (const auto& a : adapters) trim_by_sequence(read, nullptr, a, read2, min_match);
  const std::size_t d = before - read.seq.size();
  if (d == 0) return;
  counters.adapter_trimmed_reads += 1;
  counters.adapter_trimmed_bases += d;
  auto& counts = read2 ? counters.read2_adapter_counts : counters.read1_adapter_counts;
  counts["multi_adapter_trimmed_" + std::to_string(d) + "_bases"] += 1;
}

}  // namespace adapter_trimmer

namespace polyx {

void trim_poly_x(Read& read, FilterResult& counters, std::size_t min_len) {
  const std::size_t L = read.seq.size();
  if (L < min_len) return;
  std::array<std::size_t, 4> count{};  // A, T, C, G
  std::size_t j = 0;
  while (j < L) {
    const char b = read.seq[L - 1 - j];
    ++j;
    switch (b) {
      case 'A':
      case 'a':
        ++count[0];
        break;
      case 'T':
      case 't':
        ++count[1];
        break;
      case 'C':
      case 'c':
        ++count[2];
        break;
      case 'G':
      case 'g':
        ++count[3];
        break;
      case 'N':
      case 'n':
        // An N fits any base, so it never counts as a mismatch here, unlike in trim_poly_g.
        for (auto& c : count) ++c;
        break;
      default:
        break;
    }
    const std::size_t allowed = std::min<std::size_t>(j / 8, 5);
    bool qualifies = false;
    for (auto c : count) qualifies = qualifies || j - c <= allowed;
    // Below 8 bases no mismatch is allowed, so an early misfit is forgiven until j reaches 8 or
    // min_len. A tail of seven A and a final T fails at j = 2 but qualifies at j = 8, where one
    // mismatch is allowed.
    if (!qualifies && !(j < 8 && j < min_len)) break;
  }
  if (j < min_len) return;
  std::size_t x = 0;
  // Ties go to the later base. An all-N tail therefore picks G, finds none below and leaves the
  // read unchanged.
  for (std::size_t k = 1; k < 4; ++k)
    if (count[k] >= count[x]) x = k;
  static constexpr char kUpper[4] = {'A', 'T', 'C', 'G'};
  static constexpr char kLower[4] = {'a', 't', 'c', 'g'};
  // Misfits at the inner edge of the window are kept: with L = 100, j = 30 and the first matching
  // base at 72, 28 bases go.
  for (std::size_t p = L - j; p < L; ++p) {
    if (read.seq[p] == kUpper[x] || read.seq[p] == kLower[x]) {
      read.truncate(p);
      counters.polyx_trimmed_reads[x] += 1;
      counters.polyx_trimmed_bases[x] += L - p;
      return;
    }
  }
}

}  // namespace polyx

namespace polyg {

void trim_poly_g(Read& read, FilterResult& counters, std::size_t min_len) {
  const std::size_t L = read.seq.size();
  if (L < min_len) return;
  std::size_t mismatch = 0;
  // Stays at L when nothing stops the walk, so an all-G read of at least min_len bases is cut to
  // nothing.
  std::size_t W = L;
  for (std::size_t i = 1; i <= L; ++i) {
    const char b = read.seq[L - i];
    const bool g = b == 'G' || b == 'g';
    if (!g) {
      // The sixth non-G ends the walk at any length; if that happens before min_len, the read is
      // left alone.
      if (mismatch >= 5) {
        W = i;
        break;
      }
      ++mismatch;
    }
    if (i >= min_len && mismatch > i / 8) {
      W = i;
      break;
    }
  }
  if (W < min_len) return;
  for (std::size_t p = L - W; p < L; ++p) {
    if (read.seq[p] == 'G' || read.seq[p] == 'g') {
      read.truncate(p);
      // Slot 3 is G, shared with trim_poly_x, so a read cut by both trimmers is counted twice.
      counters.polyx_trimmed_reads[3] += 1;
      counters.polyx_trimmed_bases[3] += L - p;
      return;
    }
  }
}

}  // namespace polyg

}  // namespace orvan::readscrub
