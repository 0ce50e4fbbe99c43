// Set-up of one search: the query context table, the scoring block and the lookup table,
// with the error types of the search core.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "orvan/search/core/lookup_table.hpp"
#include "orvan/search/core/options.hpp"
#include "orvan/search/stat/error.hpp"
#include "orvan/search/stat/score_blk.hpp"

namespace orvan::search {

struct LsearchContextInfo {
  std::int64_t reserved = 0;  // the driver may fill it
  std::int32_t query_offset = 0;
  std::int32_t query_length = 0;
  std::int32_t query_index = 0;
  std::int8_t frame = 0;
  bool is_valid = true;
};

struct LsearchQueryInfo {
  std::vector<LsearchContextInfo> contexts;
  std::int32_t num_queries = 0;
  std::int32_t first_context = 0;
  std::int32_t last_context = 0;
  std::int32_t max_length = 0;  // the front ends set both to the query length
  std::int32_t min_length = 0;

  // None when num_queries is below 1.
  static std::optional<LsearchQueryInfo> create(LsearchProgram program, std::int32_t num_queries);
};

// The error of a search set-up. `QueryNotScored` is a protein query whose own composition gives
// no ungapped block (all X, a stop alone: no residue that can score): the matrix is sound, the
// query can meet nothing, and the drivers give it no hit instead of failing the search of the
// others (query_not_scored_results).
struct SetupError {
  enum class Kind : std::uint8_t { Karlin, InvalidProgram, QueryNotScored };
  Kind kind = Kind::InvalidProgram;
  KarlinError karlin;
  std::string text;

  static SetupError from_karlin(KarlinError e) { return {Kind::Karlin, std::move(e), {}}; }
  static SetupError query_not_scored(KarlinError e) { return {Kind::QueryNotScored, std::move(e), {}}; }
  static SetupError invalid_program(std::string name) { return {Kind::InvalidProgram, {}, std::move(name)}; }
  // "Karlin error: {}" (both Karlin kinds) or "Invalid program: {}".
  std::string message() const;
};

// The error type of the search core.
struct LsearchError {
  enum class Kind : std::uint8_t {
    KarlinAltschul,
    AlignmentDp,
    Composition,
    Database,
    Io,
    AllocationTooLarge,
    InvalidEncoding,
  };
  Kind kind = Kind::KarlinAltschul;
  std::string text;
  std::error_code io;
  std::uint64_t bytes = 0;

  static LsearchError make(Kind k, std::string text) { return {k, std::move(text), {}, 0}; }
  static LsearchError from_io(std::error_code ec) { return {Kind::Io, {}, ec, 0}; }
  static LsearchError allocation_too_large(std::uint64_t bytes) { return {Kind::AllocationTooLarge, {}, {}, bytes}; }
  std::string message() const;
};

namespace types {
// The core's own sequence identifier (distinct from the definition-line identifier).
struct SeqId {
  struct Gi {
    std::uint64_t number;
  };
  struct Local {
    std::string text;
  };
  struct Pdb {
    std::string name;
    char chain;
  };
  struct Other {
    std::string text;
  };
  std::variant<Gi, Local, Pdb, Other> value;
  // "gi|{}", "lcl|{}", "pdb|{}|{}" or the text itself.
  std::string to_string() const;
};
}  // namespace types

struct SearchSetup {
  ScoreBlk sbp;
  LookupTable lookup;
};

using QueryRanges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Scoring block and lookup table for one query (all its contexts). The ranges (the
// unmasked stretches) are used by the protein table only. A nucleotide word size below the
// table width is raised to the width, so that the scanners always advance. Given the
// large-word table of the query's reverse complement (`mirror_of`, built from
// `mirror_query`), the query's own table is made as a mirror of it instead of being built.
// Without `protein_table`, a protein search's lookup table is left empty, for a caller that may
// find the query out of reach first and then builds it with protein_lookup. A protein query's
// ungapped block comes from `karlin_cache` when one is given (the same block either way).
Expected<SearchSetup, SetupError> setup_search(const LsearchOptions& options, std::span<const std::uint8_t> query,
                                               const std::optional<QueryRanges>& mask,
                                               const MbLookup* mirror_of = nullptr,
                                               std::span<const std::uint8_t> mirror_query = {},
                                               bool protein_table = true, QueryKarlinCache* karlin_cache = nullptr);

// The protein lookup table of one query, as setup_search builds it.
AaLookup protein_lookup(const LsearchOptions& options, std::span<const std::uint8_t> query, const ScoreMatrix& matrix,
                        const std::optional<QueryRanges>& mask);

// Score of one entry of a 28 x 28 table of frequency ratios: ln(ratio) / lambda rounded
// half away from zero, -32768 for a ratio of 0 or less; none beyond row or column 27.
std::optional<std::int32_t> score_from_freq_ratio(const std::array<std::array<double, 28>, 28>& ratios, std::size_t row,
                                                  std::size_t col, double lambda);

}  // namespace orvan::search
