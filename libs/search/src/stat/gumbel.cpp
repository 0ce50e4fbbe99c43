/*
 * Loads the parameters of the finite-size E-value correction from per-matrix tables and converts
 * between scores and E-values with them. A block has to be loaded before either conversion, since
 * both divide by its lambda. The way from E-value to score has no formula of its own: it searches
 * over the forward conversion.
 */
#include "orvan/search/stat/gumbel.hpp"

#include <cmath>
#include <ostream>

#include "orvan/search/stat/convert.hpp"

namespace orvan::search {

// The table holds gap costs as doubles, so they are compared within half a unit. The result points
// into the caller's table, and is null when no row fits.
const ProteinParamRow* find_param_row(std::span<const ProteinParamRow> table, std::int32_t gap_open,
                                      std::int32_t gap_extend) {
  for (const auto& row : table)
    if (std::fabs(row.gap_open - gap_open) < 0.5 && std::fabs(row.gap_extend - gap_extend) < 0.5) return &row;
  return nullptr;
}

std::string GumbelError::message() const {
  if (kind == Kind::UnsupportedMatrix) return name + " is not a supported matrix";
  return "Gap " + std::to_string(gap_open) + "/" + std::to_string(gap_extend) + " not supported";
}

std::ostream& operator<<(std::ostream& os, const GumbelError& e) { return os << e.message(); }

Expected<void, GumbelError> gumbel_blk_load_from_tables(GumbelBlk& gbp, std::int32_t gap_open,
                                                        std::int32_t gap_extend, std::string_view matrix_name) {
  // The lookup uses upper case, while the error below quotes the name as it was given.
  std::string upper(matrix_name);
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  const auto table = protein_param_table(upper);
  if (table.empty()) return unexpected(GumbelError{GumbelError::Kind::UnsupportedMatrix, std::string(matrix_name), 0, 0});
  const ProteinParamRow* row = find_param_row(table, gap_open, gap_extend);
  if (row == nullptr)
    return unexpected(GumbelError{GumbelError::Kind::UnsupportedGapCosts, {}, gap_open, gap_extend});
  // The first row supplies the ungapped values, whichever row matched the gap costs. Nothing in
  // gbp is written before this point, so a failed load leaves it as it was.
  const ProteinParamRow& first = table.front();
  gbp.lambda = row->lambda;
  gbp.c = row->c;
  gbp.gap_sum = static_cast<double>(static_cast<std::int64_t>(gap_open) + gap_extend);
  gbp.a = row->alpha;
  gbp.alpha = row->alpha_v;
  gbp.sigma = row->sigma;
  gbp.a_ungapped = first.alpha;
  gbp.alpha_ungapped = first.alpha_v;
  // With a gap sum of 12, an ungapped a of 0.8 and a gapped one of 1.9, b is 24 * -1.1 = -26.4.
  gbp.b = 2.0 * gbp.gap_sum * (gbp.a_ungapped - gbp.a);
  gbp.beta = 2.0 * gbp.gap_sum * (gbp.alpha_ungapped - gbp.alpha);
  gbp.tau = 2.0 * gbp.gap_sum * (gbp.alpha_ungapped - gbp.sigma);
  gbp.loaded = true;
  return {};
}

Expected<GumbelBlk, GumbelError> gumbel_blk_calc(std::int32_t gap_open, std::int32_t gap_extend,
                                                 std::string_view matrix_name) {
  GumbelBlk g;
  auto r = gumbel_blk_load_from_tables(g, gap_open, gap_extend, matrix_name);
  if (!r) return unexpected(r.error());
  return g;
}

namespace {
// The larger of a floor and a linear value; the floor when the comparison is undecided.
double floor_max(double floor, double v) { return v > floor ? v : floor; }
}  // namespace

double spouge_s_to_e(std::int32_t score, double lambda, double k, const GumbelBlk& gbp, std::int32_t m,
                     std::int64_t n) {
  const double y = score;
  // The table values belong to the table's lambda; this ratio carries the slopes over to the
  // lambda in use.
  const double scale = lambda / gbp.lambda;
  const double ai = gbp.a * scale, alphai = gbp.alpha * scale, sigmai = gbp.sigma * scale;
  const double mu = ai * y + gbp.b;
  // The floor keeps the variance above zero for low scores, where the linear form can turn
  // negative and the square root would fail.
  const double v = floor_max(2.0 * alphai / lambda, alphai * y + gbp.beta);
  const double s = std::sqrt(v);
  constexpr double kInvSqrt2Pi = 0.3989422804014327;
  const double mm = m, nn = static_cast<double>(n);
  const double um = (mm - mu) / s;
  const double pm = std::erfc(-um / std::sqrt(2.0)) / 2.0;
  // The mean of the query length left after a normally distributed alignment length is taken off,
  // counting negative remainders as 0; p2 is the same for the subject.
  const double p1 = (mm - mu) * pm + s * kInvSqrt2Pi * std::exp(-um * um / 2.0);
  const double un = (nn - mu) / s;
  const double pn = std::erfc(-un / std::sqrt(2.0)) / 2.0;
  const double p2 = (nn - mu) * pn + s * kInvSqrt2Pi * std::exp(-un * un / 2.0);
  const double c_y = floor_max(2.0 * sigmai / lambda, sigmai * y + gbp.tau);
  const double area = p1 * p2 + c_y * pm * pn;
  // Scales from one subject to the whole database: 1,000,000 letters against a subject of 500 give
  // a factor of 2000.
  const double f = gbp.database_length != 0 ? static_cast<double>(gbp.database_length) / nn : 1.0;
  const double e = k * area * std::exp(-lambda * y) * f;
  if (std::isnan(e)) return 0.0;
  return std::max(e, 0.0);
}

// Returns the last score whose E-value is still above e0, or 0 if none was found, so the next
// higher score is the first to meet e0. This relies on E-values falling as scores rise.
std::int32_t spouge_e_to_s(double e0, double lambda, double k, const GumbelBlk& gbp, std::int32_t m,
                           std::int64_t n) {
  const double len = gbp.database_length != 0 ? static_cast<double>(gbp.database_length) : 1.0;
  auto e_of = [&](std::int64_t s) { return spouge_s_to_e(saturate_i32(static_cast<double>(s)), lambda, k, gbp, m, n); };
  // First guess from len * exp(-lambda * s) = e0: a length of 1e6, e0 of 0.01 and lambda of 0.3
  // give about 61.
  std::int64_t hi = saturate_i32(std::log(len / e0) / lambda);
  if (hi < 2) hi = 2;
  std::int64_t lo = 0;
  if (e_of(hi) > e0) {
    lo = hi;
    while (hi < INT32_MAX) {
      hi = std::min<std::int64_t>(hi * 2, INT32_MAX);
      if (e_of(hi) > e0) {
        lo = hi;
      } else {
        break;
      }
    }
  }
  // From here on lo is 0 or a score above e0, and hi is the bound that meets it; halving stops
  // once they are neighbours.
  while (hi - lo >= 2) {
    const std::int64_t mid = (lo + hi) / 2;
    if (e_of(mid) > e0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return static_cast<std::int32_t>(lo);
}

}  // namespace orvan::search
