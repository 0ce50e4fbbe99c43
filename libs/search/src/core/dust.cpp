/*
 * Finds low-complexity stretches of a nucleotide sequence by scoring how often triplets repeat in
 * a sliding window, and turns interval lists into byte masks. Within a pass of symdust_mask each
 * step shifts the Triplets window, find_perfect collects intervals that score above threshold, and
 * save_perfect outputs them once the window has left their start. A pass ends early when a window
 * of one repeated triplet meets a different one; the next pass starts with fresh counts at the
 * window's start. symdust_mask returns inclusive ends, while intervals_to_mask expects half-open
 * ones.
 */
#include "orvan/search/core/dust.hpp"

#include <algorithm>
#include <array>
#include <deque>

#include "core/large_pages.hpp"

namespace orvan::search {
namespace {

// A candidate interval, in triplet positions relative to the start of the current pass.
struct Perfect {
  std::size_t first;
  // Last base covered, inclusive: the newest triplet begins at stop - 1, so its third base is stop
  // + 1.
  std::size_t last;
  // For intervals from find_perfect, one less than the number of triplets, which makes it the
  // index into thresholds.
  std::size_t length;
  std::uint32_t score;
};

// The sliding window of one pass. Triplets are not queued: the triplet at pass position t
// is re-read from the sequence, so the window is the pass positions [start, stop).
class Triplets {
 public:
  Triplets(const std::uint8_t* base, std::size_t max_size, std::uint8_t low_k)
      : base_(base), max_size_(max_size), low_k_(low_k) {}

  std::size_t start = 0;
  std::size_t stop = 0;
  std::size_t suffix_start = 0;
  std::uint32_t window_score = 0;
  std::uint32_t suffix_score = 0;
  std::uint32_t distinct = 0;
  std::array<std::uint8_t, 64> window_counts{};
  std::array<std::uint8_t, 64> suffix_counts{};

  std::size_t size() const { return stop - start; }
  // Keeps two bits per base, so a code above 3 is folded onto one of the four. pos + 2 must lie
  // inside the sequence.
  std::uint8_t at(std::size_t pos) const {
    const std::uint8_t* p = base_ + pos;
    return static_cast<std::uint8_t>(((p[0] & 3) << 4) | ((p[1] & 3) << 2) | (p[2] & 3));
  }

  // Advances the window by the triplet at pass position `stop` (which is `t`). False when
  // the full window is one repeated triplet.
  bool shift_window(std::uint8_t t, std::deque<Perfect>& perfects) {
    if (size() == max_size_) {
      if (distinct <= 1) {
        remove_window(at(start));
        ++start;
        add_window(t);
        ++stop;
        if (distinct > 1) return true;
        perfects.push_front(Perfect{start, stop + 1, 0, 0});
        return false;
      }
      const std::uint8_t s = at(start);
      remove_window(s);
      if (suffix_start == start) {
        remove_suffix(s);
        ++suffix_start;
      }
      ++start;
    }
    add_window(t);
    add_suffix(t);
    // Holding every triplet to low_k_ copies keeps anything inside the suffix at or below its
    // threshold, so find_perfect only has to test starts to the left of it.
    if (suffix_counts[t] > low_k_) {
      for (;;) {
        const std::uint8_t s = at(suffix_start);
        remove_suffix(s);
        ++suffix_start;
        if (s == t) break;
      }
    }
    ++stop;
    if (size() == max_size_ && distinct <= 1) {
      perfects.clear();
      perfects.push_back(Perfect{start, stop + 1, 0, 0});
      return false;
    }
    return true;
  }

 private:
  void add_window(std::uint8_t t) {
    // A triplet present k times adds k(k-1)/2 in all: three copies give 0 + 1 + 2 = 3.
    window_score += window_counts[t];
    if (window_counts[t]++ == 0) ++distinct;
  }
  void remove_window(std::uint8_t t) {
    if (--window_counts[t] == 0) --distinct;
    window_score -= window_counts[t];
  }
  void add_suffix(std::uint8_t t) { suffix_score += suffix_counts[t]++; }
  void remove_suffix(std::uint8_t t) { suffix_score -= --suffix_counts[t]; }

  const std::uint8_t* base_;
  std::size_t max_size_;
  std::uint8_t low_k_;
};

void find_perfect(const Triplets& tr, const std::vector<std::uint64_t>& thresholds, std::deque<Perfect>& perfects) {
  const std::size_t c = tr.stop - tr.suffix_start;
  const std::size_t len = tr.size();
  std::array<std::uint8_t, 64> counts = tr.suffix_counts;
  std::uint64_t score = tr.suffix_score;
  std::uint64_t best_score = 0;
  std::uint64_t best_len = 0;
  std::size_t cursor = 0;
  // Grows the interval leftwards from the suffix, one triplet a step. At level 20, seven equal
  // bases give five equal triplets: the suffix holds four with score 6, the fifth raises it to 10,
  // and 100 > 80 at L = 4 makes bases 0 to 6 a candidate.
  for (std::size_t j = 0; c + j < len; ++j) {
    const std::size_t p = tr.suffix_start - 1 - j;
    const std::size_t L = c + j;
    const std::uint8_t t = tr.at(p);
    const std::uint8_t n = counts[t]++;
    score += n;
    if (n > 0 && 10 * score > thresholds[L]) {
      // The deque runs from the largest start to the smallest. Candidates starting at or after p
      // lie within this interval, which is kept only if its score per length is no worse than
      // theirs; cross-multiplying avoids division.
      while (cursor < perfects.size() && perfects[cursor].first >= p) {
        const Perfect& cand = perfects[cursor];
        if (best_score == 0 || std::uint64_t{cand.score} * best_len > best_score * cand.length) {
          best_score = cand.score;
          best_len = cand.length;
        }
        ++cursor;
      }
      if (best_score == 0 || best_score * L <= score * best_len) {
        perfects.insert(perfects.begin() + static_cast<std::ptrdiff_t>(cursor),
                        Perfect{p, tr.stop + 1, L, static_cast<std::uint32_t>(score)});
        best_score = score;
        best_len = L;
        ++cursor;
      }
    }
    if (p == 0) break;
  }
}

void save_perfect(std::deque<Perfect>& perfects, std::size_t w, std::size_t pass_start, std::size_t linker,
                  std::vector<Interval>& out) {
  // Among candidates with the same start the back one is the newest and longest, so saving it
  // covers the others popped below.
  if (!perfects.empty() && perfects.back().first < w) {
    const std::size_t a = perfects.back().first + pass_start;
    const std::size_t b = perfects.back().last + pass_start;
    if (out.empty() || out.back().second + linker < a) {
      out.emplace_back(a, b);
    } else {
      out.back().second = std::max(out.back().second, b);
    }
  }
  while (!perfects.empty() && perfects.back().first < w) perfects.pop_back();
}

}  // namespace

std::vector<Interval> symdust_mask(std::span<const std::uint8_t> seq, std::uint32_t level, std::size_t window,
                                   std::size_t linker) {
  std::vector<Interval> out;
  const std::size_t n = seq.size();
  if (n < 3 || window < 3) return out;
  const std::size_t max_size = window - 2;
  std::vector<std::uint64_t> thresholds(max_size);
  thresholds[0] = 1;
  for (std::size_t k = 1; k < max_size; ++k) thresholds[k] = std::uint64_t{k} * level;
  const auto low_k = static_cast<std::uint8_t>(std::min<std::uint32_t>(level / 5, 255));

  std::deque<Perfect> perfects;
  std::size_t s = 0;
  while (s + 2 < n) {
    Triplets tr(seq.data() + s, max_size, low_k);
    perfects.clear();
    bool failing = false;
    for (std::size_t i = s + 2; i < n; ++i) {
      save_perfect(perfects, tr.start, s, linker, out);
      const std::uint8_t t = tr.at(tr.stop);
      const bool ok = tr.shift_window(t, perfects);
      if (failing) {
        if (ok) break;
        continue;
      }
      if (!ok) {
        failing = true;
        continue;
      }
      const std::size_t c = tr.stop - tr.suffix_start;
      // No part of the window can outscore the whole, and thresholds grow with length, so a window
      // that fails at c rules out every longer candidate.
      if (c < tr.size() && 10 * std::uint64_t{tr.window_score} > thresholds[c]) find_perfect(tr, thresholds, perfects);
    }
    for (std::size_t w = tr.start; !perfects.empty(); ++w) save_perfect(perfects, w, s, linker, out);
    // The window never slid, so this pass already reached the end of the sequence.
    if (tr.start == 0) break;
    s += tr.start;
  }
  return out;
}

std::vector<std::uint8_t> intervals_to_mask(std::span<const Interval> half_open, std::size_t n) {
  // A contig's mask is faulted in with one system call rather than a page at a time.
  std::vector<std::uint8_t> mask;
  mask.reserve(n);
  if (n >= (std::size_t{64} << 10)) detail::populate_pages(mask.data(), n);
  // Stays within the reserved capacity, so the buffer does not move and the zero fill lands on the
  // pages just populated.
  mask.resize(n, 0);
  for (const auto& [a, b] : half_open) {
    const std::size_t e = std::min(b, n);
    for (std::size_t p = a; p < e; ++p) mask[p] = 1;
  }
  return mask;
}

std::vector<std::uint8_t> masque_depuis_intervalles(std::span<const Interval> inclusive, std::size_t n) {
  std::vector<Interval> half;
  half.reserve(inclusive.size());
  // Inclusive (2, 5) becomes half-open [2, 6).
  for (const auto& [a, b] : inclusive) half.emplace_back(a, b + 1);
  return intervals_to_mask(half, n);
}

}  // namespace orvan::search
