// Word lookup tables of nucleotide queries: the standard table (offsets in place, longer
// lists in an overflow array, a presence bit vector) and the compact 16-bit table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "orvan/search/stat/expected.hpp"

namespace orvan::search {

// A table cell: up to three query offsets in place, or (count > 3) the start of the
// cell's offsets in the table's overflow array.
struct AaBackboneCell {
  std::int32_t count = 0;
  std::int32_t entries[3] = {0, 0, 0};
};

// True when bit v of a presence vector (32 words a u32) is set.
inline bool presence_test(const std::uint32_t* presence, std::uint64_t v) {
  return (presence[v >> 5] >> (v & 31)) & 1u;
}

// Query words of a nucleotide query (one base a byte, codes 0-3 bases, 4 and above break
// words), as lists of ascending offsets per word value in compressed form: the offsets of
// word v are offsets[starts[v] .. starts[v + 1]).
struct QueryWords {
  std::vector<std::uint32_t> starts;  // table_size + 1 entries
  std::vector<std::int32_t> offsets;
  std::int32_t max_chain = 0;
};
QueryWords collect_query_words(std::span<const std::uint8_t> query, std::uint32_t width,
                               std::uint32_t word_size);

struct NaLookup {
  std::vector<AaBackboneCell> cells;
  std::vector<std::int32_t> overflow;
  std::vector<std::uint32_t> presence;
  std::uint64_t table_size = 0;
  std::uint32_t index_mask = 0;
  std::uint32_t word_size = 0;
  std::uint32_t table_width = 0;
  std::uint32_t scan_step = 0;  // read as signed
  std::int32_t max_chain = 0;

  static NaLookup build(std::span<const std::uint8_t> query, std::uint32_t table_width,
                        std::uint32_t word_size);
  // Query offsets of a word value (< table_size), ascending.
  std::span<const std::int32_t> lookup_kmer(std::uint64_t word) const;
};

struct SmallNaLookup {
  std::vector<std::int16_t> cells;
  std::vector<std::int16_t> overflow;
  std::uint64_t table_size = 0;
  std::uint32_t index_mask = 0;
  std::uint32_t word_size = 0;
  std::uint32_t table_width = 0;
  std::uint32_t scan_step = 0;  // read as signed
  std::int32_t max_chain = 0;

  // Refuses queries of 32,768 bases or more, and overflows beyond 32,767 entries.
  static Expected<SmallNaLookup, std::string> build(std::span<const std::uint8_t> query,
                                                    std::uint32_t table_width,
                                                    std::uint32_t word_size);
};

inline constexpr const char* kSmallNaTooLong =
    "SmallNa ne supporte que des requêtes < 32768 bases (offset Int2)";
inline constexpr const char* kSmallNaOverflow =
    "SmallNa : débordement trop grand (> 32767 entrées), utiliser la table standard NaLookup";

}  // namespace orvan::search
