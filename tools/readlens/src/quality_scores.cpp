// Per-base and per-sequence quality score modules.
#include <algorithm>
#include <cmath>
#include <limits>

#include "orvan/readlens/byte_sums.hpp"
#include "orvan/readlens/charts.hpp"
#include "orvan/readlens/java_fmt.hpp"
#include "orvan/readlens/modules.hpp"

namespace orvan::readlens {

// Two modules that judge quality strings, one by position in the read and one by whole read. Both
// store raw quality bytes while reads arrive and subtract the encoding offset only when results
// are asked for, because the lowest byte seen decides between 33 and 64. The first summarises
// groups of positions through grouped_stats, which feeds both the limit checks and the report. The
// second keeps a count per truncated mean byte and is judged by its most frequent value.
PerBaseQualityScores::PerBaseQualityScores(const ModuleLimits& limits, bool nogroup, bool expgroup)
    : lower_warn_(limits.get_or("quality_base_lower", "warn", 10.0)),
      lower_error_(limits.get_or("quality_base_lower", "error", 5.0)),
      median_warn_(limits.get_or("quality_base_median", "warn", 25.0)),
      median_error_(limits.get_or("quality_base_median", "error", 20.0)),
      ignored_(limits.is_ignored("quality_base")),
      nogroup_(nogroup),
      expgroup_(expgroup) {}

void PerBaseQualityScores::process_sequence(const Sequence& seq) {
  // Grows to the longest read seen; shorter reads add nothing to the later positions.
  if (seq.quality.size() > positions_.size()) positions_.resize(seq.quality.size());
  for (std::size_t i = 0; i < seq.quality.size(); ++i) positions_[i].add(static_cast<unsigned char>(seq.quality[i]));
}

// The mean is an average of position means, so each position with data weighs the same whatever
// its read count. Percentiles are averaged in the same way, but only over positions with more than
// 100 values.
std::vector<QualityGroupStats> PerBaseQualityScores::grouped_stats() const {
  int lowest = 256;
  for (const auto& p : positions_)
    if (auto m = p.min_char()) lowest = std::min<int>(lowest, *m);
  const std::uint8_t offset = lowest != 256 && lowest >= 64 ? 64 : 33;
  std::vector<QualityGroupStats> out;
  for (const auto& g : make_base_groups(positions_.size(), nogroup_, expgroup_)) {
    double mean = 0.0;
    int mean_n = 0;
    double sums[5] = {};
    int pct_n = 0;
    // The avg calls below pass the sums on by index, so these fractions and those calls must
    // change together.
    static constexpr double kFractions[5] = {0.50, 0.25, 0.75, 0.10, 0.90};
    for (std::size_t i = g.lower; i <= g.upper && i < positions_.size(); ++i) {
      const auto& q = positions_[i];
      if (q.total > 0) {
        mean += q.mean(offset);
        ++mean_n;
      }
      if (q.total > 100) {
        for (int k = 0; k < 5; ++k) sums[k] += q.percentile(offset, kFractions[k]);
        ++pct_n;
      }
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A group with no position above 100 values gets NaN instead of a percentile.
    auto avg = [&](double s) { return pct_n == 0 ? nan : s / pct_n; };
    out.push_back({g.label(), mean_n == 0 ? 0.0 : mean / mean_n, avg(sums[0]), avg(sums[1]), avg(sums[2]), avg(sums[3]),
                   avg(sums[4])});
  }
  return out;
}

bool PerBaseQualityScores::below(double lower_limit, double median_limit) const {
  if (positions_.empty()) return false;
  // Comparing with NaN is false, so groups with too few values never trigger a limit. A value
  // equal to its limit does not trigger either; with limits 10 and 25, a quartile of 12 and a
  // median of 24 do, through the median.
  for (const auto& g : grouped_stats())
    if (g.lower_quartile < lower_limit || g.median < median_limit) return true;
  return false;
}

bool PerBaseQualityScores::raises_error() const { return below(lower_error_, median_error_); }
bool PerBaseQualityScores::raises_warning() const { return below(lower_warn_, median_warn_); }

void PerBaseQualityScores::make_report(HtmlReportArchive& report) const {
  report.data += "#Base\tMean\tMedian\tLower Quartile\tUpper Quartile\t10th Percentile\t90th Percentile\n";
  std::vector<charts::BoxGroup> boxes;
  for (const auto& g : grouped_stats()) {
    boxes.push_back({g.label, g.mean, g.median, g.lower_quartile, g.upper_quartile, g.p10, g.p90});
    report.data += g.label;
    // The order must follow the column names in the header line above.
    for (double v : {g.mean, g.median, g.lower_quartile, g.upper_quartile, g.p10, g.p90}) {
      report.data += '\t';
      report.data += java_f64(v);
    }
    report.data += '\n';
  }
  report.html += charts::quality_boxplot(boxes);
}

PerSequenceQualityScores::PerSequenceQualityScores(const ModuleLimits& limits)
    : warn_(limits.get_or("quality_sequence", "warn", 27.0)),
      error_(limits.get_or("quality_sequence", "error", 20.0)),
      ignored_(limits.is_ignored("quality_sequence")) {}

void PerSequenceQualityScores::process_sequence(const Sequence& seq) {
  // An empty string would divide by zero below.
  if (seq.quality.empty()) return;
  const ByteSums q = byte_sums(seq.quality);
  const std::uint64_t sum = q.sum;
  lowest_ = std::min(lowest_, q.lowest);
  // Integer division drops the fraction: bytes 70, 71 and 73 add up to 214 and count under 71,
  // which is score 38 with offset 33.
  ++counts_[static_cast<std::uint32_t>(sum / seq.quality.size())];
}

std::uint32_t PerSequenceQualityScores::most_frequent_score() const {
  std::uint32_t best = 0;
  std::uint64_t best_count = 0;
  // On equal counts the lower score wins, which makes the result independent of the order in which
  // the counts are visited.
  for (const auto& [score, count] : counts_)
    if (count > best_count || (count == best_count && score < best)) {
      best = score;
      best_count = count;
    }
  return best;
}

double PerSequenceQualityScores::score() const {
  const double offset = lowest_ < 64 ? 33.0 : 64.0;
  return static_cast<double>(most_frequent_score()) - offset;
}

// Without the empty check, a run with no reads would score 0 minus the offset and fall under the
// limit. Unlike the per-base check, a score equal to the limit counts.
bool PerSequenceQualityScores::raises_error() const { return !counts_.empty() && score() <= error_; }
bool PerSequenceQualityScores::raises_warning() const { return !counts_.empty() && score() <= warn_; }

void PerSequenceQualityScores::make_report(HtmlReportArchive& report) const {
  report.data += "#Quality\tCount\n";
  if (counts_.empty()) return;
  std::uint32_t lo = std::numeric_limits<std::uint32_t>::max(), hi = 0;
  for (const auto& [s, c] : counts_) {
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  const double offset = lowest_ < 64 ? 33.0 : 64.0;
  std::vector<std::pair<std::int32_t, std::uint64_t>> pairs;
  // Walks every value from lowest to highest so that gaps appear with count 0. The 64-bit counter
  // can pass hi even at the 32-bit maximum, where a 32-bit one would wrap and never end.
  for (std::uint64_t s = lo; s <= hi; ++s) {
    auto it = counts_.find(static_cast<std::uint32_t>(s));
    const std::uint64_t count = it == counts_.end() ? 0 : it->second;
    const auto quality = static_cast<std::int32_t>(static_cast<double>(s) - offset);
    report.data += std::to_string(quality) + "\t" + java_f64(static_cast<double>(count)) + "\n";
    pairs.emplace_back(quality, count);
  }
  report.html += charts::per_seq_quality_line(pairs);
}

}  // namespace orvan::readlens
