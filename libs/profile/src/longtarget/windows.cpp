/*
 * Cuts a long target into overlapping windows and, as a separate service, widens and joins
 * candidate windows. The two entry points share no state. Positions are 1-based and window ends
 * inclusive, counted over the residues between the first and last byte of the sequence.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "orvan/profile/long_target.hpp"

namespace orvan::profile {

std::vector<TargetWindow> fixed_windows(std::span<const std::uint8_t> dsq, std::uint64_t window,
                                        std::uint64_t overlap) {
  std::vector<TargetWindow> out;
  const std::size_t n = dsq.size();
  if (n < 3) return out;
  const std::uint64_t L = n - 2;
  // An overlap as large as the window would leave no step, so the offset then moves by 1. With
  // window 100, overlap 20 and 200 residues, the starts are 1, 81 and 161, and the last window
  // holds 40 residues.
  const std::uint64_t step = window > overlap ? window - overlap : 1;
  for (std::uint64_t offset = 0;; offset += step) {
    const std::uint64_t end = std::min(offset + window, L);
    // A piece of fewer than 32 residues is not emitted, so a very short target gives an empty
    // list.
    if (end < offset || end - offset < 32) break;
    TargetWindow w;
    w.start = static_cast<std::int64_t>(offset + 1);
    w.bytes.reserve(end - offset + 2);
    // Each window gets the target's own end bytes, which gives it the same layout as a whole
    // sequence.
    w.bytes.push_back(dsq[0]);
    w.bytes.insert(w.bytes.end(), dsq.begin() + static_cast<std::ptrdiff_t>(offset + 1),
                   dsq.begin() + static_cast<std::ptrdiff_t>(end + 1));
    w.bytes.push_back(dsq[n - 1]);
    out.push_back(std::move(w));
    if (offset + window >= L) break;
  }
  return out;
}

namespace {

// Double to 64-bit integer, truncating, saturating at the top and NaN to 0.
std::int64_t saturating_i64(double x) {
  if (std::isnan(x)) return 0;
  // The bound is 2^63; casting a double at or beyond it would be undefined behaviour.
  if (x >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

float at_or_zero(std::span<const float> v, std::int64_t i) {
  return i >= 0 && static_cast<std::uint64_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : 0.0f;
}

}  // namespace

void merge_hit_windows(std::int64_t max_length, std::span<const float> prefix, std::span<const float> suffix,
                       std::vector<CandidateWindow>& windows, float fraction) {
  if (windows.empty()) return;
  const double W = static_cast<double>(std::max<std::int64_t>(max_length, 1));
  for (auto& w : windows) {
    std::int64_t pi = w.end_node - w.length + 1;
    if (pi <= 0) pi = 0;
    const std::int64_t si = w.end_node <= 0 ? 0 : w.end_node;
    const double pre = at_or_zero(prefix, pi), suf = at_or_zero(suffix, si);
    // With W 100, start 500, length 50, pre 0 and suf 0.5, the window becomes 490 to 610, if the
    // target reaches that far.
    const std::int64_t start =
        std::max<std::int64_t>(saturating_i64(static_cast<double>(w.start) - (pre + 0.1) * W), 1);
    const std::int64_t end = std::min<std::int64_t>(
        saturating_i64((suf + 0.1) * W + static_cast<double>(w.length + w.start)), w.target_length);
    w.start = start;
    w.length = end - start + 1;
  }
  std::vector<CandidateWindow> out;
  out.reserve(windows.size());
  out.push_back(windows.front());
  for (std::size_t i = 1; i < windows.size(); ++i) {
    // Only the last kept window is compared, so windows must be neighbours in the list to be
    // joined. The overlap is measured against the shorter one: 1-100 and 81-140 share 20 of 60, or
    // 0.33. A joined window keeps the other fields of its first member.
    CandidateWindow& p = out.back();
    const CandidateWindow& w = windows[i];
    const std::int64_t p_end = p.start + p.length - 1, w_end = w.start + w.length - 1;
    const std::int64_t m = std::min(p.length, w.length);
    const std::int64_t overlap = std::min(p_end, w_end) - std::max(p.start, w.start) + 1;
    if (m > 0 && static_cast<float>(overlap) / static_cast<float>(m) > fraction) {
      p.start = std::min(p.start, w.start);
      p.length = std::max(p_end, w_end) - p.start + 1;
    } else {
      out.push_back(w);
    }
  }
  windows = std::move(out);
}

}  // namespace orvan::profile
