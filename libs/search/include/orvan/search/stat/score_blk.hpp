// The scoring block of one search: matrix, ungapped / ideal / gapped Karlin-Altschul
// parameters, the optional finite-size block and the even-rounding flag.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "orvan/search/scoring/matrix.hpp"
#include "orvan/search/stat/gumbel.hpp"
#include "orvan/search/stat/karlin.hpp"

namespace orvan::search {

class QueryKarlinCache;

struct ScoreBlk {
  std::shared_ptr<const ScoreMatrix> matrix;
  std::array<KarlinPtr, 4> kbp_std;  // all four refer to the same block
  KarlinPtr kbp_gap;                 // null when the tables have no row for the gap costs
  KarlinPtr kbp_ideal;
  std::optional<GumbelBlk> gumbel;
  bool round_scores_even = false;

  // Nucleotide block for a (reward, penalty) pair of the parameter tables.
  static KarlinResult<ScoreBlk> new_lsearchn(std::int16_t reward, std::int16_t penalty, std::int32_t gap_open,
                                             std::int32_t gap_extend);
  // Protein block for a matrix name (empty = BLOSUM62; case-insensitive).
  static KarlinResult<ScoreBlk> new_lsearchp(std::string_view matrix_name, std::int32_t gap_open,
                                             std::int32_t gap_extend);

  // kbp_ideal from the matrix under the uniform base background.
  Expected<void, KarlinError> recompute_ungapped_ideal();
  // kbp_std from a NCBIstdaa query's composition against the standard background.
  Expected<void, KarlinError> recompute_ungapped_from_query(std::span<const std::uint8_t> query);
  // The same block, taken from (or kept in) a cache of the run's query compositions.
  Expected<void, KarlinError> recompute_ungapped_from_query(std::span<const std::uint8_t> query,
                                                            QueryKarlinCache& cache);
  // kbp_std from a lsearchna query's composition against the uniform base background.
  Expected<void, KarlinError> recompute_ungapped_from_query_nucl(std::span<const std::uint8_t> query);
};

// One row of a nucleotide parameter table: gap open, gap extend, λ, K, H, alpha, beta, theta.
struct NuclParamRow {
  double gap_open, gap_extend, lambda, k, h, alpha, beta, theta;
};
// The table of a (reward, penalty) pair, taken exactly as passed; empty when unsupported.
std::span<const NuclParamRow> nucl_param_table(std::int32_t reward, std::int32_t penalty);

// The 16 × 16 lsearchna matrix of the nucleotide scoring block: ambiguity codes score the
// rounded average over their bases; the gap code scores -1073741824.
ScoreMatrix nucl_block_matrix(std::int32_t reward, std::int32_t penalty);

}  // namespace orvan::search
