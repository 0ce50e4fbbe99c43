/*
 * Builds one protein word table shared by several queries, and reads subjects against it.
 * AaNeighbourhoods::build first works out, for the word values of one matrix, word size and
 * threshold, which cells each word belongs in. AaBatchLookup::build then groups every query's
 * words by value and copies their offsets through those neighbourhoods into one flat array, each
 * entry tagged with its query number. scan rolls along a subject, reads the cell of each word and
 * splits the hits by query; subject_words yields only the word values.
 */
#include "orvan/search/core/lookup_aa_batch.hpp"

#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <utility>

#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {
namespace {

constexpr std::size_t kProteinLetters = 28;
// Three letters of five bits take 15 bits, so a cell number fits the 16-bit lists; a fourth letter
// would need 20.
constexpr std::uint64_t kMaxBatchWordSize = 3;

// The depth-first walk over subject words that keeps only those that can still reach the
// threshold, as the single-query table makes its neighbours: the same words, in ascending order.
struct NeighbourWalk {
  const ScoreMatrix& matrix;
  const std::array<std::int32_t, kProteinLetters>& rowmax;
  std::int32_t threshold;
  std::size_t word_size;
  std::array<std::uint8_t, 4> word{};
  std::array<std::uint8_t, 4> neighbour{};
  // Owned by the caller and only appended to here, so it must be emptied between two words.
  std::vector<std::uint16_t>& out;

  std::int32_t score(std::uint8_t q, std::uint8_t s) const {
    return matrix.data[static_cast<std::size_t>(q) * matrix.cols + s];
  }
  // `optimistic` is the score of the letters chosen before k plus the row maxima from k on, so the
  // first call must pass the sum of all row maxima. Each level swaps one maximum for a real score.
  // With maxima 5, 6, 4 and threshold 11, a first letter scoring 1 gives 15 - 5 + 1 = 11 and is
  // followed; one scoring 0 gives 10 and its whole subtree is cut.
  void walk(std::size_t k, std::int32_t optimistic) {
    const std::uint8_t q = word[k];
    const std::int32_t rest = optimistic - rowmax[q];
    for (std::size_t s = 0; s < kProteinLetters; ++s) {
      const std::int32_t sc = rest + score(q, static_cast<std::uint8_t>(s));
      if (sc < threshold) continue;
      neighbour[k] = static_cast<std::uint8_t>(s);
      if (k + 1 == word_size) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < word_size; ++i) v = (v << 5) | neighbour[i];
        out.push_back(static_cast<std::uint16_t>(v));
      } else {
        walk(k + 1, sc);
      }
    }
  }
};

// One query's exact words, grouped by value in ascending order, each group's offsets in
// ascending order (the order of the single-query table's lists).
struct WordGroup {
  std::uint32_t value;
  std::uint32_t begin, end;  // into the offsets
};

// Replaces the contents of both outputs; a query shorter than a word leaves them empty. Each group
// is a half-open range of `words`.
void exact_words(std::span<const std::uint8_t> query, std::uint64_t word_size, std::uint64_t table_size,
                 std::vector<std::pair<std::uint32_t, std::uint32_t>>& words, std::vector<WordGroup>& groups) {
  words.clear();
  groups.clear();
  const std::size_t len = query.size();
  const auto ws = static_cast<std::size_t>(word_size);
  if (len < ws) return;
  const std::uint64_t word_mask = (std::uint64_t{1} << (5 * word_size)) - 1;
  std::size_t earliest_end = ws - 1;
  std::uint64_t value = 0;
  for (std::size_t p = 0; p < len; ++p) {
    const std::uint8_t r = query[p];
    if (r >= 32) {
      // A code of 32 or more does not fit five bits, so no word may hold it. With three letters
      // and such a code at 4, the next word ends at 7. `value` needs no reset: by then the mask
      // has dropped the older letters.
      earliest_end = p + ws;
      continue;
    }
    value = ((value << 5) | r) & word_mask;
    if (p >= earliest_end && value < table_size)
      words.emplace_back(static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(p + 1 - ws));
  }
  // Offsets are unique and come in ascending order: sorting the pairs groups them by value
  // and keeps each group's offsets in order.
  std::sort(words.begin(), words.end());
  for (std::size_t i = 0; i < words.size();) {
    std::size_t j = i;
    while (j < words.size() && words[j].first == words[i].first) ++j;
    groups.push_back({words[i].first, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)});
    i = j;
  }
}

}  // namespace

std::optional<AaNeighbourhoods> AaNeighbourhoods::build(const ScoreMatrix& matrix, std::uint64_t word_size,
                                                        std::int32_t threshold) {
  if (word_size == 0 || word_size > kMaxBatchWordSize || matrix.rows < kProteinLetters ||
      matrix.cols < kProteinLetters || matrix.data.size() < matrix.rows * matrix.cols)
    return std::nullopt;
  AaNeighbourhoods n;
  n.word_size = word_size;
  n.threshold = threshold;
  // The highest word is letter 27 repeated: 27, 891, then 28539 for three letters, which makes a
  // table size of 28540.
  std::uint64_t top = 0;
  for (std::uint64_t k = 0; k < word_size; ++k) top = (top << 5) | 27;
  n.table_size = top + 1;
  n.scores = matrix.data;
  n.rows = matrix.rows;
  n.cols = matrix.cols;
  std::array<std::int32_t, kProteinLetters> rowmax{};
  for (std::size_t q = 0; q < kProteinLetters; ++q) {
    std::int32_t mx = matrix.data[q * matrix.cols];
    for (std::size_t s = 1; s < kProteinLetters; ++s) mx = std::max(mx, matrix.data[q * matrix.cols + s]);
    rowmax[q] = mx;
  }
  const auto ws = static_cast<std::size_t>(word_size);
  // One entry more than there are words, so that the cells of word v are always start[v] up to
  // start[v + 1].
  n.start.assign(static_cast<std::size_t>(n.table_size) + 1, 0);
  n.indexed.assign(static_cast<std::size_t>(n.table_size), 0);
  std::vector<std::uint16_t> found;
  NeighbourWalk walk{matrix, rowmax, threshold, ws, {}, {}, found};
  for (std::uint64_t v = 0; v < n.table_size; ++v) {
    bool letters = true;
    std::uint64_t e = v;
    for (std::size_t k = ws; k-- > 0;) {
      walk.word[k] = static_cast<std::uint8_t>(e & 31);
      letters = letters && walk.word[k] < kProteinLetters;
      e >>= 5;
    }
    if (letters) {
      // Tells a word that was worked out from one holding a letter code of 28 to 31, whose range
      // is empty for another reason.
      n.indexed[v] = 1;
      std::int32_t self = 0, best = 0;
      for (std::size_t k = 0; k < ws; ++k) {
        self += walk.score(walk.word[k], walk.word[k]);
        best += rowmax[walk.word[k]];
      }
      found.clear();
      // The table keeps a word below the threshold in its own cell (exact matches always seed).
      if (threshold == 0 || self < threshold) found.push_back(static_cast<std::uint16_t>(v));
      if (threshold != 0) walk.walk(0, best);
      // The word's own cell was added first and must move to its place. It cannot appear twice: it
      // is added only when the walk is skipped or its own score is too low for the walk to reach
      // it.
      std::sort(found.begin(), found.end());
      n.cells.insert(n.cells.end(), found.begin(), found.end());
    }
    // Set for skipped values too, which gives them an empty range.
    n.start[v + 1] = static_cast<std::uint32_t>(n.cells.size());
  }
  return n;
}

// The cells depend on nothing but these values, so equality here means the neighbourhoods can be
// reused as they are.
bool AaNeighbourhoods::serves(const ScoreMatrix& matrix, std::uint64_t ws, std::int32_t t) const {
  return ws == word_size && t == threshold && matrix.rows == rows && matrix.cols == cols && matrix.data == scores;
}

std::optional<AaBatchLookup> AaBatchLookup::build(std::span<const std::span<const std::uint8_t>> queries,
                                                  const AaNeighbourhoods& nb) {
  if (queries.size() > kMaxQueries || nb.word_size == 0) return std::nullopt;
  AaBatchLookup t;
  t.word_size = nb.word_size;
  t.index_mask = static_cast<std::uint32_t>((std::uint64_t{1} << (5 * nb.word_size)) - 1);
  t.queries = queries.size();
  // Covers every masked value, 32768 for three letters, not just the table size, so scan can index
  // with any word without a range test.
  const std::size_t cells = std::size_t{t.index_mask} + 1;
  // Two passes over each query's neighbourhoods: the cells' sizes, then their entries, query
  // by query and group by group, which is each query's own list order within a cell.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> words(queries.size());
  std::vector<std::vector<WordGroup>> groups(queries.size());
  // Sizes are counted one slot late, so that the running sum turns slot v into the start of cell
  // v: sizes 2, 0, 3 become 0, 2, 2, 5.
  std::vector<std::uint32_t> count(cells + 1, 0);
  for (std::size_t q = 0; q < queries.size(); ++q) {
    // An offset shares its 32-bit entry with the query number, so it must stay below the tag's
    // bits.
    if (queries[q].size() >= (std::size_t{1} << kOffsetBits)) return std::nullopt;
    exact_words(queries[q], nb.word_size, nb.table_size, words[q], groups[q]);
    for (const WordGroup& g : groups[q]) {
      // Words below the table size can still hold a code of 28 to 31 after the first letter; the
      // batch is then refused rather than built without them.
      if (!nb.indexed[g.value]) return std::nullopt;
      const std::uint32_t size = g.end - g.begin;
      for (std::uint32_t k = nb.start[g.value]; k < nb.start[g.value + 1]; ++k) count[nb.cells[k] + 1] += size;
    }
  }
  for (std::size_t v = 1; v <= cells; ++v) count[v] += count[v - 1];
  // Copied before the second pass, which advances `count` as the write position of each cell.
  t.start = count;
  t.entries.resize(count[cells]);
  for (std::size_t q = 0; q < queries.size(); ++q) {
    const auto tag = static_cast<std::uint32_t>(q) << kOffsetBits;
    for (const WordGroup& g : groups[q]) {
      for (std::uint32_t k = nb.start[g.value]; k < nb.start[g.value + 1]; ++k) {
        std::uint32_t& at = count[nb.cells[k]];
        for (std::uint32_t o = g.begin; o < g.end; ++o) t.entries[at++] = tag | words[q][o].second;
      }
    }
  }
  return t;
}

// Returns the last word's start, or -1 when the subject holds no word, in which case `words` is
// left untouched.
std::int64_t AaBatchLookup::subject_words_plain(std::span<const std::uint8_t> subject,
                                                std::vector<std::uint32_t>& words) const {
  const auto k = static_cast<std::int64_t>(word_size);
  const auto len = static_cast<std::int64_t>(subject.size());
  if (len < k || k == 0) return -1;
  const std::uint8_t* s = subject.data();
  const std::uint32_t mask = index_mask;
  const std::int64_t last = len - k;
  words.resize(static_cast<std::size_t>(last + 1));
  std::uint32_t word = 0;
  // Loads all but the last letter of the first word; the loop below completes one word per step.
  for (std::int64_t i = 0; i < k - 1; ++i) word = ((word << 5) | s[i]) & mask;
  for (std::int64_t p = 0; p <= last; ++p) {
    word = ((word << 5) | s[p + k - 1]) & mask;
    words[static_cast<std::size_t>(p)] = word;
  }
  return last;
}

std::int64_t AaBatchLookup::subject_words(std::span<const std::uint8_t> subject,
                                          std::vector<std::uint32_t>& words) const {
  if (word_size != 3 || index_mask != 0x7fffu) return subject_words_plain(subject, words);
  const auto len = static_cast<std::int64_t>(subject.size());
  if (len < 3) return -1;
  const std::uint8_t* s = subject.data();
  const std::int64_t last = len - 3;
  words.resize(static_cast<std::size_t>(last + 1));
  std::uint32_t* out = words.data();
  // The rolling word at p is (s[p] << 10 | s[p + 1] << 5 | s[p + 2]) & mask: every earlier
  // letter is shifted past the mask. Without the chain from one position to the next, eight
  // positions take three loads of eight letters (the last reads letter p + 9).
  std::int64_t p = 0;
#if defined(__SSE4_1__)
  const __m128i mask = _mm_set1_epi16(0x7fff);
  // The bound keeps both the loads and the eight stores inside their arrays. With 12 letters one
  // round fills positions 0 to 7, and the plain loop does 8 and 9.
  for (; p + 10 <= len; p += 8) {
    const __m128i a = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + p)));
    const __m128i b = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + p + 1)));
    const __m128i c = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + p + 2)));
    const __m128i w =
        _mm_and_si128(_mm_or_si128(_mm_or_si128(_mm_slli_epi16(a, 10), _mm_slli_epi16(b, 5)), c), mask);
    // Widens the eight 16-bit words to 32 bits, the lower four first, then the upper four.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p), _mm_cvtepu16_epi32(w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p + 4), _mm_cvtepu16_epi32(_mm_srli_si128(w, 8)));
  }
#endif
  for (; p <= last; ++p)
    out[p] = ((std::uint32_t{s[p]} << 10) | (std::uint32_t{s[p + 1]} << 5) | s[p + 2]) & 0x7fffu;
  return last;
}

// `hits` needs one list per query of the batch, since an entry's tag indexes it directly. The
// lists are cleared even when the subject is too short, so no earlier subject's hits remain.
void AaBatchLookup::scan(std::span<const std::uint8_t> subject, std::vector<std::vector<OffsetPair>>& hits) const {
  for (auto& h : hits) h.clear();
  const auto k = static_cast<std::int64_t>(word_size);
  const auto len = static_cast<std::int64_t>(subject.size());
  if (len < k || k == 0) return;
  const std::uint8_t* s = subject.data();
  const std::uint32_t mask = index_mask;
  std::uint32_t word = 0;
  for (std::int64_t i = 0; i < k - 1; ++i) word = ((word << 5) | s[i]) & mask;
  const std::uint32_t* starts = start.data();
  const std::uint32_t* list = entries.data();
  for (std::int64_t p = 0; p <= len - k; ++p) {
    word = ((word << 5) | s[p + k - 1]) & mask;
    const auto pos = static_cast<std::int32_t>(p);
    // An empty cell has equal bounds and costs no more than this test.
    for (std::uint32_t e = starts[word], end = starts[word + 1]; e < end; ++e) {
      const std::uint32_t x = list[e];
      hits[x >> kOffsetBits].push_back({static_cast<std::int32_t>(x & kOffsetMask), pos});
    }
  }
}

}  // namespace orvan::search
