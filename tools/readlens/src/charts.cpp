// SVG charts drawn into a text: a small cartesian plot with ticks, grid, series and legend.
#include "orvan/readlens/charts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "page.hpp"

namespace orvan::readlens::charts {
namespace {

// Draws the report's charts as 800 by 600 SVG pictures and returns each as an HTML paragraph with
// the picture embedded in base64. A chart function first finds the range of its data, builds a
// Plot on that range, adds shapes, ticks and series, and calls finish last. Plot turns data values
// into pixels and appends to one text, so whatever is added later lies on top. Without data to
// draw, the chart functions return an empty text.
constexpr double kWidth = 800, kHeight = 600, kMargin = 10, kCaptionHeight = 40;

// The mask keeps six digits at most, so the text with its # and closing zero just fills the
// buffer. 255 becomes #0000FF.
std::string hex(std::uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", rgb & 0xFFFFFFu);
  return buf;
}

std::string num(double v) {
  // SVG has no coordinate for NaN or infinity, so these are written as 0 to keep the picture
  // readable.
  if (!std::isfinite(v)) return "0";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string default_tick(double v) {
  char buf[32];
  // Tick arithmetic can leave a tiny remainder or a negative zero where 0 is meant; both print as
  // 0.
  std::snprintf(buf, sizeof buf, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
  return buf;
}

// Holds the data range, the pixel rectangle it maps to, and the SVG text as it grows. Call order
// is stacking order: backgrounds go in before the mesh and the data. finish closes the text, so it
// is called once, after everything else.
class Plot {
 public:
  Plot(const std::string& caption, double x_area, double y_area, double x0, double x1, double y0, double y1)
      : x0_(x0), x1_(x1), y0_(y0), y1_(y1) {
    // x_area is the height kept free under the plot for tick labels, y_area the width kept free at
    // its left. With 50 for both, the plot spans 60 to 790 across and 50 to 540 down.
    left_ = kMargin + y_area;
    right_ = kWidth - kMargin;
    top_ = kMargin + kCaptionHeight;
    bottom_ = kHeight - kMargin - x_area;
    svg_ = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\" viewBox=\"0 0 800 600\">\n";
    svg_ += "<rect x=\"0\" y=\"0\" width=\"800\" height=\"600\" fill=\"#FFFFFF\"/>\n";
    svg_ += "<text x=\"400\" y=\"" + num(kMargin + 24) +
            "\" font-family=\"sans-serif\" font-size=\"20\" text-anchor=\"middle\">" + html_escape(caption) +
            "</text>\n";
  }

  // A range of zero width is divided by 1, so its single value lands on the left edge and no
  // division by zero occurs. With the plot from 60 to 790 and a range of 0 to 10, 5 maps to 425.
  double px(double x) const { return left_ + (x - x0_) / (x1_ == x0_ ? 1.0 : x1_ - x0_) * (right_ - left_); }
  // Subtracts from the bottom edge because SVG's y grows downwards while data values grow upwards.
  double py(double y) const { return bottom_ - (y - y0_) / (y1_ == y0_ ? 1.0 : y1_ - y0_) * (bottom_ - top_); }

  void rect(double xa, double ya, double xb, double yb, std::uint32_t fill, bool filled = true, double stroke = 1) {
    // The corners are sorted after mapping: py turns the order round, and SVG accepts no negative
    // width or height. Callers may give the corners in any order.
    const double l = std::min(px(xa), px(xb)), r = std::max(px(xa), px(xb));
    const double t = std::min(py(ya), py(yb)), b = std::max(py(ya), py(yb));
    svg_ += "<rect x=\"" + num(l) + "\" y=\"" + num(t) + "\" width=\"" + num(r - l) + "\" height=\"" + num(b - t) +
            "\" " +
            (filled ? "fill=\"" + hex(fill) + "\""
                    : "fill=\"none\" stroke=\"" + hex(fill) + "\" stroke-width=\"" + num(stroke) + "\"") +
            "/>\n";
  }
  void line(double xa, double ya, double xb, double yb, std::uint32_t colour, double width) {
    svg_ += "<line x1=\"" + num(px(xa)) + "\" y1=\"" + num(py(ya)) + "\" x2=\"" + num(px(xb)) + "\" y2=\"" +
            num(py(yb)) + "\" stroke=\"" + hex(colour) + "\" stroke-width=\"" + num(width) + "\"/>\n";
  }
  void circle(double x, double y, double r, std::uint32_t colour) {
    svg_ += "<circle cx=\"" + num(px(x)) + "\" cy=\"" + num(py(y)) + "\" r=\"" + num(r) + "\" fill=\"" + hex(colour) +
            "\"/>\n";
  }
  void series(const std::vector<std::pair<double, double>>& points, std::uint32_t colour, const std::string& label) {
    svg_ += "<polyline fill=\"none\" stroke=\"" + hex(colour) + "\" stroke-width=\"2\" points=\"";
    for (const auto& [x, y] : points) svg_ += num(px(x)) + "," + num(py(y)) + " ";
    svg_ += "\"/>\n";
    // A series with an empty label is drawn but gets no legend entry; a chart whose series all
    // have empty labels has no legend box.
    if (!label.empty()) legend_.emplace_back(label, colour);
  }
  // Axes, ticks and grid. `x_label` turns an x value into its tick text.
  void mesh(int x_ticks, const std::function<std::string(double)>& x_label, int y_ticks,
            const std::function<std::string(double)>& y_label, const std::string& x_desc, const std::string& y_desc,
            bool grid = true) {
    mesh_at(tick_values(x0_, x1_, x_ticks), x_label, tick_values(y0_, y1_, y_ticks), y_label, x_desc, y_desc, grid);
  }
  // The same for an axis of `elements` labelled elements drawn at offset, 1 + offset, ...: at most
  // `max_ticks` ticks, each on the element it labels, the first and the last element always among them.
  void mesh_elements(std::size_t elements, int max_ticks, const std::function<std::string(double)>& x_label,
                     int y_ticks, const std::function<std::string(double)>& y_label, const std::string& x_desc,
                     const std::string& y_desc, bool grid = true, double offset = 0) {
    mesh_at(element_ticks(elements, max_ticks, offset), x_label, tick_values(y0_, y1_, y_ticks), y_label, x_desc,
            y_desc, grid);
  }
  // Labelled elements on both axes (the heat map's positions and tiles), each tick on its element.
  void mesh_both_elements(std::size_t x_elements, int x_max, const std::function<std::string(double)>& x_label,
                          std::size_t y_elements, int y_max, const std::function<std::string(double)>& y_label,
                          bool grid, double offset) {
    mesh_at(element_ticks(x_elements, x_max, offset), x_label, element_ticks(y_elements, y_max, offset), y_label, "",
            "", grid);
  }

 private:
  // Spaces n ticks evenly with both ends included: 0 to 100 with 11 ticks gives 0, 10, up to 100.
  // One tick or an empty range yields just the start, which also avoids dividing by n - 1 = 0.
  static std::vector<double> tick_values(double a, double b, int n) {
    std::vector<double> v;
    if (n <= 0) return v;
    if (n == 1 || a == b) return std::vector<double>{a};
    for (int i = 0; i < n; ++i) v.push_back(a + (b - a) * i / (n - 1));
    return v;
  }
  static std::vector<double> element_ticks(std::size_t elements, int max_ticks, double offset) {
    std::vector<double> v;
    // Limits the ticks to the number of elements. With no elements the loop below does not run, so
    // elements - 1 is not evaluated at 0.
    const std::size_t t = std::min<std::size_t>(elements, static_cast<std::size_t>(std::max(max_ticks, 1)));
    for (std::size_t k = 0; k < t; ++k) {
      // Spreads the ticks over whole elements, rounding to the nearest. With 50 elements and 20
      // ticks, k 1 gives 58 / 19 = 3 and k 19 gives 940 / 19 = 49, the last element. When every
      // element gets a tick, i equals k.
      const std::size_t i = t == 1 ? 0 : (k * (elements - 1) + (t - 1) / 2) / (t - 1);
      const double x = static_cast<double>(i) + offset;
      if (v.empty() || v.back() != x) v.push_back(x);
    }
    return v;
  }
  // Draws grid lines and tick labels first and the two axis lines after them, so that the grid
  // does not cover the axes. Label texts can come from the data and are escaped before they enter
  // the markup.
  void mesh_at(const std::vector<double>& xs, const std::function<std::string(double)>& x_label,
               const std::vector<double>& ys,
               const std::function<std::string(double)>& y_label, const std::string& x_desc, const std::string& y_desc,
               bool grid) {
    for (double x : xs) {
      if (grid)
        svg_ += "<line x1=\"" + num(px(x)) + "\" y1=\"" + num(top_) + "\" x2=\"" + num(px(x)) + "\" y2=\"" +
                num(bottom_) + "\" stroke=\"#DDDDDD\" stroke-width=\"1\"/>\n";
      svg_ += "<text x=\"" + num(px(x)) + "\" y=\"" + num(bottom_ + 16) +
              "\" font-family=\"sans-serif\" font-size=\"11\" text-anchor=\"middle\">" + html_escape(x_label(x)) +
              "</text>\n";
    }
    for (double y : ys) {
      if (grid)
        svg_ += "<line x1=\"" + num(left_) + "\" y1=\"" + num(py(y)) + "\" x2=\"" + num(right_) + "\" y2=\"" +
                num(py(y)) + "\" stroke=\"#DDDDDD\" stroke-width=\"1\"/>\n";
      // SVG places text by its baseline, so 4 pixels down centres the label roughly on its tick.
      svg_ += "<text x=\"" + num(left_ - 4) + "\" y=\"" + num(py(y) + 4) +
              "\" font-family=\"sans-serif\" font-size=\"11\" text-anchor=\"end\">" + html_escape(y_label(y)) +
              "</text>\n";
    }
    svg_ += "<line x1=\"" + num(left_) + "\" y1=\"" + num(bottom_) + "\" x2=\"" + num(right_) + "\" y2=\"" +
            num(bottom_) + "\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
    svg_ += "<line x1=\"" + num(left_) + "\" y1=\"" + num(top_) + "\" x2=\"" + num(left_) + "\" y2=\"" + num(bottom_) +
            "\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
    if (!x_desc.empty())
      svg_ += "<text x=\"" + num((left_ + right_) / 2) + "\" y=\"" + num(kHeight - kMargin - 4) +
              "\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"middle\">" + html_escape(x_desc) +
              "</text>\n";
    // The text is moved to its place first and then turned about that point, so it reads upwards
    // beside the axis, at half its height.
    if (!y_desc.empty())
      svg_ += "<text transform=\"translate(" + num(kMargin + 12) + "," + num((top_ + bottom_) / 2) +
              ") rotate(-90)\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"middle\">" +
              html_escape(y_desc) + "</text>\n";
  }

 public:
  std::string finish() {
    if (!legend_.empty()) {
      std::size_t longest = 0;
      for (const auto& [label, c] : legend_) longest = std::max(longest, label.size());
      // The text width is estimated at 7 pixels per byte of the longest label, since nothing here
      // measures text. Four series with labels like "% A" give a box 71 wide and 90 high, set 10
      // pixels in from the top right corner.
      const double w = 30 + 10 + 7.0 * static_cast<double>(longest) + 10, h = 20.0 * legend_.size() + 10;
      const double x = right_ - w - 10, y = top_ + 10;
      svg_ += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
              "\" fill=\"#FFFFFF\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
      for (std::size_t i = 0; i < legend_.size(); ++i) {
        // Rows are 20 pixels apart, matching the height computed above, so the last one still
        // falls inside the box.
        const double ly = y + 15 + 20.0 * i;
        svg_ += "<line x1=\"" + num(x + 10) + "\" y1=\"" + num(ly) + "\" x2=\"" + num(x + 30) + "\" y2=\"" + num(ly) +
                "\" stroke=\"" + hex(legend_[i].second) + "\" stroke-width=\"2\"/>\n";
        svg_ += "<text x=\"" + num(x + 40) + "\" y=\"" + num(ly + 4) +
                "\" font-family=\"sans-serif\" font-size=\"12\">" + html_escape(legend_[i].first) + "</text>\n";
      }
    }
    svg_ += "</svg>\n";
    // Base64 leaves no quotes or angle brackets, so the picture fits into the attribute as it is.
    return "<p><img src=\"data:image/svg+xml;base64," + base64(svg_) +
           "\" alt=\"graph\" width=\"800\" height=\"600\"></p>\n";
  }

 private:
  double x0_, x1_, y0_, y1_;
  double left_, right_, top_, bottom_;
  std::string svg_;
  std::vector<std::pair<std::string, std::uint32_t>> legend_;
};

// Skips NaN, so that one undefined value does not spoil the scale of the whole chart.
double max_of(double start, double v) { return std::isnan(v) ? start : std::max(start, v); }

template <class Labels>
std::function<std::string(double)> index_labels(const Labels& labels) {
  // Keeps a reference to the labels, not a copy: they have to outlive the returned function. The
  // callers pass named vectors that last until the mesh is drawn.
  return [&labels](double x) -> std::string {
    // Truncating lets a tick in the middle of an element find its label: 3.5 gives element 3. An
    // index past the last label gives an empty text.
    const double t = std::trunc(x);
    const std::size_t i = t < 0 ? 0 : static_cast<std::size_t>(t);
    return i < labels.size() ? std::string(labels[i]) : std::string();
  };
}

constexpr std::uint32_t kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;

}  // namespace

// Maps a scaled deviation to a colour. Positive values blend from blue to red, so 0.5 gives red
// 127 and blue 128; from 1 upwards it is pure red.
std::uint32_t heat_colour(double h) {
  if (h > 0) {
    const int t = std::clamp(static_cast<int>(std::min(h, 1.0) * 255), 0, 255);
    return (static_cast<std::uint32_t>(t) << 16) | static_cast<std::uint32_t>(255 - t);
  }
  // Zero and negative values use blue alone, brighter the further below zero: -0.5 gives 127,
  // while -0.2 would give 51 and is raised to the floor of 100. NaN takes the full 255.
  const int t = std::isnan(h) ? 255 : std::clamp(static_cast<int>(std::min(-h, 1.0) * 255), 0, 255);
  return static_cast<std::uint32_t>(t > 100 ? t : 100);
}

std::string quality_boxplot(const std::vector<BoxGroup>& groups) {
  if (groups.empty()) return {};
  double m = 0;
  for (const auto& g : groups) m = max_of(m, g.p90);
  // The scale reaches at least 41, so the upper background band, which starts at 28, keeps a
  // positive height even when all scores are low.
  const double n = static_cast<double>(groups.size()), top = std::max(41.0, m);
  Plot p("Quality scores across all bases", 50, 50, 0, n, 0, top);
  // The three background bands come first; drawn later they would hide the grid and the boxes.
  p.rect(0, 0, n, 20, 0xFFDCDC);
  p.rect(0, 20, n, 28, 0xFFF0C8);
  p.rect(0, 28, n, top, 0xDCFFDC);
  std::vector<std::string> labels;
  for (const auto& g : groups) labels.push_back(g.label);
  // The offset 0.5 puts each tick under the centre of its box, the same centre the loop below
  // uses.
  p.mesh_elements(groups.size(), 20, index_labels(labels), 11, default_tick, "", "Quality", true, 0.5);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto& g = groups[i];
    const double c = static_cast<double>(i) + 0.5;
    // The whisker runs the full length from p10 to p90, and the filled box then covers its middle.
    // Outline, median and mean follow in that order so that each stays visible on the box.
    p.line(c, g.p10, c, g.p90, kBlack, 1);
    p.line(c - 0.175, g.p10, c + 0.175, g.p10, kBlack, 1);
    p.line(c - 0.175, g.p90, c + 0.175, g.p90, kBlack, 1);
    p.rect(c - 0.35, g.lower_quartile, c + 0.35, g.upper_quartile, kYellow);
    p.rect(c - 0.35, g.lower_quartile, c + 0.35, g.upper_quartile, kBlack, false, 1);
    p.line(c - 0.35, g.median, c + 0.35, g.median, kRed, 2);
    p.circle(c, g.mean, 2, kBlue);
  }
  return p.finish();
}

std::string per_seq_quality_line(const std::vector<std::pair<std::int32_t, std::uint64_t>>& pairs) {
  if (pairs.empty()) return {};
  // The range is searched over all pairs, so it does not depend on their order; the line itself
  // joins the points in the order given.
  std::int32_t lo = pairs.front().first, hi = pairs.front().first;
  double m = 0;
  for (const auto& [q, c] : pairs) {
    lo = std::min(lo, q);
    hi = std::max(hi, q);
    m = std::max(m, static_cast<double>(c));
  }
  // With a single quality value lo equals hi; px and tick_values both handle that range, giving
  // one tick at the left edge.
  Plot p("Quality score distribution over all sequences", 40, 60, lo, hi, 0, m);
  p.mesh(11, default_tick, 11, default_tick, "Mean Sequence Quality (Phred Score)", "Count");
  std::vector<std::pair<double, double>> pts;
  for (const auto& [q, c] : pairs) pts.emplace_back(q, static_cast<double>(c));
  p.series(pts, kRed, "");
  return p.finish();
}

std::string tile_quality_heatmap(const std::vector<TileRow>& tiles) {
  std::size_t longest = 0;
  // Rows may differ in length. The widest sets the x axis, and cells missing from shorter rows
  // stay white.
  for (const auto& t : tiles) longest = std::max(longest, t.deviations.size());
  if (tiles.empty() || longest == 0) return {};
  // Starting at 1 keeps small deviations pale in scale: a largest deviation of 0.4 is divided by
  // 1, not stretched to full colour. With a largest of 8, a deviation of 4 is coloured as 0.5.
  double j = 1.0;
  for (const auto& t : tiles)
    for (const auto& [label, d] : t.deviations) j = max_of(j, std::fabs(d));
  const double T = static_cast<double>(tiles.size()), L = static_cast<double>(longest);
  Plot p("Quality per tile", 50, 60, 0, L, 0, T);
  std::vector<std::string> xl, yl;
  // Position labels come from the first tile only; ticks beyond its length get an empty label.
  for (const auto& [label, d] : tiles.front().deviations) xl.push_back(label);
  for (const auto& t : tiles) yl.push_back(std::to_string(t.tile));
  for (std::size_t e = 0; e < tiles.size(); ++e)
    for (std::size_t k = 0; k < tiles[e].deviations.size(); ++k)
      p.rect(static_cast<double>(k), static_cast<double>(e), static_cast<double>(k + 1), static_cast<double>(e + 1),
             heat_colour(tiles[e].deviations[k].second / j));
  // Drawn after the cells and without a grid, which would run across them. The offset centres each
  // tick on its cell.
  p.mesh_both_elements(longest, 20, index_labels(xl), tiles.size(), 30, index_labels(yl), false, 0.5);
  return p.finish();
}

std::string base_content_line(const std::vector<ContentGroup>& groups) {
  if (groups.empty()) return {};
  // The y axis is fixed at 0 to 100, so the curves of different inputs can be compared directly.
  Plot p("Sequence content across all bases", 50, 50, 0, static_cast<double>(groups.size()), 0, 100.0);
  std::vector<std::string> labels;
  for (const auto& g : groups) labels.push_back(g.label);
  // Without an offset the ticks stand at whole numbers, exactly where the points below are placed.
  // The last point therefore lies one slot short of the right edge.
  p.mesh_elements(groups.size(), 20, index_labels(labels), 11, default_tick, "", "% Content");
  std::vector<std::pair<double, double>> a, t, g, c;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const double x = static_cast<double>(i);
    a.emplace_back(x, groups[i].a);
    t.emplace_back(x, groups[i].t);
    g.emplace_back(x, groups[i].g);
    c.emplace_back(x, groups[i].c);
  }
  p.series(a, kGreen, "% A");
  p.series(t, kRed, "% T");
  p.series(g, kBlack, "% G");
  p.series(c, kBlue, "% C");
  return p.finish();
}

std::string n_content_line(const std::vector<std::pair<std::string, double>>& groups) {
  if (groups.empty()) return {};
  double m = 0;
  for (const auto& [l, v] : groups) m = max_of(m, v);
  // The top is at least 1.1, so an input without any N shows a flat line at the bottom on a usable
  // axis; a maximum of 5 gives 5.5.
  Plot p("N content across all bases", 50, 50, 0, static_cast<double>(groups.size()), 0, 1.1 * std::max(1.0, m));
  std::vector<std::string> labels;
  std::vector<std::pair<double, double>> pts;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    labels.push_back(groups[i].first);
    pts.emplace_back(static_cast<double>(i), groups[i].second);
  }
  p.mesh_elements(groups.size(), 20, index_labels(labels), 11, default_tick, "", "% N");
  p.series(pts, kRed, "");
  return p.finish();
}

std::string gc_content_line(const std::vector<double>& observed, const std::vector<double>& theory, bool draw_theory) {
  if (observed.empty()) return {};
  double m = 0;
  for (double v : observed) m = max_of(m, v);
  // The theoretical curve takes part in the scale even when draw_theory is false and it is not
  // drawn.
  for (double v : theory) m = max_of(m, v);
  // A value's x is its index, so 101 entries run from 0 to 100 and stay inside the range.
  Plot p("GC distribution over all sequences", 40, 60, 0, 101, 0, 1.1 * m);
  p.mesh(11, default_tick, 11, default_tick, "Mean GC content (%)", "Count");
  std::vector<std::pair<double, double>> o, t;
  for (std::size_t i = 0; i < observed.size(); ++i) o.emplace_back(static_cast<double>(i), observed[i]);
  for (std::size_t i = 0; i < theory.size(); ++i) t.emplace_back(static_cast<double>(i), theory[i]);
  p.series(o, kRed, "GC count per read");
  if (draw_theory) p.series(t, kBlue, "Theoretical Distribution");
  return p.finish();
}

std::string length_distribution_line(const std::vector<std::pair<std::string, std::uint64_t>>& bins) {
  if (bins.empty()) return {};
  double m = 0;
  for (const auto& [l, c] : bins) m = std::max(m, static_cast<double>(c));
  // If all counts are zero the y range is empty, and py then puts every point on the bottom edge.
  Plot p("Distribution of sequence lengths over all sequences", 50, 60, 0, static_cast<double>(bins.size()), 0,
         1.1 * m);
  std::vector<std::string> labels;
  std::vector<std::pair<double, double>> pts;
  for (std::size_t i = 0; i < bins.size(); ++i) {
    labels.push_back(bins[i].first);
    pts.emplace_back(static_cast<double>(i), static_cast<double>(bins[i].second));
  }
  p.mesh_elements(bins.size(), 20, index_labels(labels), 11, default_tick, "", "Count");
  p.series(pts, kRed, "");
  return p.finish();
}

std::string duplication_line(const std::vector<std::string>& labels, const std::vector<double>& percentages) {
  if (percentages.empty()) return {};
  double m = 0;
  for (double v : percentages) m = max_of(m, v);
  Plot p("Percent of seqs remaining if deduplicated", 50, 50, 0, static_cast<double>(percentages.size()), 0,
         1.1 * std::max(1.0, m));
  // Labels and percentages are separate lists matched by index; a tick without a label stays
  // blank.
  p.mesh_elements(percentages.size(), 16, index_labels(labels), 11, default_tick, "Sequence Duplication Level",
                  "% of total");
  std::vector<std::pair<double, double>> pts;
  for (std::size_t i = 0; i < percentages.size(); ++i) pts.emplace_back(static_cast<double>(i), percentages[i]);
  p.series(pts, kBlue, "");
  return p.finish();
}

std::string adapter_content_line(const std::vector<std::string>& names,
                                 const std::vector<std::pair<std::string, std::vector<double>>>& rows) {
  if (names.empty() || rows.empty()) return {};
  double m = 0;
  // Takes the maximum over all adapters, so their curves share one scale.
  for (const auto& [l, values] : rows)
    for (double v : values) m = max_of(m, v);
  Plot p("% Adapter", 50, 50, 0, static_cast<double>(rows.size()), 0, 1.1 * std::max(1.0, m));
  std::vector<std::string> labels;
  for (const auto& [l, v] : rows) labels.push_back(l);
  p.mesh_elements(rows.size(), 20, index_labels(labels), 11, default_tick, "Position in read (bp)", "% Adapter");
  static constexpr std::uint32_t kPalette[] = {0xFF0000, 0x0000FF, 0x008000, 0x800080, 0xFF8000, 0x008080};
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::vector<std::pair<double, double>> pts;
    // A row with fewer values than there are names counts as 0 for the rest, so each series still
    // has a point per row.
    for (std::size_t j = 0; j < rows.size(); ++j)
      pts.emplace_back(static_cast<double>(j), k < rows[j].second.size() ? rows[j].second[k] : 0.0);
    // Colours repeat after six series: a seventh name would again be drawn in the first colour.
    p.series(pts, kPalette[k % 6], names[k]);
  }
  return p.finish();
}

}  // namespace orvan::readlens::charts
