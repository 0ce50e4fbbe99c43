/*
 * Keeps running statistics and binned counts for a stream of numbers and renders them as a
 * terminal chart or a tab-separated table. update() is what changes the state: it folds a value
 * into the mean and deviation, files it under a rounded key in values_, then either raises one bin
 * or, when the range grows, has build_bins() lay out new bins and refills counts_ from values_.
 * draw() and dump() only read the result. starts_, ends_ and counts_ are parallel arrays, so
 * counts_ must be refilled after each build_bins().
 */
#include "watch_hist.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <orvan/base/numfmt.hpp>

namespace orvan::molbench {

namespace {
// Stands for "no value yet" in the statistics; update() tests it with isnan, as a comparison with
// NaN is false.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Bins of the fixed mode are made at once; a bound keeps an absurd request from exhausting memory.
constexpr std::int64_t kMaxFixedBins = 1'000'000;

// Truncates toward zero. The limits sit just inside the 64-bit range because casting a double
// outside it is undefined; NaN becomes 0.
std::int64_t saturating(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::string fixed(double v, int p) { return base::format_fixed(v, std::max(p, 0)); }

// Pads both sides equally, so an odd gap leaves the result one short: 3 bytes centred in 8 give 7.
// Text that is too long is returned uncut.
std::string center(const std::string& t, std::int64_t w) {
  const auto L = static_cast<std::int64_t>(t.size());
  if (L >= w) return t;
  const std::string pad(static_cast<std::size_t>((w - L) / 2), ' ');
  return pad + t + pad;
}

// Takes a string, not a char, because the box-drawing characters are several bytes long in UTF-8.
std::string repeat(const std::string& s, std::int64_t n) {
  std::string out;
  for (std::int64_t i = 0; i < n; ++i) out += s;
  return out;
}
}  // namespace

bool Hist::TotalOrder::operator()(double a, double b) const {
  auto key = [](double d) {
    auto bits = std::bit_cast<std::int64_t>(d);
    // Flips the lower 63 bits of negative numbers so that integer order matches numeric order. NaN
    // gets a fixed place too, which std::map needs for a consistent ordering, and -0 sorts just
    // before +0 as a separate key.
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  return key(a) < key(b);
}

Hist::Hist(std::string title, std::string mode, std::int64_t bins)
    : title_(std::move(title)),
      mode_(std::move(mode)),
      bins_(bins),
      min_(kNaN),
      max_(kNaN),
      mean_(kNaN),
      std_(kNaN),
      m2_(kNaN),
      width_(kNaN) {}

void Hist::build_bins() {
  std::int64_t n = 1;
  double w = 1;
  if (min_ != max_) {
    if (mode_ == "fixed") {
      n = std::clamp<std::int64_t>(bins_, 1, kMaxFixedBins);
    } else {
      // The bin width shrinks with the cube root of the count. With range 0 to 10, deviation 2 and
      // 8 values, h is 3.5 and 10 / 3.5 truncates to 2 bins; w is then recomputed as 5 so that the
      // bins span the range exactly.
      const double h = 3.5 * std_ / std::cbrt(static_cast<double>(count_));
      n = std::max<std::int64_t>(saturating((max_ - min_) / h), 1);
      if (mode_ == "termfit") n = std::min<std::int64_t>(n, 70);
    }
    w = (max_ - min_) / static_cast<double>(n);
  }
  starts_.resize(static_cast<std::size_t>(n));
  ends_.resize(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    starts_[static_cast<std::size_t>(i)] = static_cast<double>(i) * w + min_;
    // Same formula as the next bin's start, so neighbouring bins meet without a gap.
    ends_[static_cast<std::size_t>(i)] = static_cast<double>(i + 1) * w + min_;
  }
  width_ = w;
}

// Callers turn the result into a bin index with max(search(x), 1) - 1. For starts 0 and 5, the
// value 5 gives 1 and so bin 0, while 7 gives 2 and so bin 1: a value on an inner edge belongs to
// the lower bin.
std::size_t Hist::search(double x) const {
  return static_cast<std::size_t>(std::lower_bound(starts_.begin(), starts_.end(), x) - starts_.begin());
}

void Hist::update(double x) {
  // The range before this value decides below whether the bins still fit; the updated range would
  // already include x.
  const double old_min = min_, old_max = max_;
  const std::uint64_t k = ++count_;
  if (std::isnan(min_) || x < min_) min_ = x;
  if (std::isnan(max_) || x > max_) max_ = x;
  if (k == 1) {
    mean_ = x;
    std_ = 0;
    m2_ = 0;
    build_bins();
    precision_ = 1;
  } else {
    const double d = x - mean_;
    mean_ += d / static_cast<double>(k);
    // Uses the distance to the old mean times the distance to the new one, which avoids storing
    // past values. For 2 then 4, d is 2, the mean becomes 3, m2_ becomes 2 and the deviation is
    // sqrt(2 / 2) = 1.
    m2_ += (x - mean_) * d;
    std_ = std::sqrt(m2_ / static_cast<double>(k));
    const int p = static_cast<int>(saturating(precision_));
    summary_ = "Count: " + std::to_string(k) + " Mean: " + fixed(mean_, p) + " Stdev: " + fixed(std_, p) +
               " Min: " + fixed(min_, p) + " Max: " + fixed(max_, p) + " Precision: " + fixed(precision_, 0) +
               " Bins: " + std::to_string(starts_.size()) + "\n";
  }
  const double scale = std::pow(10.0, precision_);
  // Rounded values with their tallies are what a later rebuild counts from, so this must happen
  // before the early return below. The rounding uses the precision in force before any rebuild.
  values_[std::round(x * scale) / scale] += 1;
  if (k > 1 && old_min <= x && x <= old_max) {
    std::size_t i;
    if (x == old_min)
      i = 0;
    else if (x == old_max)
      i = counts_.size() - 1;
    else
      i = std::max<std::size_t>(search(x), 1) - 1;
    counts_[i] += 1;
    return;
  }
  if (k > 1) {
    build_bins();
    // Narrower bins keep more decimals: width 0.03 gives 2 * ceil(1.52) = 4, while width 5 gives 0
    // and is raised to 1.
    precision_ = std::clamp(2 * std::ceil(-std::log10(width_)), 1.0, 14.0);
  }
  counts_.assign(starts_.size(), 0);
  for (const auto& [key, n] : values_) counts_[std::max<std::size_t>(search(key), 1) - 1] += n;
}

std::vector<double> Hist::norm_counts() const {
  std::vector<double> y;
  // Scaled to a density, so bar areas add up to 1: 2 of 8 values in a bin of width 0.5 give 0.5.
  for (double c : counts_) y.push_back(c / static_cast<double>(count_) / width_);
  return y;
}

std::vector<std::string> auto_label(const std::vector<double>& v) {
  if (v.empty()) return {};
  double a = 0;
  for (double x : v) a += std::fabs(x);
  a /= static_cast<double>(v.size());
  const bool neg = *std::min_element(v.begin(), v.end()) < 0;
  std::int64_t d = 5;
  if (a != 0) {
    d = saturating(-std::log10(a / 5));
    d = std::max<std::int64_t>(d, a < 10 ? 3 : 1);
    d = std::min<std::int64_t>(d, 8);
  }
  auto mag = [](double x) { return saturating(std::log10(std::fabs(x) + 1)); };
  std::int64_t W = 0;
  // W is the shared digit budget; larger numbers spend it on integer digits and get fewer
  // decimals. For 5 and 50, d is 1 and W is 2, giving "5.00" and "50.0".
  for (double x : v) W = std::max<std::int64_t>(W, std::max<std::int64_t>(0, d + mag(x)));
  std::vector<std::string> out;
  for (double x : v) {
    std::string s = fixed(x, static_cast<int>(std::max<std::int64_t>(0, W - mag(x))));
    if (neg && !(x < 0)) s = " " + s;
    out.push_back(s);
  }
  return out;
}

std::string Hist::draw() const {
  std::string out = "\x1b[2J";
  std::vector<std::string> header;
  {
    std::string s = summary_;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    std::size_t start = 0;
    for (;;) {
      const std::size_t lf = s.find('\n', start);
      // Runs at least once even for an empty summary, so header[0] exists when the mode is
      // appended.
      header.push_back(s.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
      if (lf == std::string::npos) break;
      start = lf + 1;
    }
  }
  if (starts_.empty()) return out + title_ + "\n";
  const std::vector<double> y = norm_counts();
  std::size_t m = 0;
  for (std::size_t i = 0; i < y.size(); ++i)
    if (y[i] >= y[m]) m = i;
  header[0] += " ApproxMode: " + fixed((starts_[m] + ends_[m]) * 0.5, static_cast<int>(saturating(precision_)));
  const auto xl = auto_label(starts_), yl = auto_label(y);
  std::int64_t f = 0, g = 0;
  for (const auto& s : xl) f = std::max<std::int64_t>(f, static_cast<std::int64_t>(s.size()));
  for (const auto& s : yl) g = std::max<std::int64_t>(g, static_cast<std::int64_t>(s.size()));
  const auto n = static_cast<std::int64_t>(starts_.size());
  const std::int64_t b = (79 - g) / n;
  const std::int64_t c = b >= 2 ? b : 1;
  const std::string full = b >= 3 ? "│" + repeat("█", c - 2) + "│" : repeat("█", c);
  const std::string lid(static_cast<std::size_t>(c), '_'), empty(static_cast<std::size_t>(c), ' ');
  // Labels lie flat only if they fit within a column; otherwise they are written downwards and
  // take f rows. Flat ones need a single row, so the bars get f - 1 rows back.
  const bool across = f < c - 2;
  std::int64_t H = 19 - f - static_cast<std::int64_t>(header.size());
  if (across) H += f - 1;
  const double ymax = *std::max_element(y.begin(), y.end());
  std::vector<std::int64_t> h;
  for (double v : y) h.push_back(saturating(v / ymax * static_cast<double>(H)));
  const std::string gpad(static_cast<std::size_t>(std::max<std::int64_t>(g, 0)), ' ');
  out += std::string(static_cast<std::size_t>(g + 1), ' ') + center(title_, std::max<std::int64_t>(79 - g, 0)) + "\n";
  for (std::int64_t r = H; r >= 1; --r) {
    // The first bin whose top is on this row supplies the axis label.
    const auto it = std::find(h.begin(), h.end(), r);
    if (it != h.end()) {
      std::string label = yl[static_cast<std::size_t>(it - h.begin())];
      label.resize(static_cast<std::size_t>(std::max<std::int64_t>(g, 0)), ' ');
      out += label + "┤";
    } else {
      out += gpad + "│";
    }
    for (std::int64_t i = 0; i < n; ++i) out += h[i] == r ? lid : h[i] > r ? full : empty;
    out += "\n";
  }
  if (f > 0) {
    out += gpad + "│" + repeat("─", std::max<std::int64_t>(79 - g, 0)) + "\n";
    if (across) {
      out += gpad + "│";
      for (const auto& l : xl) {
        std::string cell = l.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(c - 1, 0)));
        cell.resize(static_cast<std::size_t>(std::max<std::int64_t>(c - 1, 0)), ' ');
        out += "│" + cell;
      }
      out += "\n";
    } else {
      for (std::int64_t j = 0; j < f; ++j) {
        out += gpad + "│";
        if (g + 1 < 79 - g)
          for (std::int64_t t = 0; t < 78 - 2 * g; ++t) {
            const std::int64_t bin = t / c;
            char ch = ' ';
            // Character j of a label goes into row j, at the first column of its bin: with c = 2,
            // position 6 starts bin 3.
            if (t % c == 0 && bin < n && j < static_cast<std::int64_t>(xl[bin].size())) ch = xl[bin][j];
            out.push_back(ch);
          }
        out += "\n";
      }
    }
  }
  for (const auto& line : header) out += gpad + "│" + center(line, std::max<std::int64_t>(79 - g, 0)) + "\n";
  return out;
}

std::string Hist::dump() const {
  std::string s = "Bin\tBinStart\tBinEnd\tCount\n";
  for (std::size_t i = 0; i < starts_.size(); ++i)
    s += std::to_string(i) + "\t" + fixed(starts_[i], 4) + "\t" + fixed(ends_[i], 4) + "\t" + fixed(counts_[i], 0) +
         "\n";
  return s;
}

}  // namespace orvan::molbench
