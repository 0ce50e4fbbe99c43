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

}  // namespace orvan::search
