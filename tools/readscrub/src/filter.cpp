/*
 * Decides how much of a read to keep and whether the read passes, working on its bases, its
 * quality characters and the index text in its name. Trim_and_cut first settles a new start and a
 * new length from the fixed trims and sliding quality windows, and changes the read only on the
 * paths that return true after trimming. Pass_filter then judges a read as it stands and returns
 * one outcome code, the first check that fails giving the reason. Filter_by_index_pair works on
 * names alone and looks for blacklisted barcodes. Nothing is stored between calls: the settings in
 * o_ are only read.
 */
#include "orvan/readscrub/filter.hpp"

#include <algorithm>
#include <vector>

#include "orvan/readscrub/simd.hpp"

namespace orvan::readscrub {

namespace {

// Sum of the quality characters of [s, s + w).
std::int64_t window_sum(const std::string& q, std::int64_t s, std::int64_t w) {
  std::int64_t sum = 0;
  for (std::int64_t i = s; i < s + w; ++i) sum += static_cast<unsigned char>(q[static_cast<std::size_t>(i)]);
  return sum;
}

// Slides a window of `w` quality characters forwards from `s` while it ends before `end`;
// true at the first window whose sum `hit` accepts, `s` then at its start.
template <class Hit>
bool first_window_forward(const std::string& q, std::int64_t& s, std::int64_t w, std::int64_t end, Hit hit) {
  if (s + w >= end) return false;
  std::int64_t sum = window_sum(q, s, w);
  for (;;) {
    if (hit(sum)) return true;
    if (s + 1 + w >= end) return false;
    // The base entering on the right is added and the one leaving on the left taken off, so a step
    // costs the same for every window width.
    sum += static_cast<unsigned char>(q[static_cast<std::size_t>(s + w)]) -
           static_cast<unsigned char>(q[static_cast<std::size_t>(s)]);
    ++s;
  }
}

// True when some entry differs from the index in at most `threshold` places. Only the common
// prefix of the two is compared, so extra characters on the longer side do not count as
// mismatches.
bool matches_blacklist(std::string_view index, const std::vector<std::string>& list, std::int32_t threshold) {
  for (const auto& entry : list) {
    std::size_t n = std::min(index.size(), entry.size());
    std::int32_t diff = 0;
    bool ok = true;
    for (std::size_t i = 0; i < n; ++i) {
      if (index[i] != entry[i] && ++diff > threshold) {
        ok = false;
        break;
      }
    }
    // The second test matters for a negative threshold: without a mismatch the loop never clears
    // `ok`, and 0 <= -1 is what refuses the match.
    if (ok && diff <= threshold) return true;
  }
  return false;
}

}  // namespace

// Text between the last ':' and the '+' after it. The scan runs backwards, so `end` has moved to
// the '+' by the time the ':' is met: "r:0:ACGT+TTGG" gives "ACGT", and without a '+' the text
// runs to the end of the name. The result is a view into `name` and lives no longer than it.
std::string_view first_index(std::string_view name) {
  std::size_t n = name.size();
  if (n < 5) return {};
  std::size_t end = n;
  for (std::size_t k = n - 2; k-- > 0;) {  // positions n - 3 down to 0
    if (name[k] == '+') end = k;
    if (name[k] == ':') return name.substr(k + 1, end - k - 1);
  }
  return {};
}

// Text after whichever of '+' or ':' comes last, so "r:0:ACGT+TTGG" gives "TTGG" and a name with a
// single index gives the same text as first_index.
std::string_view last_index(std::string_view name) {
  std::size_t n = name.size();
  if (n < 5) return {};
  for (std::size_t k = n - 2; k-- > 0;) {
    if (name[k] == '+' || name[k] == ':') return name.substr(k + 1);
  }
  return {};
}

// Works in absolute positions of the untrimmed read: f is the first base kept and K the number
// kept from there. Signed 64-bit values let differences go below zero and be tested, where
// unsigned ones would wrap.
TrimAnswer Filter::trim_and_cut(Read& read, std::uint32_t front_u, std::uint32_t tail_u) const {
  const auto& qc = o_.quality_cut;
  const std::int64_t L = static_cast<std::int64_t>(read.seq.size());
  const std::int64_t front = front_u, tail = tail_u;
  const std::string& q = read.quality;
  std::int64_t f = 0;

  if (qc.cut_front) {
    if (front + tail >= L) return {false, front_u};
    const std::int64_t w = std::max(qc.cut_front_window_size, 1);  // windows of at least one base
    const std::int64_t E = L - tail;
    if (L - front - tail <= w) return {false, front_u};
    // Quality characters carry an offset of 33, and comparing sums instead of means avoids a
    // division: mean 20 over 4 bases needs (20 + 33) * 4 = 212.
    const std::int64_t need = (static_cast<std::int64_t>(qc.cut_front_mean_quality) + 33) * w;
    std::int64_t s = front;
    const bool found = w > 0 && first_window_forward(q, s, w, E, [need](std::int64_t sum) { return sum >= need; });
    // A window at base 0 keeps the read from its start; a later one keeps it from the window's
    // last base, so s = 3 with w = 4 gives f = 6.
    f = found ? (s == 0 ? 0 : s + w - 1) : E - 1;
    while (f < L && read.seq[static_cast<std::size_t>(f)] == 'N') ++f;
  } else if (qc.cut_tail) {
    if (front + tail >= L) return {false, front_u};
    f = front;
  } else {
    if (front == 0 && tail == 0 && !qc.cut_right) return {true, 0};
    if (L <= front + tail) return {false, front_u};
    if (qc.cut_right) {
      f = front;
    } else {
      read.cut_front(static_cast<std::size_t>(front));
      read.truncate(static_cast<std::size_t>(L - front - tail));
      return {true, front_u};
    }
  }

  const auto fu = static_cast<std::uint32_t>(std::max<std::int64_t>(f, 0));
  // Taken after f is final, since skipped N bases shorten what remains; it can reach zero or less,
  // which the check before the cut refuses.
  std::int64_t K = L - tail - f;
  // Cutting from the right takes precedence: with both options on, the cut_tail branch is not run.
  if (qc.cut_right) {
    const std::int64_t w = std::max(qc.cut_right_window_size, 1);  // windows of at least one base
    const std::int64_t E = L - tail;
    if (L - f - tail <= w) return {false, fu};
    const std::int64_t thr = static_cast<std::int64_t>(qc.cut_right_mean_quality) + 33;
    std::int64_t s = f;
    const bool low = first_window_forward(q, s, w, E, [thr, w](std::int64_t sum) { return sum < thr * w; });
    if (low) {
      std::int64_t p = L - 1;
      // A window summing below thr * w holds at least one base below thr, so the scan stops inside
      // that window. That base and all after it are dropped; if it is f itself, nothing is left
      // and the read fails.
      for (std::int64_t i = s; i <= L - 2; ++i) {
        if (static_cast<unsigned char>(q[static_cast<std::size_t>(i)]) < thr) {
          p = i;
          break;
        }
      }
      K = p - f;
      if (K == 0) return {false, fu};
    }
  } else if (qc.cut_tail) {
    const std::int64_t w = std::max(qc.cut_tail_window_size, 1);  // windows of at least one base
    if (L - f - tail <= w) return {false, fu};
    const std::int64_t need = (static_cast<std::int64_t>(qc.cut_tail_mean_quality) + 33) * w;
    std::int64_t p = L - tail - 1;
    bool found = false;
    if (p >= f + w) {
      std::int64_t sum = window_sum(q, p - w + 1, w);
      for (;;) {
        if (sum >= need) {
          found = true;
          break;
        }
        if (p - 1 < f + w) break;
        // The window covers p - w + 1 to p and moves left: q[p - w] enters and q[p] leaves, so the
        // sum must change before p does.
        sum += static_cast<unsigned char>(q[static_cast<std::size_t>(p - w)]) -
               static_cast<unsigned char>(q[static_cast<std::size_t>(p)]);
        --p;
      }
    }
    if (!found) p = f + w - 1;
    // Unless the window touches the read's very end, only its first base is kept: w = 4 passing at
    // p = 89 covers 86 to 89 and leaves p = 86.
    if (p < L - 1) p = p - w + 1;
    while (p > 0 && read.seq[static_cast<std::size_t>(p)] == 'N') --p;
    if (p < f) return {false, fu};
    K = p - f + 1;
  }

  if (K <= 0 || f >= L - 1) return {false, fu};
  // K counts from f, so the front has to go before the length is set.
  if (f > 0) read.cut_front(static_cast<std::size_t>(f));
  read.truncate(static_cast<std::size_t>(K));
  return {true, fu};
}

std::uint32_t Filter::pass_filter(const Read& read) const {
  const std::size_t L = read.seq.size();
  // Also keeps the divisions by L below from dividing by zero.
  if (L == 0) return TOO_SHORT;
  const auto& qf = o_.quality_filter;
  const auto& lf = o_.length_filter;
  if (qf.enabled) {
    simd::QualityMetrics m = simd::count_quality_metrics_avx2(read.seq, read.quality, qf.qualified_quality);
    // Strictly greater, so with 100 bases and a limit of 40 percent, 40 unqualified bases pass and
    // 41 fail.
    if (static_cast<double>(m.unqualified) >
        static_cast<double>(L) * static_cast<double>(qf.unqualified_percent_limit) / 100.0) {
      return LOW_QUALITY;
    }
    if (qf.average_qual > 0 && m.phred_sum / static_cast<std::int64_t>(L) < qf.average_qual) return LOW_QUALITY;
    if (static_cast<std::int64_t>(m.n_bases) > qf.n_base_limit) return TOO_MANY_N;
  }
  if (lf.enabled) {
    if (static_cast<std::int64_t>(L) < lf.length_required) return TOO_SHORT;
    if (lf.length_limit > 0 && static_cast<std::int64_t>(L) > lf.length_limit) return TOO_LONG;
  }
  if (o_.low_complexity.enabled) {
    // One base has no neighbouring pair, and L - 1 would be a zero divisor.
    if (L == 1) return LOW_COMPLEXITY;
    std::uint64_t c = simd::count_adjacent_diffs_avx2(read.seq);
    return static_cast<double>(c) / static_cast<double>(L - 1) >= o_.low_complexity.threshold ? PASSED : LOW_COMPLEXITY;
  }
  return PASSED;
}

// True means a barcode matched. The first index is taken from name1 and the last from name2; an
// empty list skips its name altogether.
bool Filter::filter_by_index_pair(std::string_view name1, std::string_view name2) const {
  const auto& f = o_.index_filter;
  if (!f.enabled) return false;
  if (!f.index1_barcodes.empty() && matches_blacklist(first_index(name1), f.index1_barcodes, f.threshold)) return true;
  if (!f.index2_barcodes.empty() && matches_blacklist(last_index(name2), f.index2_barcodes, f.threshold)) return true;
  return false;
}

}  // namespace orvan::readscrub
