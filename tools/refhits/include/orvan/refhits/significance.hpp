// Significance numbers of the mapping run: chi-square tails and binomial count probabilities.
#pragma once

#include <cstdint>

namespace orvan::refhits {

// Step table of the one-degree-of-freedom chi-square tail.
double chi_square_p_value(double x);
// The exact tail up to 49, the step table above it; 1e-26 for a negative x.
double chi_square_tail(double x);
// C(n, k) * 0.25^k * 0.75^(n-k), 1e-308 when it underflows to 0.
double binomial_significance(std::uint32_t n, std::uint32_t k);
double power_by_squaring(double x, std::uint32_t n);

}  // namespace orvan::refhits
