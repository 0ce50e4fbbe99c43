/*
 * Two charts are built here: grouped bars of error counts per assembly, and stepped curves of
 * genome coverage against a growing budget of features. Each chart first computes its data as
 * plain bars or points, and its draw method then derives the axis range from that data before it
 * paints frame, shapes and legend. The functions at the end wrap a chart with a title, add the
 * format's extension to the path and pass both to render_chart.
 */
#include "orvan/asmqual/plots/misassembly_charts.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvan::asmqual::plots {

namespace {

// The position in this array is the kind index used throughout the bar chart: heights_of, SHIFT
// and ASSEMBLY_COLORS follow the same order, so a reordering has to be made in all of them.
constexpr std::array<const char*, 4> KIND_ROWS{"    # relocations", "    # translocations", "    # inversions",
                                               "    # interspecies translocations"};

// A missing count and a count of zero both come out as 0, which the callers read as "no bar, no
// legend entry".
std::array<double, 4> heights_of(const MisassemblyCounts& c) {
  std::array<double, 4> h{};
  const std::array<const std::optional<std::int64_t>*, 4> kinds{&c.relocations, &c.translocations, &c.inversions,
                                                                &c.interspecies_translocations};
  for (std::size_t k = 0; k < 4; ++k)
    if (*kinds[k] && **kinds[k] != 0) h[k] = static_cast<double>(**kinds[k]);
  return h;
}

Bar kind_bar(double x, double height, double base, std::size_t kind) {
  Bar b;
  b.x = x;
  b.height = height;
  b.width = 0.05;
  b.base = base;
  b.fill = ASSEMBLY_COLORS[kind];
  b.centered = true;
  return b;
}

}  // namespace

std::vector<Bar> MisassembliesChart::bars() const {
  // Offsets from the assembly's centre at x = i + 1. With bars 0.05 wide and slots 0.07 apart, a
  // gap of 0.02 remains; the next slot, +0.14, is left for the stacked bar. The first assembly has
  // its relocations at 0.86 and its stack at 1.14.
  static constexpr std::array<double, 4> SHIFT{-0.14, -0.07, 0, 0.07};
  std::vector<Bar> out;
  for (std::size_t k = 0; k < 4; ++k)
    for (std::size_t i = 0; i < counts_.size(); ++i) {
      const double h = heights_of(counts_[i])[k];
      if (h != 0) out.push_back(kind_bar(static_cast<double>(i + 1) + SHIFT[k], h, 0, k));
    }
  for (std::size_t i = 0; i < counts_.size(); ++i) {
    const auto h = heights_of(counts_[i]);
    // With a single nonzero kind the stack would merely repeat that kind's own bar, so it needs at
    // least two.
    if (std::count_if(h.begin(), h.end(), [](double v) { return v != 0; }) < 2) continue;
    double base = 0;
    bool first = true;
    for (std::size_t k = 0; k < 4; ++k) {
      if (h[k] == 0) continue;
      if (first || h[k] > 0) out.push_back(kind_bar(static_cast<double>(i + 1) + 0.14, h[k], base, k));
      first = false;
      // Each segment starts where the sum of the earlier ones ends: counts 3, 0, 2, 1 give
      // segments at bases 0, 3 and 5 with heights 3, 2 and 1.
      base += h[k];
    }
  }
  return out;
}

void MisassembliesChart::draw(DrawingArea& area) const {
  const auto all = bars();
  double largest = 0;
  // Height plus base is the upper edge, so the stacks, not just the single bars, decide the scale.
  for (const auto& b : all) largest = std::max(largest, b.height + b.base);
  // Ten percent of headroom, rounded up to a whole number and at least 5: a largest edge of 12
  // gives 14, one of 3 gives 5.
  const double top = std::max(std::ceil(1.1 * largest), 5.0);
  const Axes axes{
      PLOT_BOX.left, PLOT_BOX.top, PLOT_BOX.right, PLOT_BOX.bottom, 0, static_cast<double>(counts_.size() + 1), 0, top};
  const auto y_ticks = nice_ticks(0, top, 6);
  axes.draw_frame(area, {}, y_ticks);
  // The empty name fills index 0, so that the name of assembly i lands at x = i + 1 under its
  // bars; draw_index_ticks skips empty labels.
  std::vector<std::string> names{""};
  for (const auto& c : counts_) names.push_back(c.name);
  axes.draw_index_ticks(area, names);
  axes.draw_y_tick_labels(area, y_tick_labels(y_ticks, largest, false));
  draw_title(area, title_);
  for (const auto& b : all)
    filled_rect(
        area,
        {axes.x_px(b.x - b.width / 2), axes.y_px(b.base + b.height), axes.x_px(b.x + b.width / 2), axes.y_px(b.base)},
        b.fill);
  std::vector<LegendEntry> legend;
  for (std::size_t k = 0; k < 4; ++k) {
    const bool present =
        std::any_of(counts_.begin(), counts_.end(), [k](const auto& c) { return heights_of(c)[k] != 0; });
    if (present) legend.push_back({KIND_ROWS[k], false, ASSEMBLY_COLORS[k]});
  }
  draw_legend(area, legend);
}

// Inputs without lengths or without features get no curve. The pointers refer to elements of
// inputs_ and must not outlive them.
std::vector<const FrcInput*> FrcChart::drawn_series() const {
  std::vector<const FrcInput*> out;
  for (const auto& in : inputs_)
    if (!in.lengths.empty() && !in.features.empty()) out.push_back(&in);
  return out;
}

// For every budget b from 0 to n - 1, contigs are picked greedily until their features use up b.
// With lengths 100, 90, 50, features 0, 3, 1 and a genome of 200, budget 0 gives 50 %, budgets 1
// to 3 give 75 % and budget 4 gives 120 %.
DataPoints FrcChart::points(const FrcInput& input, std::size_t n) const {
  const std::size_t m = std::min(input.lengths.size(), input.features.size());
  double base = 0;
  std::vector<std::pair<std::uint64_t, std::int64_t>> candidates;
  for (std::size_t i = 0; i < m; ++i) {
    // Contigs without features cost nothing, so they count at every budget. This also keeps zero
    // out of the divisors in the sort below.
    if (input.features[i] == 0)
      base += static_cast<double>(input.lengths[i]);
    else
      candidates.emplace_back(input.lengths[i], input.features[i]);
  }
  // Most length per feature comes first; the stable sort keeps input order among equal ratios, so
  // the curve is reproducible.
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    return static_cast<double>(a.first) / static_cast<double>(a.second) >
           static_cast<double>(b.first) / static_cast<double>(b.second);
  });
  DataPoints out;
  for (std::size_t b = 0; b < n; ++b) {
    double total = base;
    std::int64_t used = 0;
    const auto budget = static_cast<std::int64_t>(b);
    for (const auto& [length, features] : candidates) {
      if (used == budget) break;
      // A contig that does not fit is passed over rather than ending the search, since a later one
      // with fewer features may still fit.
      if (used + features <= budget) {
        total += static_cast<double>(length);
        used += features;
      }
    }
    const double coverage = total * 100 / static_cast<double>(genome_size_);
    // Two points at the same height make the horizontal run from b to b + 1; the jump to the next
    // budget becomes the vertical edge.
    out.emplace_back(static_cast<double>(b), coverage);
    out.emplace_back(static_cast<double>(b + 1), coverage);
  }
  return out;
}

void FrcChart::draw(DrawingArea& area) const {
  std::int64_t most = 0;
  // The maximum is taken over all inputs, including those that drawn_series leaves out.
  for (const auto& in : inputs_) {
    std::int64_t sum = 0;
    for (auto f : in.features) sum += f;
    most = std::max(most, sum);
  }
  // One more than the largest sum, so that the last budget evaluated is that sum itself, at which
  // every contig fits.
  const auto n = static_cast<std::size_t>(most) + 1;
  const auto drawn = drawn_series();
  std::vector<DataPoints> curves;
  for (const auto* in : drawn) curves.push_back(points(*in, n));
  // Coverage can exceed 100 % when the contigs together are longer than the genome, so the axis
  // grows with the curves but does not shrink below 100.
  const double top = std::max(largest_y(curves), 100.0);
  const Axes axes{PLOT_BOX.left, PLOT_BOX.top, PLOT_BOX.right, PLOT_BOX.bottom, 0, static_cast<double>(n), 0, top};
  const auto x_ticks = nice_ticks(0, static_cast<double>(n), 6), y_ticks = nice_ticks(0, top, 6);
  setup_axes(area, title_, axes, x_ticks, y_ticks, int_x_ticks(x_ticks), top, std::string("Feature space"),
             "Genome coverage (%)");
  std::vector<std::pair<std::string, Rgb>> remembered;
  for (std::size_t j = 0; j < drawn.size(); ++j) {
    const Rgb color = assembly_color(drawn[j]->color_index);
    polyline(area, to_pixels(axes, curves[j]), color);
    remembered.emplace_back(drawn[j]->name, color);
  }
  draw_legend(area, legend_entries(remembered));
}

// The extension added here is what render_chart later reads back to choose the back-end.
void misassemblies_plot(const std::vector<MisassemblyCounts>& counts, const std::filesystem::path& path,
                        const std::string& title, PlotFormat format) {
  render_chart(MisassembliesChart(title, counts), with_extension(path, format));
}

void frc_plot(const std::vector<FrcInput>& inputs, std::uint64_t genome_size, const std::filesystem::path& path,
              const std::string& feature_name, PlotFormat format) {
  render_chart(FrcChart("FRCurve (" + feature_name + ")", inputs, genome_size), with_extension(path, format));
}

}  // namespace orvan::asmqual::plots
