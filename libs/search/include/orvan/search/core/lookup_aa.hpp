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

  // `ranges`: query stretches (first, last), both inclusive, to index; none = whole query.
  static AaLookup build(std::span<const std::uint8_t> query, const ScoreMatrix& matrix,
                        std::uint64_t word_size, std::int32_t threshold,
                        const std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>>& ranges);
  std::span<const std::int32_t> lookup_kmer(std::uint64_t word) const;
};

}  // namespace orvan::search
