// The protein word table: every word scoring at least the neighbourhood threshold against
// a query word maps to the offsets of that query word.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orvan/search/core/lookup_na.hpp"

namespace orvan::search {

struct ScoreMatrix;

// Offsets the scan copies for every word of the compact table, whatever its count.
inline constexpr std::uint32_t kAaPackedSpan = 4;

struct AaLookup {
  std::vector<AaBackboneCell> cells;
  std::vector<std::int32_t> overflow;
  std::vector<std::uint32_t> presence;
  std::uint64_t word_size = 0;
  std::uint64_t alphabet_size = 28;
  std::uint64_t table_size = 0;
  std::uint32_t bits_per_residue = 5;
  std::uint32_t index_mask = 0;
  std::int32_t threshold = 0;  // 0 = exact words only
  std::int32_t max_chain = 0;
  // The scan's compact form of `cells`: one word a cell for every value of `index_mask`
  // (words past the table are empty cells), 0 when empty, else (count << 24) | start of its
  // offsets in `packed_offsets`, where the lists lie in cell order, followed by
  // kAaPackedSpan spare entries. A quarter of the cells' footprint keeps the table in the
  // nearer caches. Left empty when a list passes 255 offsets, the offsets pass 2^24 or the
  // mask passes 2^20 words; the scan then reads `cells`.
  std::vector<std::uint32_t> packed_cells;
  std::vector<std::int32_t> packed_offsets;

  // `ranges`: query stretches (first, last), both inclusive, to index; none = whole query.
  static AaLookup build(std::span<const std::uint8_t> query, const ScoreMatrix& matrix, std::uint64_t word_size,
                        std::int32_t threshold,
                        const std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>>& ranges);
  std::span<const std::int32_t> lookup_kmer(std::uint64_t word) const;
  // The bytes the cells and the presence bits of a table of `word_size` take, whatever the query
  // (saturating): what a word size asks of memory before any word is entered.
  static std::uint64_t bytes_for(std::uint64_t word_size);
};

// What `AaLookup::build` asks of memory at its height for a query, in bytes (saturating): the
// cells and presence bits that every table of the word size takes, and the vectors of the query's
// words and of their neighbourhoods, which grow with the query and with the word size (each word
// of 6 residues has tens of thousands of neighbours) far past the cells. With a matrix the
// neighbours are counted from the matrix's scores without being enumerated; without one every
// word is taken as the neighbour of each query word, a bound that costs nothing to make. The
// whole query is counted (a caller's ranges only leave words out).
class AaBuildMemory {
 public:
  AaBuildMemory(const ScoreMatrix* matrix, std::uint64_t word_size, std::int32_t threshold);
  std::uint64_t bytes(std::span<const std::uint8_t> query);

  // What the build meets in a query (saturating): its words, its distinct words, the cells its
  // words give (each distinct word's neighbours, and itself where it does not reach the
  // threshold) and their offsets, which the table's cells hold in all.
  struct Counts {
    std::uint64_t words = 0, distinct = 0, cells = 0, offsets = 0;
  };
  Counts count(std::span<const std::uint8_t> query);

 private:
  std::uint64_t neighbours(std::uint64_t word);

  std::uint64_t word_size_;
  std::int32_t threshold_;
  std::uint64_t table_size_ = 0;
  bool counted_ = false;
  // Per letter, its scores against every letter as (score above the floor, letters) pairs.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint64_t>>> scores_;
  std::vector<std::int32_t> self_;
  std::int64_t floor_ = 0;
  std::uint64_t span_ = 0;
  std::vector<std::uint64_t> memo_;  // word sizes whose table indexes every word: per word, once
  // Those sizes' words of one query counted in place (each word's occurrences, the words met),
  // the others sorted.
  std::vector<std::uint32_t> occurrences_;
  std::vector<std::uint64_t> met_;
  std::vector<std::uint64_t> sums_, next_;
};

}  // namespace orvan::search
