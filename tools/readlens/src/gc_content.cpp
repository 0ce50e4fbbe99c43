// Per-sequence GC content against a fitted normal curve.
#include <cmath>

#include "orvan/readlens/byte_sums.hpp"
#include "orvan/readlens/charts.hpp"
#include "orvan/readlens/java_fmt.hpp"
#include "orvan/readlens/modules.hpp"

namespace orvan::readlens {
namespace {

// Spreads the GC share of each read over 101 percentage bins and measures how far the summed
// histogram strays from a normal curve. process_sequence picks a weight table by read length
// through model, which builds and caches it, and adds those weights to distribution_. Both
// deviation_percent and make_report then run fit on the histogram and, when the spread is usable,
// theory on the result. Bin numbers come from to_bin, which clamps to 0 through 100 and turns NaN
// into 0, so they can index the arrays directly.
unsigned to_bin(double v) {
  const double r = std::round(v);
  if (!(r > 0)) return 0;
  return r >= 100.0 ? 100u : static_cast<unsigned>(r);
}

struct Fit {
  double mode = 0.0, total = 0.0, stddev = 0.0;
};

Fit fit(const std::array<double, 101>& d) {
  Fit f;
  std::size_t m = 0;
  double best = 0.0;
  for (std::size_t i = 0; i < 101; ++i)
    if (d[i] > best) {
      best = d[i];
      m = i;
    }
  // Nine tenths of the peak height. The mode is the mean index of the unbroken run around the peak
  // above this level, so bins 39 to 42 give 40.5.
  const double t = best / -10.0 + best;
  double sum = 0.0;
  int n = 0;
  bool ran_off = false;
  std::size_t i = m;
  for (; i <= 100 && d[i] > t; ++i) {
    sum += static_cast<double>(i);
    ++n;
  }
  if (i > 100) ran_off = true;
  if (m == 0) {
    ran_off = true;
  } else {
    std::ptrdiff_t j = static_cast<std::ptrdiff_t>(m) - 1;
    for (; j >= 0 && d[j] > t; --j) {
      sum += static_cast<double>(j);
      ++n;
    }
    if (j < 0) ran_off = true;
  }
  // A run that reaches either edge is cut off on one side and its mean would be skewed, so the
  // bare peak index is used instead.
  f.mode = (ran_off || n == 0) ? static_cast<double>(m) : sum / n;
  for (double v : d) f.total += v;
  // The variance divides by total - 1; at or below 1 the spread stays 0, which callers must check
  // before theory divides by it.
  if (f.total > 1.0) {
    double var = 0.0;
    for (std::size_t k = 0; k < 101; ++k) {
      const double diff = static_cast<double>(k) - f.mode;
      var += (diff * diff) * d[k];
    }
    var /= (f.total - 1.0);
    f.stddev = std::sqrt(var);
  }
  return f;
}

std::array<double, 101> theory(const Fit& f) {
  std::array<double, 101> out{};
  for (std::size_t i = 0; i < 101; ++i) {
    const double z = (static_cast<double>(i) - f.mode) / f.stddev;
    out[i] = (std::exp((z * -0.5) * z) / (f.stddev * 2.5066282746310002)) * f.total;
  }
  return out;
}

}  // namespace

PerSequenceGCContent::PerSequenceGCContent(const ModuleLimits& limits)
    : warn_(limits.get_or("gc_sequence", "warn", 15.0)),
      error_(limits.get_or("gc_sequence", "error", 30.0)),
      ignored_(limits.is_ignored("gc_sequence")) {}

const PerSequenceGCContent::GcModel& PerSequenceGCContent::model(std::size_t length) {
  auto it = models_.find(length);
  if (it != models_.end()) return it->second;
  const double L = static_cast<double>(length);
  std::vector<std::pair<unsigned, unsigned>> ranges(length + 1);
  unsigned claims[101] = {};
  // Neighbouring GC counts share their boundary bin. For length 2, count 0 covers bins 0-25, count
  // 1 covers 25-75 and count 2 covers 75-100; bins 25 and 75 are claimed twice and so weigh 0.5
  // for each claimant.
  for (std::size_t p = 0; p <= length; ++p) {
    unsigned low, high;
    if (p == 0) {
      low = 0;
      high = to_bin(50.0 / L);
    } else {
      const double pd = static_cast<double>(p);
      low = to_bin((pd + -0.5) * 100.0 / L);
      high = to_bin((pd + 0.5) * 100.0 / L);
    }
    ranges[p] = {low, high};
    for (unsigned b = low; b <= high; ++b) ++claims[b];
  }
  GcModel m(length + 1);
  for (std::size_t p = 0; p <= length; ++p)
    for (unsigned b = ranges[p].first; b <= ranges[p].second; ++b)
      if (claims[b] != 0) m[p].emplace_back(b, 1.0 / claims[b]);
  return models_.emplace(length, std::move(m)).first->second;
}

void PerSequenceGCContent::process_sequence(const Sequence& seq) {
  std::size_t n = seq.sequence.size();
  if (n == 0) return;
  // Rounding long reads down keeps the number of cached models small: 151 becomes 100 and 2350
  // becomes 2000. Bases past the cut are not counted.
  std::size_t L = n > 1000 ? n - n % 1000 : n > 100 ? n - n % 100 : n;
  const std::size_t g = count_either(std::string_view(seq.sequence).substr(0, L), 'C', 'G');
  const GcModel& m = model(L);
  if (g < m.size() && !m[g].empty()) {
    for (const auto& [bin, w] : m[g]) distribution_[bin] += w;
  } else {
    distribution_[to_bin(static_cast<double>(g) / static_cast<double>(L) * 100.0)] += 1.0;
  }
  ++count_;
}

double PerSequenceGCContent::deviation_percent() const {
  if (count_ == 0) return 0.0;
  const Fit f = fit(distribution_);
  if (f.total <= 1.0 || f.stddev == 0.0) return 0.0;
  const auto th = theory(f);
  double diff = 0.0;
  for (std::size_t i = 0; i < 101; ++i) diff += std::fabs(th[i] - distribution_[i]);
  return diff / f.total * 100.0;
}

void PerSequenceGCContent::make_report(HtmlReportArchive& report) const {
  report.data += "#GC Content\tCount\n";
  for (std::size_t i = 0; i < 101; ++i) report.data += std::to_string(i) + "\t" + java_f64(distribution_[i]) + "\n";
  const Fit f = fit(distribution_);
  if (f.total == 0.0) return;
  std::array<double, 101> th{};
  // With no spread the curve stays all zero, and the last chart argument is false.
  if (f.stddev > 0) th = theory(f);
  report.html += charts::gc_content_line(std::vector<double>(distribution_.begin(), distribution_.end()),
                                         std::vector<double>(th.begin(), th.end()), f.stddev > 0);
}

}  // namespace orvan::readlens
