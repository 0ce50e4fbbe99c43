/*
 * Finds low-complexity stretches in protein sequences, by the SEG method, and masks them in
 * translated frames. A sliding window keeps its letter counts both by letter and as a sorted list,
 * so that its entropy can be renewed after each one-residue step. Positions of low entropy start a
 * segment, a looser cut extends it, and the segment is then trimmed to its least probable
 * sub-window. Parameters are normalized before the search, which relies on a window of at least 1.
 * Intervals are zero-based and include both ends throughout.
 */
#include "orvan/search/core/seg.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvan::search {
namespace {

constexpr int kLetters = 20;
constexpr double kLn20 = 2.995732273553991;
// shift() will not take this byte into the window; open() merely counts it as ambiguous, since it
// has no letter index.
constexpr std::uint8_t kRefusedByte = 201;

// NCBIstdaa code to SEG letter index (A C D E F G H I K L M N P Q R S T V W Y), -1 ambiguous.
constexpr std::array<std::int8_t, 256> make_letter_index() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  t[1] = 0;
  // Codes 3 to 20 are consecutive letters: C (3) gives 1 and W (20) gives 18. B (2) and X (21) sit
  // just outside that run and stay -1.
  for (int c = 3; c <= 20; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 2);
  t[22] = 19;
  return t;
}
constexpr std::array<std::int8_t, 256> kLetterIndex = make_letter_index();

// Built once, on first use. Entries are rounded to six decimals, so replacing them with exact
// values can change which sub-window wins the trim.
const std::vector<double>& ln_fact_table() {
  static const std::vector<double> table = [] {
    std::vector<double> t(10001, 0.0);
    for (std::size_t n = 2; n <= 10000; ++n)
      t[n] = std::round(std::lgamma(static_cast<double>(n) + 1.0) * 1e6) / 1e6;
    return t;
  }();
  return table;
}

double ln_fact(std::ptrdiff_t n) {
  if (n <= 1) return 0.0;
  if (n <= 10000) return ln_fact_table()[static_cast<std::size_t>(n)];
  const double x = static_cast<double>(n);
  // Stirling's approximation, for n past the table; the constant is ln(2*pi)/2.
  return std::log(x) * (x + 0.5) - x + 0.9189385332;
}

// Entropy in bits per residue, from counts that must be packed at the front because the first zero
// ends both loops. Counts 6 and 6 give N = 12, sum = -12 and a result of 1.0; a single letter
// gives 0.
double state_entropy(const std::array<std::int32_t, kLetters + 1>& state) {
  std::int64_t total = 0;
  for (int i = 0; i < kLetters && state[static_cast<std::size_t>(i)] != 0; ++i)
    total += state[static_cast<std::size_t>(i)];
  // A window of ambiguous residues alone gets the lowest entropy; whether it may count is decided
  // by max_ambiguous in seg_search.
  if (total == 0) return 0.0;
  const double N = static_cast<double>(total);
  double sum = 0.0;
  for (int i = 0; i < kLetters && state[static_cast<std::size_t>(i)] != 0; ++i) {
    const double n = state[static_cast<std::size_t>(i)];
    sum += n * std::log2(n / N);
  }
  return std::fabs(sum) / N;
}

// A window over a stretch of a sequence; counts and the sorted state move in place.
struct SSequence {
  std::array<std::int32_t, kLetters> composition{};
  // The nonzero counts in decreasing order, without their letters. The extra entry stays 0, so
  // scans stop even when all 20 letters are present.
  std::array<std::int32_t, kLetters + 1> state{};
  const std::uint8_t* sequence = nullptr;
  std::ptrdiff_t start = 0;
  std::ptrdiff_t length = 0;
  // End of the readable stretch, exclusive and counted from `sequence`, not from `start`.
  std::ptrdiff_t limit = 0;
  std::ptrdiff_t ambiguous = 0;
  double entropy = 0.0;

  void open(const std::uint8_t* seq, std::ptrdiff_t pos, std::ptrdiff_t len, std::ptrdiff_t lim) {
    sequence = seq;
    start = pos;
    length = len;
    limit = lim;
    composition.fill(0);
    ambiguous = 0;
    for (std::ptrdiff_t k = 0; k < len; ++k) {
      const int li = kLetterIndex[seq[pos + k]];
      if (li < 0) {
        ++ambiguous;
      } else {
        ++composition[static_cast<std::size_t>(li)];
      }
    }
    state.fill(0);
    int m = 0;
    for (int c : composition) {
      if (c == 0) continue;
      // Insertion into the decreasing list.
      int k = m++;
      while (k > 0 && state[static_cast<std::size_t>(k - 1)] < c) {
        state[static_cast<std::size_t>(k)] = state[static_cast<std::size_t>(k - 1)];
        --k;
      }
      state[static_cast<std::size_t>(k)] = c;
    }
    entropy = state_entropy(state);
  }

  // Moves the window one residue right at constant length. On false nothing has changed, as both
  // refusals come before the first update.
  bool shift() {
    const std::ptrdiff_t in_pos = start + length;
    if (in_pos >= limit) return false;
    const std::uint8_t in = sequence[in_pos];
    if (in == kRefusedByte) return false;
    const int out_li = kLetterIndex[sequence[start]];
    if (out_li < 0) {
      --ambiguous;
    } else {
      const std::int32_t c = composition[static_cast<std::size_t>(out_li)]--;
      // Last entry equal to c (its successor is smaller) becomes c - 1.
      std::size_t k = 0;
      while (state[k] != c) ++k;
      while (state[k + 1] == c) ++k;
      state[k] = c - 1;
    }
    // The incoming count must be read after the outgoing one is lowered: when both residues are
    // the same letter, this restores the count just reduced.
    const int in_li = kLetterIndex[in];
    if (in_li < 0) {
      ++ambiguous;
    } else {
      // The first entry equal to c grows, which keeps the list decreasing: with c = 2, {3,2,2,1}
      // becomes {3,3,2,1}. For a letter new to the window c is 0, and the first zero becomes 1.
      const std::int32_t c = composition[static_cast<std::size_t>(in_li)]++;
      std::size_t k = 0;
      while (state[k] != c) ++k;
      state[k] = c + 1;
    }
    entropy = state_entropy(state);
    ++start;
    return true;
  }

  // Log-probability of the window's composition.
  double probability() const {
    const std::ptrdiff_t T = length;
    int nonzero = 0;
    while (nonzero < kLetters && state[static_cast<std::size_t>(nonzero)] != 0) ++nonzero;
    // ln of the ways to hand the counts to letters: 20! over the factorial of each group of equal
    // counts and of the absent letters. Counts {2,1,1} give 20!/(1! 2! 17!) = 3420.
    double assignments = ln_fact(kLetters);
    if (nonzero > 0) {
      int i = 0;
      while (i < nonzero) {
        int g = 1;
        while (i + g < nonzero &&
               state[static_cast<std::size_t>(i + g)] == state[static_cast<std::size_t>(i)])
          ++g;
        assignments -= ln_fact(g);
        i += g;
      }
      assignments -= ln_fact(kLetters - nonzero);
    }
    // ln of the distinct orders of the residues: for {2,1,1}, 4!/2! = 12, so the probability is
    // 3420 * 12 / 20^4, about 0.26. T includes ambiguous residues, which the counts leave out.
    double permutations = ln_fact(T);
    for (int i = 0; i < nonzero; ++i) permutations -= ln_fact(state[static_cast<std::size_t>(i)]);
    if (assignments <= -100000.0) permutations = 0.0;
    return assignments + permutations - static_cast<double>(T) * kLn20;
  }
};

// Appends the segments of seq[0, length) to `out`, with `offset` added so that a recursive call on
// a sub-stretch still reports positions in the whole sequence. A stretch shorter than the window
// yields nothing.
void seg_search(const std::uint8_t* seq, std::ptrdiff_t length, std::ptrdiff_t offset,
                const SegParameters& p, std::vector<Interval>& out) {
  const std::ptrdiff_t window = p.window;
  if (window > length) return;
  // The window for position j covers j - down to j + up - 1. A window of 12 gives down = 5 and up
  // = 7, so the first window, 0 to 11, is recorded at position 5.
  const std::ptrdiff_t down = (window + 1) / 2 - 1;
  const std::ptrdiff_t up = window - down;

  // -1.0 marks positions with no usable window: those too near the ends and those with too many
  // ambiguous residues. Real entropies are never negative, so the tests below can tell them apart.
  std::vector<double> H(static_cast<std::size_t>(length), -1.0);
  SSequence win;
  win.open(seq, 0, window, length);
  for (std::ptrdiff_t j = down; j <= length - up; ++j) {
    H[static_cast<std::size_t>(j)] = win.ambiguous > p.max_ambiguous ? -1.0 : win.entropy;
    win.shift();
  }

  auto h = [&](std::ptrdiff_t i) { return H[static_cast<std::size_t>(i)]; };
  // Leftmost position an extension may reach; it moves up after each segment so that positions
  // already passed are not taken again.
  std::ptrdiff_t lowest = down;
  std::ptrdiff_t i = down;
  while (i <= length - up) {
    if (!(h(i) != -1.0 && h(i) <= p.low_cut)) {
      ++i;
      continue;
    }
    std::ptrdiff_t lo = i;
    while (lo - 1 >= lowest && h(lo - 1) != -1.0 && h(lo - 1) <= p.high_cut) --lo;
    std::ptrdiff_t hi = i;
    while (hi + 1 <= length - up && h(hi + 1) != -1.0 && h(hi + 1) <= p.high_cut) ++hi;
    // From window positions to residues: the first window's left end and the last window's right
    // end.
    std::ptrdiff_t left = lo - down;
    std::ptrdiff_t right = hi + up - 1;

    // Trim to the most improbable sub-window.
    const std::ptrdiff_t n = right - left + 1;
    // Log-probabilities are compared, and the strict test keeps the earlier candidate on a tie, so
    // longer sub-windows win over shorter ones and left over right.
    double best = 1.0;
    std::ptrdiff_t best_start = 0;
    std::ptrdiff_t best_end = n - 1;
    const std::ptrdiff_t min_w = std::max<std::ptrdiff_t>(1, n - p.max_trim);
    SSequence tw;
    // The length min_w itself is not tried: n = 60 with max_trim = 50 tests lengths 60 down to 11.
    for (std::ptrdiff_t w = n; w > min_w; --w) {
      tw.open(seq + left, 0, w, n);
      for (std::ptrdiff_t k = 0; k + w <= n; ++k) {
        if (k > 0 && !tw.shift()) break;
        const double prob = tw.probability();
        if (prob < best) {
          best = prob;
          best_start = k;
          best_end = k + w - 1;
        }
      }
    }
    // Both ends are relative to the old `left`, so `right` is adjusted before `left` is
    // overwritten. Residues 10 to 29 with a best sub-window of 3 to 15 become 13 to 25.
    const std::ptrdiff_t trimmed_left = left + best_start;
    right -= n - best_end - 1;
    left = trimmed_left;

    // Trimming has cut off the whole window that triggered the segment, so the part to the left is
    // searched on its own. Only its last segment is kept, and it goes in first to keep the left
    // one ahead.
    if (i + up - 1 < left) {
      std::vector<Interval> inner;
      const std::ptrdiff_t sub_start = lo - down;
      seg_search(seq + sub_start, left - sub_start, offset + sub_start, p, inner);
      if (!inner.empty()) out.push_back(inner.back());
    }
    out.emplace_back(static_cast<std::size_t>(left + offset), static_cast<std::size_t>(right + offset));
    i = std::min(hi, right + down) + 1;
    lowest = i;
  }
}

}  // namespace

SegParameters SegParameters::from_triplet(std::int32_t window, double low_cut, double high_cut) {
  SegParameters p;
  p.window = window < 1 ? 12 : window;
  p.low_cut = low_cut < 0 ? 0.0 : low_cut;
  // The extension cut is never below the trigger cut; otherwise a triggering position could fail
  // the looser test.
  p.high_cut = std::max(std::max(high_cut, 0.0), p.low_cut);
  p.max_trim = 50;
  p.max_ambiguous = window == 1 ? 1 : 2;
  p.merge_overlaps = false;
  return p;
}

// Takes the parameters by value, so the corrections for out-of-range fields stay local to the
// call.
std::vector<Interval> seg_sequence(std::span<const std::uint8_t> seq, SegParameters p) {
  if (p.window < 1) p.window = 12;
  if (p.low_cut < 0) p.low_cut = 0.0;
  if (p.high_cut < 0 || p.high_cut < p.low_cut) p.high_cut = std::max(p.low_cut, 0.0);
  p.max_ambiguous = std::clamp<std::ptrdiff_t>(p.max_ambiguous, 0, p.window);
  if (p.max_trim < 0) p.max_trim = 0;

  std::vector<Interval> segs;
  seg_search(seq.data(), static_cast<std::ptrdiff_t>(seq.size()), 0, p, segs);
  if (!p.merge_overlaps || segs.empty()) return segs;
  return seg_merge_overlaps(segs, seq.size());
}

// Expects segments in ascending order. Those that merely touch stay apart: [5,9] and [10,14]
// remain two, while [5,10] and [10,14] become [5,14].
std::vector<Interval> seg_merge_overlaps(std::span<const Interval> segs, std::size_t seq_len) {
  if (segs.empty()) return {};
  // Walk from the highest segment down, merging those that share a residue.
  std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> s;
  for (const auto& [a, b] : segs)
    s.emplace_back(static_cast<std::ptrdiff_t>(a), static_cast<std::ptrdiff_t>(b));
  const auto last_pos = static_cast<std::ptrdiff_t>(seq_len) - 1;
  std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> merged;
  auto cur = s.back();
  if (cur.second > last_pos) cur.second = last_pos;
  // Starts at the second-last segment, since the last is already in `cur`; testing before the
  // decrement keeps the unsigned index from wrapping.
  for (std::size_t k = s.size() - 1; k-- > 0;) {
    if (s[k].second >= cur.first) {
      cur.first = std::min(cur.first, s[k].first);
      cur.second = std::max(cur.second, s[k].second);
    } else {
      merged.push_back(cur);
      cur = s[k];
    }
  }
  merged.push_back(cur);
  if (merged.back().first < 0) merged.back().first = 0;
  std::vector<Interval> result;
  for (auto it = merged.rbegin(); it != merged.rend(); ++it)
    result.emplace_back(static_cast<std::size_t>(it->first), static_cast<std::size_t>(it->second));
  return result;
}

// Returns the maximal runs of zero entries: {1,0,0,1,0} gives [1,2] and [4,4].
std::vector<Interval> complement_mask(std::span<const std::uint8_t> mask) {
  std::vector<Interval> out;
  std::size_t i = 0;
  while (i < mask.size()) {
    if (mask[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j + 1 < mask.size() && mask[j + 1] == 0) ++j;
    out.emplace_back(i, j);
    i = j + 1;
  }
  return out;
}

MaskedFrame mask_frame_seg(std::span<const std::uint8_t> frame, std::int32_t window,
                           double low_cut, double high_cut) {
  MaskedFrame r;
  r.frame.assign(frame.begin(), frame.end());
  if (frame.size() < 2) return r;
  // The first and last bytes of the frame are left out of the search and never masked. Residue p
  // is therefore frame byte p + 1, which explains the shifts below.
  const auto residues = frame.subspan(1, frame.size() - 2);
  const auto segs = seg_sequence(residues, SegParameters::from_triplet(window, low_cut, high_cut));
  const auto mask = masque_depuis_intervalles(segs, residues.size());
  for (std::size_t p = 0; p < mask.size(); ++p)
    if (mask[p]) r.frame[p + 1] = 21;
  for (const auto& [a, b] : complement_mask(mask)) r.unmasked.emplace_back(a + 1, b + 1);
  return r;
}

// Treats the whole span as one window; an empty span gives 0.0.
double seg_entropy(std::span<const std::uint8_t> residues) {
  SSequence w;
  w.open(residues.data(), 0, static_cast<std::ptrdiff_t>(residues.size()),
         static_cast<std::ptrdiff_t>(residues.size()));
  return w.entropy;
}

}  // namespace orvan::search
