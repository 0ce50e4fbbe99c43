/*
 * Draws the GC distribution of each assembly as a coloured line over a fixed axis of 0 to 100
 * percent, with an optional reference as a dashed black line. The reference goes last in the list
 * of curves, and drawing recognises it by that place alone.
 */
#include "orvan/asmqual/plots/gc_chart.hpp"

#include <algorithm>
#include <cmath>

namespace orvan::asmqual::plots {

DataPoints gc_points(const GcDistribution& d) {
  DataPoints out;
  // Values without a partner in the other list are dropped.
  const std::size_t n = std::min(d.gc_values.size(), d.window_counts.size());
  for (std::size_t i = 0; i < n; ++i) {
    // A percentage without windows sits just above the axis.
    const double y = d.window_counts[i] == 0 ? 0.1 : static_cast<double>(d.window_counts[i]);
    out.emplace_back(static_cast<double>(d.gc_values[i]), y);
  }
  return out;
}

void GcChart::draw(DrawingArea& area) const {
  std::vector<DataPoints> lists;
  for (const auto& s : series_) lists.push_back(gc_points(s.distribution));
  if (reference_) lists.push_back(gc_points(*reference_));
  const double max_y = largest_y(lists);
  // With no windows at all max_y is at most 0.1, and the floor of 5 still gives a usable axis.
  const Axes axes{
      PLOT_BOX.left, PLOT_BOX.top, PLOT_BOX.right, PLOT_BOX.bottom, 0, 100, 0, std::max(std::ceil(1.1 * max_y), 5.0)};
  const std::vector<double> x_ticks{0, 20, 40, 60, 80, 100};
  const auto y_ticks = nice_ticks(0, axes.y_max, 6);
  setup_axes(area, title_, axes, x_ticks, y_ticks, int_x_ticks(x_ticks), max_y, std::string("GC (%)"), "# windows");
  std::vector<std::pair<std::string, Rgb>> drawn;
  // Each series adds one list, even an empty one, so lists[i] and series_[i] belong together;
  // skipping empty series above would mix up names and colours.
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const auto px = to_pixels(axes, lists[i]);
    if (reference_ && i + 1 == lists.size()) {
      dashed_polyline(area, px, BLACK);
      drawn.emplace_back("Reference", BLACK);
    } else {
      const Rgb color = assembly_color(series_[i].color_index);
      polyline(area, px, color);
      drawn.emplace_back(series_[i].name, color);
    }
  }
  draw_legend(area, legend_entries(drawn));
}

void gc_content_plot(const std::vector<GcSeries>& series, const GcDistribution* reference,
                     const std::filesystem::path& path, PlotFormat format) {
  render_chart(GcChart("GC content", series, reference), with_extension(path, format));
}

}  // namespace orvan::asmqual::plots
