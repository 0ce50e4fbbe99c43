// Reverse complement, k-mer statistics, the most-GC frame and the Shine-Dalgarno matchers.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "orvan/genecall/sequence.hpp"

namespace orvan::genecall {
namespace {

int spacer_class(std::int64_t spacer) {
  if (spacer <= 4) return 0;
  if (spacer <= 10) return 1;
  if (spacer <= 12) return 2;
  return 3;
}

// Columns: 3-4bp, 5-10bp, 11-12bp, 13-15bp.
int exact_index(int score, int cls) {
  static constexpr int kRows[6][4] = {{1, 13, 6, 2},    {11, 15, 12, 3},  {11, 16, 12, 3},
                                      {21, 22, 20, 10}, {23, 24, 20, 10}, {26, 27, 25, 10}};
  int row;
  switch (score) {
    case 6:
      row = 0;
      break;
    case 8:
      row = 1;
      break;
    case 9:
      row = 2;
      break;
    case 11:
      row = 3;
      break;
    case 12:
      row = 4;
      break;
    case 14:
      row = 5;
      break;
    default:
      return 0;
  }
  return kRows[row][cls];
}

int mismatch_index(int score, int cls) {
  static constexpr int kRows[3][4] = {{5, 9, 4, 2}, {8, 14, 7, 2}, {18, 19, 17, 3}};
  switch (score) {
    case 6:
      return kRows[0][cls];
    case 7:
      return kRows[1][cls];
    case 9:
      return kRows[2][cls];
    default:
      return 0;
  }
}

// Values of the motif window: positions 0 and 3 expect A, the others G (the AGGAGG pattern);
// a position outside the sequence holds -10.
void fill_window(Packed seq, std::int64_t window_start, std::int64_t limit, int a_miss, int g_miss, int* match) {
  for (int i = 0; i < limit; ++i) {
    const std::int64_t p = window_start + i;
    if (!seq.inside(p)) {
      match[i] = -10;
    } else if (i % 3 == 0) {
      match[i] = seq.base(p) == 0 ? 2 : a_miss;
    } else {
      match[i] = seq.base(p) == 1 ? 3 : g_miss;
    }
  }
}

void offer(int cand, int& best, const std::array<double, 28>& w) {
  if (w[cand] > w[best] || (w[cand] == w[best] && cand >= best)) best = cand;
}

}  // namespace

Sequence2Bit rcom_seq(const Sequence2Bit& in) {
  Sequence2Bit out;
  out.seq.assign(in.seq.size(), 0);
  out.unk.assign(in.unk.size(), 0);
  out.len = in.len;
  out.gc = in.gc;
  const Packed p = packed_view(in.seq);
  const auto n = static_cast<std::int64_t>(in.len);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t j = n - 1 - i;
    const int v = test_bit(in.unk.data(), j) ? 2 : 3 - p.base(j);
    out.seq[i >> 2] |= static_cast<std::uint8_t>(v << ((i & 3) * 2));
  }
  return out;
}

double gc_content(Packed seq, std::int64_t first, std::int64_t last) {
  if (last < first) return 0.0;
  std::int64_t gc = 0;
  for (std::int64_t i = first; i <= last; ++i) {
    const int b = seq.base(i);
    gc += (b == 1 || b == 2);
  }
  return static_cast<double>(gc) / static_cast<double>(last - first + 1);
}

std::vector<double> calc_mer_bg(int k, Packed seq, Packed rseq, std::int64_t len) {
  std::vector<double> bg(std::size_t{1} << (2 * k), 0.0);
  if (len < k) return bg;
  std::vector<std::int64_t> counts(bg.size(), 0);
  for (std::int64_t i = 0; i <= len - k; ++i) {
    ++counts[mer_ndx(seq, i, k)];
    ++counts[mer_ndx(rseq, i, k)];
  }
  const double total = 2.0 * static_cast<double>(len - k + 1);
  for (std::size_t i = 0; i < bg.size(); ++i) bg[i] = static_cast<double>(counts[i]) / total;
  return bg;
}

std::vector<std::int32_t> calc_most_gc_frame(Packed seq, std::int64_t len) {
  std::vector<std::int32_t> frames(static_cast<std::size_t>(std::max<std::int64_t>(len, 0)), -1);
  if (len < 3) return frames;
  const auto g = [&](std::int64_t i) {
    if (i < 0 || i >= len) return 0;
    const int b = seq.base(i);
    return (b == 1 || b == 2) ? 1 : 0;
  };
  // G/C count at i - 57, i - 54, ..., i + 57 (the positions of i's frame within 57 bases),
  // kept for the three positions of the current triplet and slid by one codon at a time.
  std::int32_t window[3] = {0, 0, 0};
  for (int r = 0; r < 3; ++r) {
    for (std::int64_t k = r; k <= r + 57; k += 3) window[r] += g(k);
  }
  for (std::int64_t i = 0; i + 2 < len; i += 3) {
    if (i > 0) {
      for (int r = 0; r < 3; ++r) window[r] += g(i + r + 57) - g(i + r - 60);
    }
    const std::int32_t t0 = window[0], t1 = window[1], t2 = window[2];
    int v;
    if (t0 > t1) {
      v = t2 >= t0 ? 2 : 0;
    } else {
      v = t2 >= t1 ? 2 : 1;
    }
    frames[i] = frames[i + 1] = frames[i + 2] = v;
  }
  return frames;
}

namespace {

// The bins of the exact motifs in the window, each handed to `offer` in the search's order.
template <class Offer>
void exact_candidates(Packed seq, std::int64_t window_start, std::int64_t start, Offer&& offer) {
  const std::int64_t limit = std::min<std::int64_t>(start - window_start - 4, 6);
  if (limit < 3) return;
  int match[6];
  fill_window(seq, window_start, limit, -10, -10, match);
  for (int c = static_cast<int>(limit); c >= 3; --c) {
    for (int f = 0; f <= limit - c; ++f) {
      int sum = 0;
      bool ok = true;
      for (int k = f; k < f + c; ++k) {
        if (match[k] <= 0) {
          ok = false;
          break;
        }
        sum += match[k];
      }
      if (!ok) continue;
      const int score = sum - 2;
      const std::int64_t spacer = start - (window_start + f + c);
      if (spacer > 15 || score < 6) continue;
      offer(exact_index(score, spacer_class(spacer)));
    }
  }
}

// The same for the motifs with one mismatch.
template <class Offer>
void mismatch_candidates(Packed seq, std::int64_t window_start, std::int64_t start, Offer&& offer) {
  const std::int64_t limit = std::min<std::int64_t>(start - window_start - 4, 6);
  if (limit < 3) return;
  int match[6];
  fill_window(seq, window_start, limit, -3, -2, match);
  for (int c = static_cast<int>(limit); c >= 5; --c) {
    if (c > 6) continue;
    for (int f = 0; f <= limit - c; ++f) {
      int sum = 0;
      int negatives = 0;
      bool edge_mismatch = false;
      for (int k = f; k < f + c; ++k) {
        sum += match[k];
        if (match[k] < 0) {
          ++negatives;
          if (k - f < 2 || k - f >= c - 2) edge_mismatch = true;
        }
      }
      if (negatives != 1) continue;
      int score = sum - 2;
      if (edge_mismatch) score -= 10;
      const std::int64_t spacer = start - (window_start + f + c);
      if (spacer > 15) continue;
      offer(mismatch_index(score, spacer_class(spacer)));
    }
  }
}

// Distances from a window's first base to the start codon that rbs_score asks for.
constexpr int kNearest = 6, kFarthest = 20;
constexpr int kDistances = kFarthest - kNearest + 1;

// The candidate bins of every window of six bases at every such distance, for both matchers. A
// base counts only by whether it is the motif's (A at positions 0 and 3, G elsewhere), so a
// window's candidates depend on its distance and on which of its positions match: 64 patterns a
// distance. Each distinct set of bins is stored once and the patterns hold its number.
struct BinSets {
  std::vector<std::uint32_t> sets;  // one bit a bin
  std::array<std::uint8_t, 4096> pattern{};  // per six bases, bit k set when base k is the motif's
  std::array<std::array<std::uint16_t, 64>, kDistances> exact{}, mismatch{};

  BinSets() {
    constexpr int kMotif[6] = {0, 1, 1, 0, 1, 1};  // A G G A G G
    for (int mer = 0; mer < 4096; ++mer) {
      for (int k = 0; k < 6; ++k) {
        if ((mer >> (2 * k) & 3) == kMotif[k]) pattern[mer] |= static_cast<std::uint8_t>(1u << k);
      }
    }
    std::unordered_map<std::uint32_t, std::uint16_t> seen;
    const auto number = [&](std::uint32_t bins) {
      const auto [at, added] = seen.try_emplace(bins, static_cast<std::uint16_t>(sets.size()));
      if (added) sets.push_back(bins);
      return at->second;
    };
    for (int match = 0; match < 64; ++match) {
      // The motif's base where the pattern matches, T (neither A nor G) elsewhere.
      std::array<std::uint8_t, 8> bytes{};
      for (int k = 0; k < 6; ++k) {
        const int b = (match >> k & 1) ? kMotif[k] : 3;
        bytes[k >> 2] |= static_cast<std::uint8_t>(b << ((k & 3) * 2));
      }
      const Packed window{bytes.data(), static_cast<std::int64_t>(bytes.size()) * 4};
      for (int d = kNearest; d <= kFarthest; ++d) {
        std::uint32_t e = 0, m = 0;
        exact_candidates(window, 0, d, [&](int bin) { e |= 1u << bin; });
        mismatch_candidates(window, 0, d, [&](int bin) { m |= 1u << bin; });
        exact[d - kNearest][match] = number(e);
        mismatch[d - kNearest][match] = number(m);
      }
    }
  }
};

const BinSets& bin_sets() {
  static const BinSets all;
  return all;
}

}  // namespace

int shine_dalgarno_exact(Packed seq, std::int64_t window_start, std::int64_t start, const std::array<double, 28>& w) {
  int best = 0;
  exact_candidates(seq, window_start, start, [&](int bin) { offer(bin, best, w); });
  return best;
}

int shine_dalgarno_mm(Packed seq, std::int64_t window_start, std::int64_t start, const std::array<double, 28>& w) {
  int best = 0;
  mismatch_candidates(seq, window_start, start, [&](int bin) { offer(bin, best, w); });
  return best;
}

ShineDalgarnoBins::ShineDalgarnoBins(const std::array<double, 28>& w) : w_(w) {
  static_assert(kNearest == genecall::kNearest && kFarthest == genecall::kFarthest);
  // The offers keep the bin of highest weight, the highest bin among equal weights, whatever
  // their order: unless a weight is not a number, a set of bins has one answer.
  ordered_ = std::none_of(w.begin(), w.end(), [](double x) { return std::isnan(x); });
  if (!ordered_) return;
  const BinSets& all = bin_sets();
  pattern_ = all.pattern.data();
  std::vector<std::uint8_t> of_set(all.sets.size());
  for (std::size_t i = 0; i < all.sets.size(); ++i) {
    int best = 0;
    for (std::uint32_t b = all.sets[i]; b != 0; b &= b - 1) offer(std::countr_zero(b), best, w);
    of_set[i] = static_cast<std::uint8_t>(best);
  }
  for (int d = 0; d < kDistances; ++d) {
    for (int match = 0; match < 64; ++match) {
      best_[0][d][match] = of_set[all.exact[d][match]];
      best_[1][d][match] = of_set[all.mismatch[d][match]];
    }
  }
}

std::array<int, 2> ShineDalgarnoBins::at(Packed seq, std::int64_t window_start, std::int64_t start) const {
  const std::int64_t d = start - window_start;
  if (!ordered_ || window_start < 0 || d < kNearest || d > kFarthest) {
    return {shine_dalgarno_exact(seq, window_start, start, w_), shine_dalgarno_mm(seq, window_start, start, w_)};
  }
  const int match = pattern_[mer_ndx(seq, window_start, 6)];
  return {best_[0][d - kNearest][match], best_[1][d - kNearest][match]};
}

std::array<int, 2> ShineDalgarnoBins::upstream(Packed seq, std::int64_t start, bool skip_negative) const {
  std::array<int, 2> high{0, 0};
  const std::int64_t first = start - kFarthest;
  const std::int64_t byte = first >> 2;
  if (ordered_ && first >= 0 && byte + 8 <= seq.capacity >> 2) {
    // The 20 bases before the start in one 64-bit word, each window's six read from it.
    std::uint64_t word = 0;
    for (int k = 7; k >= 0; --k) word = word << 8 | seq.data[byte + k];
    word >>= (first & 3) * 2;
    for (int k = 0; k <= kFarthest - kNearest; ++k) {
      const int match = pattern_[(word >> (2 * k)) & 0xfff];
      const int d = kFarthest - k - kNearest;
      high[0] = std::max<int>(high[0], best_[0][d][match]);
      high[1] = std::max<int>(high[1], best_[1][d][match]);
    }
    return high;
  }
  for (std::int64_t j = first; j <= start - kNearest; ++j) {
    if (skip_negative && j < 0) continue;
    const std::array<int, 2> bins = at(seq, j, start);
    high[0] = std::max(high[0], bins[0]);
    high[1] = std::max(high[1], bins[1]);
  }
  return high;
}

std::string mer_text(int len, int index) {
  if (len == 0) return "None";
  static constexpr char kLetters[] = "AGCT";
  std::string text(static_cast<std::size_t>(len), 'A');
  for (int i = 0; i < len; ++i) text[i] = kLetters[(index >> (2 * i)) & 3];
  return text;
}

}  // namespace orvan::genecall
