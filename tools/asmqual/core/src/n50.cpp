/*
 * Finds the entry of a length list at which a given percentage of a total is covered, and an
 * average in which each length is weighted by itself. The two percentage functions differ only in
 * the total they hand to walk.
 */
#include "orvan/asmqual/n50.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "orvan/asmqual/numbers.hpp"
#include "orvan/base/error.hpp"

namespace orvan::asmqual {

namespace {

void check_percentage(double x) {
  if (x >= 0.0 && x <= 100.0) return;
  throw base::Error("percentage out of range [0, 100]: " + shortest_fixed(x));
}

NxLx walk(const std::vector<std::uint64_t>& lengths, double total, double x) {
  // Entries are taken in the order given. For {50, 30, 20}, total 100 and x = 50 the limit is 50;
  // the first entry brings remaining to 50, so the result is {50, 1}.
  const double limit = ((100.0 - x) * total) / 100.0;
  double remaining = total;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    remaining -= static_cast<double>(lengths[i]);
    if (limit >= remaining) return {lengths[i], i + 1};
  }
  // The list is empty, or its sum stays below x percent of a longer reference.
  return {};
}

}  // namespace

NxLx n_and_l(const std::vector<std::uint64_t>& lengths, double x) {
  std::uint64_t sum = 0;
  for (auto l : lengths) sum += l;
  check_percentage(x);
  return walk(lengths, static_cast<double>(sum), x);
}

NxLx ng_and_lg(const std::vector<std::uint64_t>& lengths, std::uint64_t reference_length, double x) {
  check_percentage(x);
  return walk(lengths, static_cast<double>(reference_length), x);
}

std::optional<double> au_metric(const std::vector<std::uint64_t>& lengths, std::optional<std::uint64_t> total) {
  if (lengths.empty()) return std::nullopt;
  std::uint64_t denominator = 0;
  if (total) {
    denominator = *total;
  } else {
    for (auto l : lengths) denominator += l;
  }
  if (denominator == 0) return std::nullopt;
  double squares = 0;
  for (auto l : lengths) {
    double d = static_cast<double>(l);
    squares += d * d;
  }
  // {50, 30, 20} with no total given yields 3800 / 100 = 38.
  return squares / static_cast<double>(denominator);
}

}  // namespace orvan::asmqual
