/*
 * Draws cumulative length and Nx curves from contig lengths, and holds the axis, label and legend
 * helpers that the other charts share. Both charts sort the lengths in decreasing order, turn them
 * into data points, size the axes from the largest y and then map the points to pixels. Curves are
 * matched to assemblies by index, so the order of the series must be kept.
 */
#include "orvan/asmqual/plots/length_charts.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace orvan::asmqual::plots {

namespace {

// trunc(v) as a signed 64-bit decimal, saturating; not finite gives "0".
std::string trunc_label(double v) {
  if (!std::isfinite(v)) return "0";
  const double t = std::trunc(v);
  // The constant rounds to 2^63, one more than the largest signed 64-bit value, so >= stops
  // exactly the values whose cast would be undefined.
  if (t >= 9223372036854775807.0) return std::to_string(std::numeric_limits<std::int64_t>::max());
  if (t <= -9223372036854775808.0) return std::to_string(std::numeric_limits<std::int64_t>::min());
  return std::to_string(static_cast<std::int64_t>(t));
}

Axes box_axes(double x_max, double y_max) {
  return {PLOT_BOX.left, PLOT_BOX.top, PLOT_BOX.right, PLOT_BOX.bottom, 0, x_max, 0, y_max};
}

double y_top(double largest) { return std::max(std::ceil(1.1 * largest), 5.0); }

std::vector<std::uint64_t> sorted_decreasing(const std::vector<std::uint64_t>& lengths) {
  std::vector<std::uint64_t> s(lengths);
  std::sort(s.begin(), s.end(), std::greater<>());
  return s;
}

// Starts at the origin, so the result is never empty: lengths 5, 3, 2 give (0,0), (1,5), (2,8),
// (3,10). The sum is kept in integers and converted only for each point.
DataPoints cumulative_points(const std::vector<std::uint64_t>& sorted) {
  DataPoints pts{{0.0, 0.0}};
  std::uint64_t sum = 0;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    sum += sorted[k];
    pts.emplace_back(static_cast<double>(k + 1), static_cast<double>(sum));
  }
  return pts;
}

}  // namespace

TickList int_x_ticks(const std::vector<double>& values) {
  TickList out;
  for (double v : values) out.emplace_back(v, trunc_label(v));
  return out;
}

// Only the text is scaled; each tick keeps its place in base pairs. With max_y = 8000 the tick at
// 2500 reads "2", as the fraction is cut off. The limits 5000 and 5000000 must match those in
// length_ylabel.
TickList y_tick_labels(const std::vector<double>& values, double max_y, bool is_length) {
  double factor = 1;
  if (is_length && max_y > 5000) factor = max_y <= 5000000 ? 0.001 : 0.000001;
  TickList out;
  for (double v : values) out.emplace_back(v, trunc_label(v * factor));
  return out;
}

std::string length_ylabel(const std::string& label, double max_y) {
  if (label.find("length") == std::string::npos) return label;
  const char* unit = max_y <= 5000 ? "bp" : max_y <= 5000000 ? "kbp" : "Mbp";
  return label + " (" + unit + ")";
}

std::vector<LegendEntry> legend_entries(const std::vector<std::pair<std::string, Rgb>>& pairs) {
  std::vector<LegendEntry> out;
  for (const auto& [label, color] : pairs) out.push_back({label, false, color});
  return out;
}

// The maximum starts at 0, so no points or only negative ones give 0.
double largest_y(const std::vector<DataPoints>& series) {
  double m = 0;
  for (const auto& s : series)
    for (const auto& p : s)
      if (!std::isnan(p.second)) m = std::max(m, p.second);
  return m;
}

std::vector<Point> to_pixels(const Axes& axes, const DataPoints& points) {
  std::vector<Point> out;
  out.reserve(points.size());
  for (const auto& [x, y] : points) out.push_back({axes.x_px(x), axes.y_px(y)});
  return out;
}

// max_y is the largest data value, not the top of the axis, and it picks the unit. A maximum of
// 4900000 stays in kbp though the axis reaches above 5000000. Call this before drawing the curves,
// so that they lie over the frame.
void setup_axes(DrawingArea& area, std::string_view title, const Axes& axes, const std::vector<double>& x_ticks,
                const std::vector<double>& y_ticks, const TickList& x_tick_labels, double max_y,
                const std::optional<std::string>& x_label, const std::string& y_label) {
  axes.draw_frame(area, x_ticks, y_ticks);
  axes.draw_x_tick_labels(area, x_tick_labels);
  const bool is_length = y_label.find("length") != std::string::npos;
  axes.draw_y_tick_labels(area, y_tick_labels(y_ticks, max_y, is_length));
  if (x_label)
    draw_label(area, *x_label, (axes.left + axes.right) / 2, axes.bottom + 44, 28, HAnchor::Center, VAnchor::Top);
  draw_y_axis_title(area, length_ylabel(y_label, max_y), axes.top, axes.bottom);
  draw_title(area, title);
}

CumulativeChart::Computed CumulativeChart::compute() const {
  Computed c;
  for (const auto& a : assemblies_) {
    c.series.push_back(cumulative_points(sorted_decreasing(a.lengths)));
    c.largest_x = std::max(c.largest_x, static_cast<double>(a.lengths.size()));
  }
  if (reference_lengths_) {
    const auto sorted = sorted_decreasing(*reference_lengths_);
    // An empty reference still yields the origin, so ref.back() below is valid. With 10 contigs in
    // the largest assembly and 3 in a reference of total length 100, the added point is (10,100).
    DataPoints ref = cumulative_points(sorted);
    // The reference curve runs flat to the right edge.
    const double right = std::max(c.largest_x, static_cast<double>(sorted.size()));
    ref.emplace_back(right, ref.back().second);
    c.largest_x = right;
    c.series.push_back(std::move(ref));
  }
  return c;
}

void CumulativeChart::draw(DrawingArea& area) const {
  const Computed c = compute();
  const double max_y = largest_y(c.series);
  // Without any contigs the axis still runs from 0 to 1 and not over an empty range.
  const double x_max = c.largest_x > 0 ? c.largest_x : 1;
  const Axes axes = box_axes(x_max, y_top(max_y));
  const auto x_ticks = nice_ticks(0, x_max, 6), y_ticks = nice_ticks(0, axes.y_max, 6);
  setup_axes(area, title_, axes, x_ticks, y_ticks, int_x_ticks(x_ticks), max_y, std::string("Contig index"),
             "Cumulative length");
  std::vector<std::pair<std::string, Rgb>> drawn;
  for (std::size_t i = 0; i < c.series.size(); ++i) {
    const auto px = to_pixels(axes, c.series[i]);
    if (reference_lengths_ && i + 1 == c.series.size()) {
      dashed_polyline(area, px, BLACK);
      drawn.emplace_back("Reference", BLACK);
    } else {
      const Rgb color = assembly_color(assemblies_[i].color_index);
      polyline(area, px, color);
      drawn.emplace_back(assemblies_[i].name, color);
    }
  }
  draw_legend(area, legend_entries(drawn));
}

// Builds a step curve: x is the share of the base reached so far, y the length of the contig that
// reaches it. Lengths 5, 3, 2 with their own total of 10 step down after x = 50 and 80, and fall
// to 0 after 100. Assemblies without contigs get no curve.
std::vector<DataPoints> NxChart::points() const {
  std::vector<DataPoints> out;
  for (std::size_t j = 0; j < assemblies_.size(); ++j) {
    if (assemblies_[j].lengths.empty()) continue;
    const auto sorted = sorted_decreasing(assemblies_[j].lengths);
    std::uint64_t total = 0;
    for (auto l : sorted) total += l;
    // j counts the assemblies including the skipped ones, so base_lengths_ must hold an entry for
    // those as well. A missing entry falls back to the assembly's own total. With a base of 20 the
    // curve above would end at x = 50.
    const std::uint64_t base = base_lengths_ && j < base_lengths_->size() ? (*base_lengths_)[j] : total;
    DataPoints pts{{0.0, static_cast<double>(sorted[0])}};
    double prev = 0;
    std::uint64_t sum = 0;
    for (auto l : sorted) {
      sum += l;
      const double x = static_cast<double>(sum) * 100 / static_cast<double>(base);
      // The tiny shift puts the new height just right of the old one, which makes the drop
      // vertical on the page while x still increases.
      pts.emplace_back(prev + 1e-10, static_cast<double>(l));
      pts.emplace_back(x, static_cast<double>(l));
      prev = x;
    }
    pts.emplace_back(prev + 1e-10, 0.0);
    out.push_back(std::move(pts));
  }
  return out;
}

void NxChart::draw(DrawingArea& area) const {
  // Must use the same test as points(), which leaves out empty assemblies; only then do kept[j]
  // and series[j] describe the same one.
  std::vector<const AssemblyLengths*> kept;
  for (const auto& a : assemblies_)
    if (!a.lengths.empty()) kept.push_back(&a);
  const auto series = points();
  const double max_y = largest_y(series);
  // The axis ends at 100 even where a base smaller than the assembly carries a curve further: a
  // total of 10 over a base of 8 reaches x = 125.
  const Axes axes = box_axes(100, y_top(max_y));
  const std::vector<double> x_ticks{0, 20, 40, 60, 80, 100};
  const auto y_ticks = nice_ticks(0, axes.y_max, 6);
  setup_axes(area, title_, axes, x_ticks, y_ticks, int_x_ticks(x_ticks), max_y, std::string("x"), "Contig length");
  std::vector<std::pair<std::string, Rgb>> drawn;
  for (std::size_t j = 0; j < std::min(kept.size(), series.size()); ++j) {
    const Rgb color = assembly_color(kept[j]->color_index);
    polyline(area, to_pixels(axes, series[j]), color);
    drawn.emplace_back(kept[j]->name, color);
  }
  draw_legend(area, legend_entries(drawn));
}

void cumulative_plot(const std::vector<AssemblyLengths>& assemblies,
                     const std::vector<std::uint64_t>* reference_lengths, const std::filesystem::path& path,
                     const std::string& title, PlotFormat format) {
  render_chart(CumulativeChart(title, assemblies, reference_lengths), with_extension(path, format));
}

void nx_plot(const std::vector<AssemblyLengths>& assemblies, const std::vector<std::uint64_t>* base_lengths,
             const std::filesystem::path& path, const std::string& title, PlotFormat format) {
  render_chart(NxChart(title, assemblies, base_lengths), with_extension(path, format));
}

}  // namespace orvan::asmqual::plots
