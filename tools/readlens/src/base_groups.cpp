// Position groups and quality histogram queries.
#include "orvan/readlens/base_groups.hpp"

#include <cmath>
#include <limits>

#include "orvan/base/error.hpp"

namespace orvan::readlens {

// Splits read positions into groups for report rows and chart points, and answers percentile, mean
// and lowest-byte queries on a histogram of byte values below 150. Groups hold 0-based bounds,
// both inclusive, while the label is 1-based: bounds 9 and 13 read "10-14". make_base_groups
// returns them in ascending order, covering every position once.
std::string BaseGroup::label() const {
  if (lower == upper) return std::to_string(lower + 1);
  return std::to_string(lower + 1) + "-" + std::to_string(upper + 1);
}

std::vector<BaseGroup> make_base_groups(std::size_t n, bool nogroup, bool expgroup) {
  std::vector<BaseGroup> groups;
  if (n == 0) return groups;
  // One group per position holds a report row, chart point and table line for every base: a
  // single read of a megabase made reports of gigabytes. Past kMaxSingleGroups positions the
  // positions are grouped as without it.
  if (n <= 75 || (nogroup && n <= kMaxSingleGroups)) {
    for (std::size_t i = 0; i < n; ++i) groups.push_back({i, i});
    return groups;
  }
  if (expgroup) {
    std::size_t pos = 0, step = 1;
    while (pos < n) {
      std::size_t end = std::min(pos + step, n);
      groups.push_back({pos, end - 1});
      std::size_t e = end;  // 1-based end
      // The step changes only when a group ends exactly on one of these marks, so each step has to
      // land on the next mark: fives from 9 reach 49, tens from 49 reach 99. For 250 positions the
      // groups stay at ten from 50 on.
      if (e == 9)
        step = 5;
      else if (e == 49 && n > 200)
        step = 10;
      else if (e == 99 && n > 300)
        step = 50;
      else if (e == 499 && n > 1000)
        step = 100;
      else if (e == 999 && n > 2000)
        step = 500;
      pos = end;
    }
    return groups;
  }
  static constexpr std::size_t kIntervals[] = {2,      5,      10,     20,      50,      100,     200,
                                               500,    1000,   2000,   5000,    10000,   20000,   50000,
                                               100000, 200000, 500000, 1000000, 2000000, 5000000, 10000000};
  // The positions after the nine that stand alone; n is above 75 here, so this cannot wrap.
  const std::size_t d = n - 9;
  std::size_t interval = 0;
  // Takes the smallest interval that keeps the groups below 75. For 150 positions, d is 141:
  // interval 2 would give 80 groups, interval 5 gives 38 and is chosen.
  for (std::size_t iv : kIntervals) {
    if (9 + (d + iv - 1) / iv < 75) {
      interval = iv;
      break;
    }
  }
  if (interval == 0)
    throw base::Error("Couldn't find a sensible interval grouping for length '" + std::to_string(n) + "'");
  for (std::size_t i = 0; i < 9 && i < n; ++i) groups.push_back({i, i});
  std::size_t start = 9;  // 0-based position 10
  // A shorter first group brings the later ones onto round numbers: with interval 20 the labels
  // run 10-19, 20-39, 40-59. Intervals up to 10 line up without it.
  if (interval >= 20) {
    groups.push_back({9, std::min(interval - 1, n) - 1});
    start = interval - 1;
  }
  while (start < n) {
    std::size_t end = std::min(start + interval, n);
    groups.push_back({start, end - 1});
    start = end;
  }
  return groups;
}

// Returns the first quality at which the running count reaches the given share of total. For total
// 10 and fraction 0.25 the threshold is 250 / 100 = 2. The result is -1 when the counts from
// offset upwards do not reach it.
double QualityCount::percentile(std::uint8_t offset, double fraction) const {
  if (total == 0) return 0.0;
  double r = std::round(fraction * 100.0);
  std::uint64_t ri = r <= 0 || std::isnan(r) ? 0 : static_cast<std::uint64_t>(r);
  std::uint64_t product;
  // Caps the product at the largest value where the multiplication would overflow.
  if (ri != 0 && total > std::numeric_limits<std::uint64_t>::max() / ri)
    product = std::numeric_limits<std::uint64_t>::max();
  else
    product = total * ri;
  const std::uint64_t threshold = product / 100;
  if (offset > 149) return -1.0;
  std::uint64_t sum = 0;
  for (unsigned b = offset; b < 150; ++b) {
    sum += counts[b];
    if (sum >= threshold) return static_cast<double>(b) - offset;
  }
  return -1.0;
}

double QualityCount::mean(std::uint8_t offset) const {
  if (total == 0) return 0.0;
  double sum = 0.0;
  // Subtracted as signed numbers, so bytes below the offset pull the mean down and do not wrap.
  for (int b = 0; b < 150; ++b) sum += static_cast<double>(counts[b]) * (b - static_cast<int>(offset));
  return sum / static_cast<double>(total);
}

// Gives the raw byte with no offset taken off, or nothing for an empty histogram.
std::optional<std::uint8_t> QualityCount::min_char() const {
  for (int b = 0; b < 150; ++b)
    if (counts[b] != 0) return static_cast<std::uint8_t>(b);
  return std::nullopt;
}

}  // namespace orvan::readlens
