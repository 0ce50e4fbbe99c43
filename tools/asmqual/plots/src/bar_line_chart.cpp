/*
 * Builds the coverage and per-assembly GC histograms as BarLineChart values and paints such values
 * onto a drawing area. The builders only fill in bars, lines, ranges and labels; the plot
 * functions pass the result to render_chart, and draw turns it into pixels. Bars, line points and
 * x_range must share one unit, which for coverage is the bin position and not the depth.
 */
#include "orvan/asmqual/plots/bar_line_chart.hpp"

#include <algorithm>
#include <cmath>

namespace orvan::asmqual::plots {

// Paints in layers: frame and labels, then bars, then lines with their markers, and the legend
// last, so a later layer covers an earlier one where they meet.
void BarLineChart::draw(DrawingArea& area) const {
  const Axes axes{PLOT_BOX.left, PLOT_BOX.top, PLOT_BOX.right, PLOT_BOX.bottom, x_range.first, x_range.second, 0,
                  y_top};
  const auto y_ticks = nice_ticks(0, y_top, 6);
  if (!x_labels) {
    const auto x_ticks = nice_ticks(x_range.first, x_range.second, 6);
    axes.draw_frame(area, x_ticks, y_ticks);
    axes.draw_x_tick_labels(area, int_x_ticks(x_ticks));
  } else {
    axes.draw_frame(area, {}, y_ticks);
    axes.draw_index_ticks(area, *x_labels);
  }
  // y_scale, not y_top, picks the unit here and in length_ylabel below. Both must get the same
  // value, or the tick numbers and the unit in the axis title would disagree.
  axes.draw_y_tick_labels(area, y_tick_labels(y_ticks, y_scale, y_label.find("length") != std::string::npos));
  if (x_label)
    draw_label(area, *x_label, (axes.left + axes.right) / 2, axes.bottom + 44, 28, HAnchor::Center, VAnchor::Top);
  draw_y_axis_title(area, length_ylabel(y_label, y_scale), axes.top, axes.bottom);
  draw_title(area, title);
  for (const Bar& b : bars) {
    // x is the middle of a centred bar and otherwise its left edge: x = 3 with width 2 covers 2 to
    // 4 or 3 to 5.
    const std::int32_t left = axes.x_px(b.centered ? b.x - b.width / 2 : b.x);
    const std::int32_t right = axes.x_px(b.centered ? b.x + b.width / 2 : b.x + b.width);
    const std::int32_t top = axes.y_px(b.base + b.height), bottom = axes.y_px(b.base);
    filled_rect(area, {left, top, right, bottom}, b.fill, b.outline ? &*b.outline : nullptr);
    // Pixel y grows downwards, so h is positive for a bar of positive height; 64 bits keep this
    // difference and p + h from overflowing. Hatch strokes rise from the bottom edge and end no
    // further than the right edge: with left 100, right 120 and h 50 they start at 100, 109 and
    // 118 and all end at x = 120.
    const std::int64_t h = static_cast<std::int64_t>(bottom) - top;
    if (b.hatched && right > left && h > 0)
      for (std::int64_t p = left; p < right; p += 9)
        area.path({{static_cast<std::int32_t>(p), bottom},
                   {static_cast<std::int32_t>(std::min<std::int64_t>(p + h, right)), top}},
                  {HATCH_GREY, 1.0, false, 1});
  }
  for (const LineSeries& line : lines) {
    const auto px = to_pixels(axes, line.points);
    polyline(area, px, line.color);
    for (const Point& p : px) area.circle(p, std::max(line.marker_radius, 0), {line.color, 1.0, true, 1});
  }
  draw_legend(area, legend_entries(legend));
}

// The longest histogram sets the number of bins, and shorter ones stop early. Returns nothing when
// no assembly has a bin.
std::optional<BarLineChart> coverage_chart(const std::vector<CoverageValues>& assemblies, const std::string& title,
                                           std::int64_t bin_size, bool draw_bars, std::int64_t /*last_label*/,
                                           std::int64_t offset, std::optional<std::int64_t> cap) {
  std::size_t n = 0;
  for (const auto& a : assemblies) n = std::max(n, a.values.size());
  if (n == 0) return std::nullopt;
  std::vector<std::int64_t> positions;
  for (std::size_t p = 0; p < n; ++p) positions.push_back(static_cast<std::int64_t>(p));
  std::vector<double> widths(n, 1.0);
  const bool has_cap = cap && *cap != 0;
  // The last bar becomes two positions wide and its right edge is added as a position: n = 4 gives
  // 0, 1, 2, 3, 5, and the bar at 3 ends at 5.
  if (has_cap && draw_bars) {
    positions.push_back(static_cast<std::int64_t>(n) + 1);
    widths[n - 1] = 2;
  }
  std::vector<std::string> labels;
  for (auto p : positions) labels.push_back(std::to_string(offset + bin_size * p));
  // The labels are already made, so they keep the depth of the unshifted bin. The first bar is
  // widened to cover 0 to 2 and the others move one to the right: 0, 1, 2, 3 become 0, 2, 3, 4.
  if (offset != 0) {
    for (auto& p : positions) ++p;
    positions[0] = 0;
    widths[0] = 2;
  }
  BarLineChart chart;
  std::int64_t overall = 0;
  for (const auto& a : assemblies) {
    const Rgb color = assembly_color(a.color_index);
    std::int64_t largest = 0;
    if (!a.values.empty()) largest = *std::max_element(a.values.begin(), a.values.end());
    overall = std::max(overall, largest);
    const std::size_t m = std::min(a.values.size(), positions.size());
    if (draw_bars) {
      // positions can hold one entry more than widths, so n bounds the index too.
      for (std::size_t k = 0; k < std::min(n, m); ++k) {
        Bar bar;
        bar.x = static_cast<double>(positions[k]);
        bar.height = static_cast<double>(a.values[k]);
        bar.width = widths[k];
        bar.fill = color;
        if (widths[k] == 2) {
          bar.hatched = true;
          bar.outline = HATCH_GREY;
        }
        chart.bars.push_back(bar);
      }
    } else {
      std::vector<double> xs;
      for (auto p : positions) xs.push_back(static_cast<double>(p) + 0.5);
      // The last point moves one further right: without an offset, n = 4 gives x = 0.5, 1.5, 2.5,
      // 4.5.
      xs.back() += 1;
      LineSeries line{{}, 3, color};
      for (std::size_t k = 0; k < m; ++k) line.points.emplace_back(xs[k], static_cast<double>(a.values[k]));
      chart.lines.push_back(std::move(line));
    }
    chart.legend.emplace_back(a.name, color);
  }
  // Every step-th position carries a label.
  const std::size_t count = positions.size();
  const std::size_t step = std::max<std::size_t>(count / 10, 1);
  std::vector<std::int64_t> ticks;
  std::vector<std::string> tick_labels;
  for (std::size_t i = 0; i < count; i += step) {
    ticks.push_back(positions[i]);
    tick_labels.push_back(labels[i]);
  }
  if (offset != 0) tick_labels.insert(tick_labels.begin(), "0");
  if (has_cap) {
    // The right edge of the double-width last bar, in positions: cap 30 with bins of 10 gives 5,
    // the end of a bar that starts at 3. An offset adds 2 more for the widened first bar. bin_size
    // must not be 0.
    const std::int64_t c = offset != 0 ? (*cap - offset) / bin_size + 4 : *cap / bin_size + 2;
    std::vector<std::int64_t> kept;
    for (auto t : ticks)
      if (t < c) kept.push_back(t);
    ticks = std::move(kept);
    if (tick_labels.size() > ticks.size()) tick_labels.resize(ticks.size());
    ticks.push_back(c);
    tick_labels.push_back(labels.back());
  }
  // The positions between two ticks get empty labels, so that label i stands at x = i.
  for (std::size_t i = ticks.size(); i-- > 1;) {
    std::size_t at = i;
    for (std::int64_t q = ticks[i - 1] + 1; q < ticks[i]; ++q, ++at) {
      ticks.insert(ticks.begin() + static_cast<std::ptrdiff_t>(at), q);
      tick_labels.insert(tick_labels.begin() + static_cast<std::ptrdiff_t>(std::min(at, tick_labels.size())), "");
    }
  }
  chart.title = title;
  chart.x_labels = std::move(tick_labels);
  chart.y_label = "Total length";
  // A single bin without a cap leaves 0 as the last tick; the lower bound of 1 keeps the range
  // from collapsing.
  chart.x_range = {0, std::max(static_cast<double>(ticks.back()), 1.0)};
  chart.y_top = 1.1 * static_cast<double>(overall);
  chart.y_scale = static_cast<double>(overall);
  chart.x_label = "Coverage depth (x)";
  return chart;
}

void coverage_histogram(const std::vector<CoverageValues>& assemblies, const std::filesystem::path& base_path,
                        const std::string& title, std::int64_t bin_size, bool draw_bars, std::int64_t last_label,
                        std::int64_t offset, std::optional<std::int64_t> cap, PlotFormat format) {
  const auto chart = coverage_chart(assemblies, title, bin_size, draw_bars, last_label, offset, cap);
  if (chart) render_chart(*chart, with_extension(base_path, format));
}

BarLineChart contigs_gc_chart(const std::string& name, const ContigsGc& d, std::size_t color_index) {
  const Rgb color = assembly_color(color_index);
  std::int64_t g = 0;
  if (!d.counts.empty()) g = *std::max_element(d.counts.begin(), d.counts.end());
  BarLineChart chart;
  for (std::size_t k = 0; k < std::min(d.gc_values.size(), d.counts.size()); ++k) {
    Bar bar;
    bar.x = static_cast<double>(d.gc_values[k]);
    bar.height = static_cast<double>(d.counts[k]);
    bar.width = 5;
    bar.fill = color;
    chart.bars.push_back(bar);
  }
  chart.title = name + " GC content";
  chart.legend = {{name, color}};
  chart.x_range = {0, 100};
  // The floor of 5 keeps an axis for empty or tiny counts: a largest count of 42 gives 47, and 0
  // gives 5.
  chart.y_top = std::max(std::ceil(1.1 * static_cast<double>(g)), 5.0);
  chart.y_scale = static_cast<double>(g);
  chart.y_label = "# contigs";
  chart.x_label = "GC (%)";
  return chart;
}

void contigs_gc_content_plot(const std::string& name, const ContigsGc& distribution, std::size_t color_index,
                             const std::filesystem::path& base_path, PlotFormat format) {
  render_chart(contigs_gc_chart(name, distribution, color_index), with_extension(base_path, format));
}

}  // namespace orvan::asmqual::plots
