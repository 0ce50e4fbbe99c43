/*
 * Turns counts into probabilities: the chi-square tail for one degree of freedom, stepped by a
 * table or computed, and the chance of exactly k hits in n trials at 1 in 4 each.
 */
#include "orvan/refhits/significance.hpp"

#include <algorithm>
#include <cmath>

namespace orvan::refhits {

double chi_square_p_value(double x) {
  static constexpr struct {
    double above, value;
  } kSteps[] = {
      {114.5242, 1e-26}, {109.9604, 1e-25},  {105.3969, 1e-24}, {100.8337, 1e-23},  {96.27476, 1e-22},
      {91.71701, 1e-21}, {87.16164, 1e-20},  {82.60901, 1e-19}, {78.05917, 1e-18},  {73.51245, 1e-17},
      {68.96954, 1e-16}, {64.43048, 1e-15},  {59.89615, 1e-14}, {55.36699, 1e-13},  {50.84417, 1e-12},
      {46.32844, 1e-11}, {41.82144, 1e-10},  {37.32489, 1e-9},  {32.84127, 1e-8},   {28.37395, 1e-7},
      {23.92814, 1e-6},  {19.51139, 1e-5},   {15.13671, 1e-4},  {10.82759, 0.001},  {6.634897, 0.01},
      {3.841443, 0.05},  {2.705532, 0.1},    {2.072251, 0.15},  {1.642374, 0.2},    {1.323304, 0.25},
      {1.074194, 0.3},   {0.8734571, 0.35},  {0.7083263, 0.4},  {0.5706519, 0.45},  {0.4549364, 0.5},
      {0.3573172, 0.55}, {0.2749959, 0.6},   {0.2059001, 0.65}, {0.1484719, 0.7},   {0.101531, 0.75},
      {0.06418475, 0.8}, {0.03576578, 0.85}, {0.01579077, 0.9}, {0.00393214, 0.95},
  };
  // The thresholds fall from row to row, so the first one exceeded gives the smallest fitting
  // step: x = 5 passes 3.841443 and returns 0.05.
  for (const auto& s : kSteps)
    if (x > s.above) return s.value;
  return x >= 0 ? 1.0 : 1.0 - chi_square_p_value(-x);
}

double chi_square_tail(double x) {
  if (x < 0) return 1e-26;
  // One minus erf runs out of digits when erf is close to 1, so the table takes over for large x.
  if (x > 49) return chi_square_p_value(x);
  double v = std::erf(std::sqrt(x * 0.5)) * -1.77245385;
  v /= 1.772453850905516;
  return 1 + v;
}

double power_by_squaring(double x, std::uint32_t n) {
  if (n == 0) return 1;
  const double y = power_by_squaring(x, n / 2);
  return n % 2 == 0 ? y * y : y * y * x;
}

double binomial_significance(std::uint32_t n, std::uint32_t k) {
  double v;
  if (k == 0) {
    v = power_by_squaring(0.75, n);
  } else if (k == n) {
    v = power_by_squaring(0.25, k);
  } else {
    const auto sn = static_cast<std::int32_t>(n), sk = static_cast<std::int32_t>(k);
    const std::int32_t r = std::min(sk, sn - sk);
    double p = 1;
    std::int32_t i = 0;
    // Each factor joins a term of the binomial coefficient with 0.25 * 0.75. An odd r takes one
    // factor alone, so the loop can go in pairs. For n = 4 and k = 1, p is 0.75, and 0.75 squared
    // makes it 0.421875.
    if (r >= 1 && r % 2 == 1) {
      p = sn * 0.1875 / r;
      i = 1;
    }
    for (; i < r; i += 2) p *= ((sn - i) * 0.1875 / (r - i)) * ((sn - i - 1) * 0.1875 / (r - i - 1));
    if (sk > sn - sk)
      v = p * power_by_squaring(0.25, static_cast<std::uint32_t>(sk - (sn - sk)));
    else if (sn - sk > sk)
      v = p * power_by_squaring(0.75, static_cast<std::uint32_t>((sn - sk) - sk));
    else
      v = p;
  }
  // Keeps the result above 0 when the product underflows.
  return v == 0 ? 1e-308 : v;
}

}  // namespace orvan::refhits
