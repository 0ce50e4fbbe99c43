// Low-complexity search: low-entropy windows trigger a region, which grows while the entropy
// stays under the higher cutoff and is trimmed to its least probable sub-window.
#include "orvan/protscan/seg.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "orvan/protscan/cbs.hpp"

namespace orvan::protscan {
namespace {

// Finds low-complexity stretches in a sequence of letter codes and returns them as intervals whose
// ends are both inclusive. seq_buffer_seg brings the parameters into range, lets Search::run
// collect intervals, then sorts and optionally merges them. The search slides an SSequence over
// the letters to record an entropy per position, grows regions around low values and trims each
// with lnass and lnperm. Both the entropy and the trimming rely on SSequence keeping its letter
// counts sorted in descending order while it moves.
constexpr double kLn20 = 2.995732273553991;
constexpr double kLnFact20 = 42.335616460753485;
// Bounds the recursion in run; a deeper call returns without adding intervals.
constexpr int kMaxDepth = 256;

// The aligner's own log-gamma, not the C library's: the two differ in the last bits, and the
// trimming keeps the strictly least probable window, so a near tie can fall either way.
double ln_fact(int x) { return x < 2 ? 0.0 : ln_gamma(x + 1.0); }

bool standard(std::int8_t l) { return l >= 0 && l <= 19; }

// Log of the number of ways to assign the 20 letters to a set of counts: 20! divided by the
// factorial of each group of equal counts, zeros included. Counts 2, 1, 1 give 20! / (1! * 2! *
// 17!) = 3420. Equal counts must be adjacent, so s has to be sorted.
double lnass(const std::array<std::int32_t, 21>& s) {
  double ans = kLnFact20;
  if (s[0] == 0) return ans;
  int class_size = 1;
  for (int i = 0; i < 20; ++i) {
    if (s[static_cast<std::size_t>(i)] == 0) {
      return ans - ln_fact(20 - i);  // the letters absent from the window
    }
    if (i + 1 < 20 && s[static_cast<std::size_t>(i + 1)] == s[static_cast<std::size_t>(i)]) {
      ++class_size;
    } else {
      ans -= ln_fact(class_size);
      class_size = 1;
    }
  }
  return ans;
}

// Log of the number of distinct orderings of a window with these counts. Counts 2, 1, 1 with k = 4
// give 4! / 2! = 12.
double lnperm(const std::array<std::int32_t, 21>& s, int k) {
  double ans = ln_fact(k);
  for (int i = 0; i < 20 && s[static_cast<std::size_t>(i)] != 0; ++i) ans -= ln_fact(s[static_cast<std::size_t>(i)]);
  return ans;
}

struct Search {
  std::span<const std::int8_t> seq;
  const SegParams& p;
  std::vector<SeqInterval>& out;

  // Scans len letters from index a. Positions inside are relative to a, and offset is added only
  // on output, which lets the method call itself on a part of the sequence.
  void run(std::int32_t a, std::int32_t len, std::int32_t offset, int depth) {
    if (depth > kMaxDepth || p.window < 1 || len < p.window) return;
    // Each entropy is stored at a position inside its window, with down letters before it. For a
    // window of 12, down is 5 and up is 7, so position j covers j - 5 to j + 6.
    const std::int32_t down = (p.window + 1) / 2 - 1, up = p.window - down;
    const std::int32_t first = down, last = len - up;
    std::vector<double> h(static_cast<std::size_t>(len), -1.0);
    SSequence win(seq.subspan(static_cast<std::size_t>(a), static_cast<std::size_t>(len)), p.window);
    for (std::int32_t t = 0;; ++t) {
      // Entropies are never negative, so -1 can mark positions without a usable window, including
      // both edges of h.
      h[static_cast<std::size_t>(down + t)] = win.nonstandard() > p.max_nonstandard ? -1.0 : win.entropy();
      if (!win.shift_win1()) break;
    }
    auto usable = [&](std::int32_t j, double cut) {
      const double v = h[static_cast<std::size_t>(j)];
      return v != -1.0 && v <= cut;
    };
    std::int32_t lowlim = first;
    for (std::int32_t i = first; i <= last; ++i) {
      if (!usable(i, p.low_cutoff)) continue;
      std::int32_t loi = i, hii = i;
      // Growth to the left stops at lowlim so that a new region does not run back over positions
      // already handled.
      for (std::int32_t j = i; j >= lowlim && usable(j, p.high_cutoff); --j) loi = j;
      for (std::int32_t j = i; j <= last && usable(j, p.high_cutoff); ++j) hii = j;
      // Converts positions to letters: r0 is the first letter of the leftmost window and m the
      // region length. With a window of 12, loi = 10 and hii = 14 give letters 5 to 20, so m is
      // 16.
      const std::int32_t r0 = loi - down, m = hii + up - 1 - r0 + 1;
      const std::int32_t minlen = m - p.max_trim >= 2 ? m - p.max_trim : 1;
      double best = 1.0;
      std::int32_t lend = 0, rend = m - 1;
      if (minlen < m) {
        const auto region = seq.subspan(static_cast<std::size_t>(a + r0), static_cast<std::size_t>(m));
        for (std::int32_t k = m; k > minlen; --k) {
          SSequence w(region, k);
          for (std::int32_t pos = 0;; ++pos) {
            // Log probability that k random, equally likely letters show this composition pattern.
            // For counts 2, 1, 1 it is ln(3420 * 12 / 160000), about -1.36.
            const double prob = lnass(w.state()) + lnperm(w.state(), k) - k * kLn20;
            // The strict comparison keeps the first window found on a tie, which is the longest
            // and then the leftmost.
            if (prob < best) {
              best = prob;
              lend = pos;
              rend = pos + k - 1;
            }
            if (!w.shift_win1()) break;
          }
        }
      }
      const std::int32_t leftend = r0 + lend;
      const std::int32_t rightend = hii + up - 1 - (m - 1 - rend);
      // If trimming cut away the whole triggering window on the left, that left part may hold a
      // region of its own and is searched separately. Letters cut off on the right are reached by
      // the main loop.
      if (lend > 0 && i + up - 1 < leftend) run(a + r0, lend, offset + r0, depth + 1);
      out.push_back({leftend + offset, rightend + offset});
      // Resumes with the first window that starts after the reported interval, unless the grown
      // region ended earlier. For a window of 12 and rightend 15, i becomes 20 and the loop goes
      // on at 21, whose window starts at 16.
      i = std::min(hii, rightend + down);
      lowlim = i + 1;
    }
  }
};

}  // namespace

// The slice must hold at least window letters. It is only viewed, so the letters must outlive this
// object.
SSequence::SSequence(std::span<const std::int8_t> slice, std::int32_t window) : slice_(slice), window_(window) {
  for (std::int32_t i = 0; i < window; ++i) {
    const std::int8_t l = slice[static_cast<std::size_t>(i)];
    if (standard(l)) {
      ++composition_[static_cast<std::size_t>(l)];
    } else {
      ++nonstandard_;
    }
  }
  std::copy(composition_.begin(), composition_.end(), state_.begin());
  std::sort(state_.begin(), state_.begin() + 20, std::greater<>());
}

// Moves the window by one letter without sorting again. Lowering the last of several equal counts
// and raising the first keeps the order: taking one from a 2 in 3, 2, 2, 1 gives 3, 2, 1, 1.
// Returns false, changing nothing, at the end of the slice.
bool SSequence::shift_win1() {
  if (static_cast<std::size_t>(pos_ + window_) >= slice_.size()) return false;
  const std::int8_t out = slice_[static_cast<std::size_t>(pos_)];
  const std::int8_t in = slice_[static_cast<std::size_t>(pos_ + window_)];
  if (standard(out)) {
    const std::int32_t c = composition_[static_cast<std::size_t>(out)]--;
    std::size_t k = 0;
    while (k + 1 < 20 && state_[k + 1] >= c) ++k;  // the last entry equal to c
    --state_[k];
  } else {
    --nonstandard_;
  }
  if (standard(in)) {
    const std::int32_t c = composition_[static_cast<std::size_t>(in)]++;
    std::size_t k = 0;
    while (state_[k] > c) ++k;  // the first entry equal to c
    ++state_[k];
  } else {
    ++nonstandard_;
  }
  ++pos_;
  // A value of -2 or less means the entropy was never requested. The trimming loop reads only the
  // counts and so avoids the logarithms.
  if (entropy_ > -2) compute_entropy();
  return true;
}

double SSequence::entropy() {
  if (entropy_ <= -2) compute_entropy();
  return entropy_;
}

// Entropy in bits per letter, counting standard letters only. One repeated letter gives 0, and two
// letters in equal shares give 1.
void SSequence::compute_entropy() {
  double n = 0;
  for (int i = 0; i < 20; ++i) n += state_[static_cast<std::size_t>(i)];
  if (n == 0) {
    entropy_ = 0;
    return;
  }
  double sum = 0;
  for (int i = 0; i < 20 && state_[static_cast<std::size_t>(i)] > 0; ++i) {
    const double c = state_[static_cast<std::size_t>(i)];
    sum += c * std::log(c / n);
  }
  entropy_ = std::fabs(sum / std::log(2.0) / n);
}

std::vector<SeqInterval> seq_buffer_seg(std::span<const std::int8_t> letters, std::int32_t offset,
                                        const std::optional<SegParams>& given) {
  SegParams p = given.value_or(SegParams{});
  if (p.window < 1) p.window = 12;
  if (p.low_cutoff < 0) p.low_cutoff = 0;
  // run grows a region under the high cutoff from a position that passed the low one, so the high
  // cutoff must not be the smaller.
  if (p.high_cutoff < 0 || p.high_cutoff < p.low_cutoff)
    p.high_cutoff = std::max(p.low_cutoff, std::max(0.0, p.high_cutoff));
  p.max_nonstandard = std::clamp(p.max_nonstandard, 0, p.window);
  if (p.spare_1 < 2) p.spare_1 = 1;
  if (p.max_trim < 1) p.max_trim = 0;
  std::vector<SeqInterval> out;
  const auto len = static_cast<std::int32_t>(letters.size());
  if (len >= 1) Search{letters, p, out}.run(0, len, offset, 0);
  std::stable_sort(out.begin(), out.end(),
                   [](const SeqInterval& x, const SeqInterval& y) { return x.start < y.start; });
  if (p.merge && !out.empty()) {
    std::vector<SeqInterval> merged = {out.front()};
    for (std::size_t k = 1; k < out.size(); ++k) {
      // Ends are inclusive, so adjacent intervals merge too: 5 to 10 and 11 to 15 become 5 to 15.
      if (out[k].start <= merged.back().end + 1) {
        merged.back().end = std::max(merged.back().end, out[k].end);
      } else {
        merged.push_back(out[k]);
      }
    }
    out = std::move(merged);
  }
  return out;
}

std::vector<SeqInterval> seg_sequence(std::span<const std::int8_t> letters, const SegSettings& settings) {
  if (!settings.enabled) return {};
  return seq_buffer_seg(letters, 0, settings.params);
}

}  // namespace orvan::protscan
