// Sequence length distribution with ladder-width bins.
#include "orvan/readlens/charts.hpp"
#include "orvan/readlens/java_fmt.hpp"
#include "orvan/readlens/modules.hpp"

namespace orvan::readlens {

// Counts reads by exact length and groups the lengths into bins only when the report is made.
// counts_ is indexed by length and grows on demand, and the two verdict methods read it directly,
// so they do not depend on the binning. Their limits act as switches: 0 turns a check off.
SequenceLengthDistribution::SequenceLengthDistribution(const ModuleLimits& limits)
    : warn_(limits.get_or("sequence_length", "warn", 1.0)),
      error_(limits.get_or("sequence_length", "error", 1.0)),
      ignored_(limits.is_ignored("sequence_length")) {}

void SequenceLengthDistribution::process_sequence(const Sequence& seq) {
  const std::size_t n = seq.sequence.size();
  if (n >= counts_.size()) counts_.resize(n + 2, 0);
  ++counts_[n];
}

// Fails as soon as one read of length zero was seen.
bool SequenceLengthDistribution::raises_error() const { return error_ != 0.0 && !counts_.empty() && counts_[0] != 0; }

bool SequenceLengthDistribution::raises_warning() const {
  if (warn_ == 0.0 || counts_.empty()) return false;
  int nonzero = 0;
  for (auto c : counts_) nonzero += c != 0;
  return nonzero > 1;
}

void SequenceLengthDistribution::make_report(HtmlReportArchive& report) const {
  report.data += "#Length\tCount\n";
  std::size_t min = counts_.size(), max = 0;
  for (std::size_t i = 0; i < counts_.size(); ++i)
    if (counts_[i] != 0) {
      if (min == counts_.size()) min = i;
      max = i;
    }
  if (min == counts_.size()) return;
  // One extra length on each side lets the curve fall to zero around the data; a minimum of 0
  // cannot be widened.
  const std::size_t lower = min > 0 ? min - 1 : 0, upper = max + 1;
  static constexpr std::pair<std::size_t, std::size_t> kLadder[] = {
      {51, 1},     {102, 2},     {255, 5},     {510, 10},     {1020, 20},     {2550, 50},
      {5100, 100}, {10200, 200}, {25500, 500}, {51000, 1000}, {102000, 2000}, {255000, 5000}};
  std::size_t k = 10000;
  // The first rung wider than the span wins. Lengths 35 to 151 widen to 34 to 152, a span of 118,
  // which picks width 5.
  for (const auto& [below, width] : kLadder)
    if (upper - lower < below) {
      k = width;
      break;
    }
  struct Bin {
    std::string label;
    std::uint64_t count;
  };
  std::vector<Bin> bins;
  // Bins start at multiples of the width, here 30-34, and the last one is cut at upper, giving
  // 150-152.
  for (std::size_t s = lower - lower % k; s <= upper;) {
    const std::size_t e = std::min(s + k - 1, upper);
    std::uint64_t c = 0;
    for (std::size_t i = s; i <= e && i < counts_.size(); ++i) c += counts_[i];
    bins.push_back({k == 1 ? std::to_string(s) : std::to_string(s) + "-" + std::to_string(e), c});
    s = e + 1;
  }
  for (std::size_t i = 0; i < bins.size(); ++i) {
    // Only empty end bins are left out of the text; inner gaps stay, and the chart receives every
    // bin.
    if ((i == 0 || i + 1 == bins.size()) && bins[i].count == 0) continue;
    report.data += bins[i].label + "\t" + java_f64(static_cast<double>(bins[i].count)) + "\n";
  }
  std::vector<std::pair<std::string, std::uint64_t>> points;
  for (const auto& b : bins) points.emplace_back(b.label, b.count);
  report.html += charts::length_distribution_line(points);
}

}  // namespace orvan::readlens
