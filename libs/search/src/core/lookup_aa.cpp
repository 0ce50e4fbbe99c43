#include "orvan/search/core/lookup_aa.hpp"

#include <algorithm>
#include <array>

#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {
namespace {

constexpr int kAlphabet = 28;

// State of the neighbourhood enumeration of one exact query word.
struct Neighbourhood {
  const ScoreMatrix& matrix;
  const std::array<std::int32_t, kAlphabet>& rowmax;
  std::int32_t threshold;
  std::size_t word_size;
  std::array<std::uint8_t, 16> query_word{};
  std::array<std::uint8_t, 16> subject_word{};
  // Every neighbour found is recorded as (word value, exact group) in generation order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& out;
  std::uint32_t group = 0;

  std::int32_t m(std::uint8_t q, std::uint8_t s) const {
    return matrix.data[static_cast<std::size_t>(q) * matrix.cols + s];
  }
};

// Fills the compact scan form from the cells, when every list fits it.
void pack_cells(AaLookup& t) {
  constexpr std::size_t kMaxStart = std::size_t{1} << 24;
  const std::uint64_t words = std::uint64_t{t.index_mask} + 1;
  if (t.max_chain > 255 || words > (std::uint64_t{1} << 20) || words < t.table_size) return;
  std::size_t total = 0;
  for (std::uint64_t v = 0; v < t.table_size; ++v) total += static_cast<std::size_t>(t.cells[v].count);
  if (total >= kMaxStart) return;
  t.packed_cells.assign(words, 0);
  t.packed_offsets.reserve(total + kAaPackedSpan);
  for (std::uint64_t v = 0; v < t.table_size; ++v) {
    const AaBackboneCell& cell = t.cells[v];
    const auto c = static_cast<std::uint32_t>(cell.count);
    if (c == 0) continue;
    const std::int32_t* src = c <= 3 ? cell.entries : t.overflow.data() + cell.entries[0];
    t.packed_cells[v] = (c << 24) | static_cast<std::uint32_t>(t.packed_offsets.size());
    t.packed_offsets.insert(t.packed_offsets.end(), src, src + c);
  }
  t.packed_offsets.resize(total + kAaPackedSpan, 0);
}

// Sorts (word, x) pairs by word, pairs of one word kept in their order: by counting when the
// words index a table of moderate size (the sort was a tenth of a short search), else by merging.
template <class Second>
void stable_sort_by_word(std::vector<std::pair<std::uint32_t, Second>>& v, std::uint64_t table_size) {
  constexpr std::uint64_t kCountingMax = std::uint64_t{1} << 20;
  const bool countable = table_size <= kCountingMax &&
                         std::all_of(v.begin(), v.end(), [&](const auto& e) { return e.first < table_size; });
  if (!countable) {
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return;
  }
  std::vector<std::uint32_t> start(static_cast<std::size_t>(table_size) + 1, 0);
  for (const auto& e : v) ++start[e.first + 1];
  for (std::size_t w = 1; w < start.size(); ++w) start[w] += start[w - 1];
  std::vector<std::pair<std::uint32_t, Second>> sorted(v.size());
  for (const auto& e : v) sorted[start[e.first]++] = e;
  v.swap(sorted);
}

}  // namespace

// The recursive step: position k, running optimistic score B.
static void s_add_word_hits_core(Neighbourhood& n, std::size_t k, std::int32_t B) {
  const std::uint8_t q = n.query_word[k];
  const std::int32_t rest = B - n.rowmax[q];
  for (int s = 0; s < kAlphabet; ++s) {
    const std::int32_t sc = rest + n.m(q, static_cast<std::uint8_t>(s));
    if (sc < n.threshold) continue;
    n.subject_word[k] = static_cast<std::uint8_t>(s);
    if (k + 1 == n.word_size) {
      std::uint32_t v = 0;
      for (std::size_t i = 0; i < n.word_size; ++i) v = (v << 5) | n.subject_word[i];
      n.out.emplace_back(v, n.group);
    } else {
      s_add_word_hits_core(n, k + 1, sc);
    }
  }
}

std::uint64_t AaLookup::bytes_for(std::uint64_t word_size) {
  constexpr std::uint64_t kMost = ~std::uint64_t{0};
  std::uint64_t top = 0;
  for (std::uint64_t k = 0; k < word_size; ++k) {
    if (top > (kMost >> 5)) return kMost;
    top = (top << 5) | 27;
  }
  const std::uint64_t cells = top + 1;
  if (cells > kMost / (sizeof(AaBackboneCell) + 1)) return kMost;
  return cells * sizeof(AaBackboneCell) + (cells + 31) / 32 * sizeof(std::uint32_t);
}

namespace {

constexpr std::uint64_t kMost = ~std::uint64_t{0};
using Wide = unsigned __int128;

Wide capacity_of(Wide n) {
  // A vector filled one element at a time holds the next power of two (from one) of its size.
  Wide c = n == 0 ? 0 : 1;
  while (c < n) c <<= 1;
  return c;
}

std::uint64_t saturated(Wide v) { return v > kMost ? kMost : static_cast<std::uint64_t>(v); }

}  // namespace

AaBuildMemory::AaBuildMemory(const ScoreMatrix* matrix, std::uint64_t word_size, std::int32_t threshold)
    : word_size_(word_size), threshold_(threshold) {
  std::uint64_t top = 0;
  for (std::uint64_t k = 0; k < word_size && top <= (kMost >> 5); ++k) top = (top << 5) | 27;
  table_size_ = top + 1;
  if (matrix == nullptr || matrix->rows < kAlphabet || matrix->cols < kAlphabet ||
      matrix->data.size() < matrix->rows * matrix->cols || word_size == 0 || word_size > 12)
    return;
  counted_ = true;
  std::int32_t high = matrix->data[0];
  for (int q = 0; q < kAlphabet; ++q)
    for (int s = 0; s < kAlphabet; ++s)
      high = std::max(high, matrix->data[static_cast<std::size_t>(q) * matrix->cols + s]);
  // A score so low that no word holding it can reach the threshold counts as the floor: the sums
  // span the scores that matter, never down to the matrix's impossible ones.
  floor_ = static_cast<std::int64_t>(threshold) - static_cast<std::int64_t>(word_size - 1) * high - 1;
  std::int64_t low = high;
  for (int q = 0; q < kAlphabet; ++q)
    for (int s = 0; s < kAlphabet; ++s)
      low = std::min<std::int64_t>(low, matrix->data[static_cast<std::size_t>(q) * matrix->cols + s]);
  floor_ = std::max(floor_, low);
  span_ = static_cast<std::uint64_t>(high - floor_);
  scores_.resize(kAlphabet);
  self_.resize(kAlphabet);
  for (int q = 0; q < kAlphabet; ++q) {
    std::vector<std::uint64_t> letters(span_ + 1, 0);
    for (int s = 0; s < kAlphabet; ++s) {
      const std::int64_t v =
          std::max<std::int64_t>(matrix->data[static_cast<std::size_t>(q) * matrix->cols + s], floor_);
      ++letters[static_cast<std::size_t>(v - floor_)];
    }
    for (std::size_t v = 0; v < letters.size(); ++v)
      if (letters[v] != 0) scores_[q].emplace_back(static_cast<std::uint32_t>(v), letters[v]);
    self_[q] = matrix->data[static_cast<std::size_t>(q) * matrix->cols + q];
  }
  if (table_size_ <= (std::uint64_t{1} << 20)) {
    memo_.assign(table_size_, kMost);
    occurrences_.assign(table_size_, 0);
  }
}

// The words of 28 letters scoring at least the threshold against `word`, by the distribution of
// their scores position by position.
std::uint64_t AaBuildMemory::neighbours(std::uint64_t word) {
  if (!memo_.empty() && memo_[word] != kMost) return memo_[word];
  sums_.assign(1, 1);
  for (std::uint64_t k = 0; k < word_size_; ++k) {
    const auto q = static_cast<std::size_t>((word >> (5 * (word_size_ - 1 - k))) & 31);
    if (q >= scores_.size()) return 0;  // no residue: the build enumerates nothing from it
    next_.assign(sums_.size() + span_, 0);
    for (std::size_t j = 0; j < sums_.size(); ++j) {
      if (sums_[j] == 0) continue;
      for (const auto& [v, n] : scores_[q]) {
        const Wide add = static_cast<Wide>(sums_[j]) * n + next_[j + v];
        next_[j + v] = saturated(add);
      }
    }
    sums_.swap(next_);
  }
  // Sum index j stands for the score j + word_size × floor.
  const std::int64_t first = static_cast<std::int64_t>(threshold_) - static_cast<std::int64_t>(word_size_) * floor_;
  Wide found = 0;
  for (std::size_t j = static_cast<std::size_t>(std::max<std::int64_t>(first, 0)); j < sums_.size(); ++j)
    found += sums_[j];
  const std::uint64_t n = saturated(found);
  if (!memo_.empty()) memo_[word] = n;
  return n;
}

AaBuildMemory::Counts AaBuildMemory::count(std::span<const std::uint8_t> query) {
  const std::uint64_t ws = word_size_, t = table_size_;
  Counts c;
  if (ws == 0 || t == 0 || query.size() < ws) return c;
  // The query's words, as the build indexes them from the whole query.
  const std::uint64_t word_mask = ws >= 12 ? kMost : (std::uint64_t{1} << (5 * ws)) - 1;
  std::vector<std::uint64_t> words;
  std::size_t earliest_end = ws - 1;
  std::uint64_t value = 0;
  for (std::size_t p = 0; p < query.size(); ++p) {
    if (query[p] >= 32) {
      earliest_end = p + ws;
      continue;
    }
    value = ((value << 5) | query[p]) & word_mask;
    if (p < earliest_end || value >= t) continue;
    ++c.words;
    if (counted_) words.push_back(value);
  }
  if (!counted_) {
    Wide all = 1;
    for (std::uint64_t k = 0; k < ws && all <= kMost; ++k) all *= 28;
    c.distinct = c.words;
    c.cells = c.offsets = saturated(static_cast<Wide>(c.words) * (all + 1));
    return c;
  }
  Wide cells = 0, offsets = 0;
  // A distinct word met `times` in the query: the cells it gives, each holding its offsets.
  const auto enter = [&](std::uint64_t word, std::uint64_t times) {
    ++c.distinct;
    std::int64_t self = 0;
    for (std::uint64_t k = 0; k < ws; ++k) {
      const std::uint64_t q = (word >> (5 * (ws - 1 - k))) & 31;
      self += q < self_.size() ? self_[q] : 0;
    }
    Wide given = threshold_ == 0 || self < threshold_ ? 1 : 0;
    if (threshold_ != 0) given += neighbours(word);
    cells += given;
    offsets += given * times;
  };
  if (!occurrences_.empty()) {
    for (const std::uint64_t w : words)
      if (occurrences_[w]++ == 0) met_.push_back(w);
    for (const std::uint64_t w : met_) {
      enter(w, occurrences_[w]);
      occurrences_[w] = 0;
    }
    met_.clear();
  } else {
    std::sort(words.begin(), words.end());
    for (std::size_t i = 0; i < words.size();) {
      std::size_t j = i;
      while (j < words.size() && words[j] == words[i]) ++j;
      enter(words[i], j - i);
      i = j;
    }
  }
  c.cells = saturated(cells);
  c.offsets = saturated(offsets);
  return c;
}

std::uint64_t AaBuildMemory::bytes(std::span<const std::uint8_t> query) {
  const std::uint64_t ws = word_size_, t = table_size_;
  if (ws == 0 || t == 0) return 0;
  const Counts c = count(query);
  const Wide e = c.words, g = c.distinct, h = c.cells, entries = c.offsets;
  // The build's vectors at each of its steps (its exact words, then its neighbourhood entries,
  // each sorted by counting into a copy when the table is small, else by merging through half
  // a buffer; then the cells, the lists past three offsets, and the scan's compact form).
  const bool counting = t <= (std::uint64_t{1} << 20);
  const auto sort_extra = [&](Wide n) { return counting ? 4 * (static_cast<Wide>(t) + 1) + 8 * n : 8 * ((n + 1) / 2); };
  const Wide exact = 8 * capacity_of(e), groups = 24 * capacity_of(g);
  const Wide cells = static_cast<Wide>(t) * sizeof(AaBackboneCell) + (static_cast<Wide>(t) + 31) / 32 * 4;
  Wide top = std::max(12 * capacity_of(e), exact + sort_extra(e));
  top = std::max(top, exact + groups + 12 * capacity_of(h));
  top = std::max(top, exact + groups + 8 * capacity_of(h) + sort_extra(h));
  Wide built = exact + groups + (counting ? 8 * h : 8 * capacity_of(h)) + cells + 4 * entries;
  if (ws <= 4) built += 4 * (Wide{1} << (5 * ws)) + 4 * (entries + kAaPackedSpan);
  return saturated(std::max(top, built));
}

AaLookup AaLookup::build(std::span<const std::uint8_t> query, const ScoreMatrix& matrix, std::uint64_t word_size,
                         std::int32_t threshold,
                         const std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>>& ranges) {
  AaLookup t;
  t.word_size = word_size;
  t.threshold = threshold;
  std::uint64_t top = 0;
  for (std::uint64_t k = 0; k < word_size; ++k) top = (top << 5) | 27;
  t.table_size = top + 1;
  // Word sizes beyond 12 would not fit a 64-bit packed word; the mask saturates.
  const std::uint64_t word_mask = word_size >= 12 ? ~std::uint64_t{0} : (std::uint64_t{1} << (5 * word_size)) - 1;
  t.index_mask = static_cast<std::uint32_t>(std::min<std::uint64_t>(word_mask, 0xFFFFFFFFu));
  const std::size_t len = query.size();
  const auto ws = static_cast<std::size_t>(word_size);

  // Exact words as (value, offset) in indexing order.
  std::vector<std::pair<std::uint32_t, std::int32_t>> exact;
  if (ws > 0 && len >= ws) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> all;
    if (ranges) {
      all = *ranges;
    } else {
      all.emplace_back(0, len - 1);
    }
    for (const auto& [first, last] : all) {
      if (last >= len || last < first || last - first + 1 < ws) continue;
      std::size_t earliest_end = first + ws - 1;
      std::uint64_t value = 0;
      for (std::size_t p = first; p <= last; ++p) {
        const std::uint8_t r = query[p];
        if (r >= 32) {
          earliest_end = p + ws;
          continue;
        }
        value = ((value << 5) | r) & word_mask;
        if (p >= earliest_end && value < t.table_size)
          exact.emplace_back(static_cast<std::uint32_t>(value), static_cast<std::int32_t>(p + 1 - ws));
      }
    }
  }
  // Group the exact offsets by word value, keeping indexing order within a word.
  stable_sort_by_word(exact, t.table_size);
  struct Group {
    std::uint32_t value;
    std::size_t begin, end;
  };
  std::vector<Group> groups;
  for (std::size_t i = 0; i < exact.size();) {
    std::size_t j = i;
    while (j < exact.size() && exact[j].first == exact[i].first) ++j;
    groups.push_back({exact[i].first, i, j});
    i = j;
  }

  std::array<std::int32_t, kAlphabet> rowmax{};
  for (int q = 0; q < kAlphabet; ++q) {
    std::int32_t mx = matrix.data[static_cast<std::size_t>(q) * matrix.cols];
    for (int s = 1; s < kAlphabet; ++s)
      mx = std::max(mx, matrix.data[static_cast<std::size_t>(q) * matrix.cols + static_cast<std::size_t>(s)]);
    rowmax[static_cast<std::size_t>(q)] = mx;
  }

  std::vector<std::pair<std::uint32_t, std::uint32_t>> hits;  // (cell, group)
  Neighbourhood nb{matrix, rowmax, threshold, ws, {}, {}, hits, 0};
  for (std::uint32_t g = 0; g < groups.size(); ++g) {
    std::uint32_t e = groups[g].value;
    for (std::size_t k = ws; k-- > 0;) {
      nb.query_word[k] = static_cast<std::uint8_t>(e & 31);
      e >>= 5;
    }
    std::int32_t self = 0;
    std::int32_t best = 0;
    for (std::size_t k = 0; k < ws; ++k) {
      self += nb.m(nb.query_word[k], nb.query_word[k]);
      best += rowmax[nb.query_word[k]];
    }
    if (threshold == 0 || self < threshold) hits.emplace_back(groups[g].value, g);
    if (threshold == 0) continue;
    nb.group = g;
    s_add_word_hits_core(nb, 0, best);
  }

  // Final lists: stable by cell, so groups stay in ascending word order within a cell.
  stable_sort_by_word(hits, t.table_size);
  t.cells.assign(t.table_size, AaBackboneCell{});
  t.presence.assign((t.table_size + 31) / 32, 0);
  std::size_t overflow_len = 0;
  for (std::size_t i = 0; i < hits.size();) {
    std::size_t j = i;
    std::size_t c = 0;
    while (j < hits.size() && hits[j].first == hits[i].first) {
      c += groups[hits[j].second].end - groups[hits[j].second].begin;
      ++j;
    }
    if (c > 3) overflow_len += c;
    t.max_chain = std::max(t.max_chain, static_cast<std::int32_t>(c));
    i = j;
  }
  t.overflow.resize(overflow_len);
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < hits.size();) {
    const std::uint32_t v = hits[i].first;
    std::size_t j = i;
    std::size_t c = 0;
    while (j < hits.size() && hits[j].first == v) {
      c += groups[hits[j].second].end - groups[hits[j].second].begin;
      ++j;
    }
    AaBackboneCell& cell = t.cells[v];
    t.presence[v >> 5] |= 1u << (v & 31);
    cell.count = static_cast<std::int32_t>(c);
    std::int32_t* dst;
    if (c <= 3) {
      dst = cell.entries;
    } else {
      cell.entries[0] = static_cast<std::int32_t>(cursor);
      dst = t.overflow.data() + cursor;
      cursor += c;
    }
    for (std::size_t h = i; h < j; ++h) {
      const Group& gr = groups[hits[h].second];
      for (std::size_t o = gr.begin; o < gr.end; ++o) *dst++ = exact[o].second;
    }
    i = j;
  }
  pack_cells(t);
  return t;
}

std::span<const std::int32_t> AaLookup::lookup_kmer(std::uint64_t word) const {
  if (word >= table_size || !presence_test(presence.data(), word)) return {};
  const AaBackboneCell& cell = cells[word];
  if (cell.count <= 3) return {cell.entries, static_cast<std::size_t>(cell.count)};
  return {overflow.data() + cell.entries[0], static_cast<std::size_t>(cell.count)};
}

}  // namespace orvan::search
