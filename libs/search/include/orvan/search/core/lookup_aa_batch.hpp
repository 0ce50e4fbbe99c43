// The protein word table of several queries at once, for a scan that reads each subject once
// for all of them. Each query's lists are those of its own AaLookup (same words, same offsets in
// the same order), so the hits a query gets from the shared scan are the hits of its own scan.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orvan/search/core/scan.hpp"

namespace orvan::search {

struct ScoreMatrix;

// For every word of one matrix, word size and threshold: the words whose table cells list its
// offsets (those scoring at least the threshold against it, and the word itself where the
// table keeps it below the threshold), in ascending order. The neighbourhood search is most
// of a short query's table; made once, it serves every query of a search.
struct AaNeighbourhoods {
  std::uint64_t word_size = 0;
  std::int32_t threshold = 0;
  std::uint64_t table_size = 0;
  std::vector<std::int32_t> scores;  // the matrix it was made from, row-major
  std::size_t rows = 0;
  std::size_t cols = 0;
  // Word v's cells are cells[start[v] .. start[v + 1]); a word with a letter outside the
  // matrix has none and is not `indexed`.
  std::vector<std::uint32_t> start;
  std::vector<std::uint16_t> cells;
  std::vector<std::uint8_t> indexed;

  // Nothing for word sizes other than 1 to 3 or a matrix narrower than the protein alphabet.
  static std::optional<AaNeighbourhoods> build(const ScoreMatrix& matrix, std::uint64_t word_size,
                                               std::int32_t threshold);
  // True when the tables of this matrix, word size and threshold are the ones indexed here.
  bool serves(const ScoreMatrix& matrix, std::uint64_t word_size, std::int32_t threshold) const;
};

// The joined table: every cell lists, query by query in batch order, each query's offsets as
// its own table lists them, tagged with the query's place in the batch.
struct AaBatchLookup {
  static constexpr std::uint32_t kOffsetBits = 24;
  static constexpr std::uint32_t kMaxQueries = 256;
  static constexpr std::uint32_t kOffsetMask = (1u << kOffsetBits) - 1;

  std::uint64_t word_size = 0;
  std::uint32_t index_mask = 0;
  std::size_t queries = 0;
  // Cell v lists entries[start[v] .. start[v + 1]), (query << kOffsetBits) | offset; one cell
  // for every masked word value (those past the table are empty).
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> entries;

  // Nothing when a query cannot be tabled so: more than kMaxQueries queries, a query of
  // 2^kOffsetBits letters or more, or a word the neighbourhoods do not index.
  static std::optional<AaBatchLookup> build(std::span<const std::span<const std::uint8_t>> queries,
                                            const AaNeighbourhoods& neighbourhoods);
  // The word hits of every query in one subject: hits[q] gets query q's (offset, position)
  // pairs in the order its own table's scan gives them. Each hits[q] is cleared first.
  void scan(std::span<const std::uint8_t> subject, std::vector<std::vector<OffsetPair>>& hits) const;
  // The subject's word at every position 0 .. length - word size into `words` (resized), each
  // the last word-size letters' five bits as the scan's rolling word ((word << 5) | letter) &
  // index_mask gives it; returns the last position, -1 when the subject is shorter than a word.
  // The plain form rolls the word letter by letter; the other takes eight positions a step
  // for words of three letters.
  std::int64_t subject_words(std::span<const std::uint8_t> subject, std::vector<std::uint32_t>& words) const;
  std::int64_t subject_words_plain(std::span<const std::uint8_t> subject, std::vector<std::uint32_t>& words) const;
};

}  // namespace orvan::search
