// Finite-size (Gumbel) statistics of gapped protein alignments: the parameter block, the
// protein parameter tables it is loaded from, and the conversions between a score and an
// expect value that correct for the lengths of query and subject.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "orvan/search/stat/expected.hpp"

namespace orvan::search {

struct GumbelBlk {
  double lambda = 0.0;
  double c = 0.0;
  double gap_sum = 0.0;
  double a = 0.0;
  double alpha = 0.0;
  double sigma = 0.0;
  double a_ungapped = 0.0;
  double alpha_ungapped = 0.0;
  double b = 0.0;
  double beta = 0.0;
  double tau = 0.0;
  std::int64_t database_length = 0;  // 0: expect values stay pair-wise
  bool loaded = false;
};

// One row of a protein parameter table. The first row of each table (gap costs
// 32767 / 32767) holds the ungapped parameters.
struct ProteinParamRow {
  double gap_open, gap_extend, decline, lambda, k, h, alpha, beta, c, alpha_v, sigma;
};

// The table of an upper-case matrix name (PAM30, PAM70, PAM250, BLOSUM45, BLOSUM50,
// BLOSUM62, BLOSUM80, BLOSUM90); empty for any other name.
std::span<const ProteinParamRow> protein_param_table(std::string_view upper_name);
// First row whose gap costs are each within 0.5 of the requested ones; nullptr when none.
const ProteinParamRow* find_param_row(std::span<const ProteinParamRow> table, std::int32_t gap_open,
                                      std::int32_t gap_extend);

struct GumbelError {
  enum class Kind : std::uint8_t { UnsupportedMatrix, UnsupportedGapCosts };
  Kind kind = Kind::UnsupportedMatrix;
  std::string name;
  std::int32_t gap_open = 0;
  std::int32_t gap_extend = 0;

  // "{} is not a supported matrix" or "Gap {}/{} not supported".
  std::string message() const;
};
std::ostream& operator<<(std::ostream& os, const GumbelError& e);

// Fills `gbp` for the matrix (name compared case-insensitively) and gap costs; on failure the
// block is left as it was. `database_length` is never touched.
Expected<void, GumbelError> gumbel_blk_load_from_tables(GumbelBlk& gbp, std::int32_t gap_open,
                                                        std::int32_t gap_extend, std::string_view matrix_name);
// A zeroed block loaded as above.
Expected<GumbelBlk, GumbelError> gumbel_blk_calc(std::int32_t gap_open, std::int32_t gap_extend,
                                                 std::string_view matrix_name);

// Expect value of a score under the finite-size correction (never negative).
double spouge_s_to_e(std::int32_t score, double lambda, double k, const GumbelBlk& gbp, std::int32_t m,
                     std::int64_t n);
// Highest score whose expect value is still above `e0` (or 0); the next score is the first at
// or below the threshold.
std::int32_t spouge_e_to_s(double e0, double lambda, double k, const GumbelBlk& gbp, std::int32_t m,
                           std::int64_t n);

}  // namespace orvan::search
