/*
 * Charts are rendered to a file through this common layer, which picks the back-end from the
 * path's extension. A DrawingArea stands between chart and back-end: it drops invisible shapes,
 * limits most coordinates to the canvas and forwards the rest. Rendering runs in a fixed order,
 * white background, chart, then finish; compressed SVG is collected in memory and written after
 * that. The remaining helpers choose tick values, map data to pixels and draw frames, labels,
 * legends and lines for the charts.
 */
#include "orvan/asmqual/plots/render.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "orvan/asmqual/whole_file.hpp"

namespace orvan::asmqual::plots {

namespace {

std::string plot_error_message(PlotErrorKind kind, const std::string& payload) {
  switch (kind) {
    case PlotErrorKind::Io:
      return "écriture du tracé : " + payload;
    case PlotErrorKind::Drawing:
      return "tracé : " + payload;
    case PlotErrorKind::UnsupportedFormat:
      return "format de tracé non pris en charge : « " + payload + " » (formats acceptés : pdf, svg, svgz)";
  }
  return payload;
}

// Bytes outside A to Z are left alone, so the result does not depend on the locale and multi-byte
// characters stay intact.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The text after the last "." of the last component; a name whose only dot leads it, and "..",
// have none.
std::string path_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name == "..") return {};
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// Runs one back-end step, turning its failure into a drawing error.
template <typename F>
void backend_step(F&& step) {
  try {
    step();
  } catch (const PlotError&) {
    throw;
  } catch (const std::exception& e) {
    throw PlotError(PlotErrorKind::Drawing, std::string("backend error: ") + e.what());
  }
}

// The background has to come first because later shapes cover earlier ones, and finish has to come
// last because it completes the output. The chart's own drawing runs outside backend_step, so its
// exceptions leave here as they were thrown.
void draw_on(DrawingSurface& surface, const Chart& chart) {
  DrawingArea area(surface);
  backend_step([&] { area.fill(WHITE); });
  chart.draw(area);
  backend_step([&] { surface.finish(); });
}

void write_gzip(const std::filesystem::path& path, const std::string& text) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw PlotError(PlotErrorKind::Io, "compression impossible");
  std::string out;
  // The buffer has room for the worst case, so a single deflate call with Z_FINISH can complete
  // the stream; anything but Z_STREAM_END is therefore an error.
  out.resize(deflateBound(&z, text.size()) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  // Cut to the bytes actually produced, read from z before deflateEnd. The state is released
  // before the result is checked, so the error path does not leak it.
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw PlotError(PlotErrorKind::Io, "compression impossible");
  if (auto e = replace_whole_file(path, out)) throw PlotError(PlotErrorKind::Io, e.message());
}

}  // namespace

PlotError::PlotError(PlotErrorKind kind, std::string payload)
    : base::Error(plot_error_message(kind, payload)), kind_(kind) {}

std::string_view extension(PlotFormat format) {
  switch (format) {
    case PlotFormat::Pdf:
      return "pdf";
    case PlotFormat::Svg:
      return "svg";
    case PlotFormat::Svgz:
      return "svgz";
  }
  return "";
}

// Expects the extension without its dot, in either case: "PDF" is accepted, ".pdf" is refused.
PlotFormat plot_format_from_extension(std::string_view text) {
  const std::string lower = ascii_lower(text);
  if (lower == "pdf") return PlotFormat::Pdf;
  if (lower == "svg") return PlotFormat::Svg;
  if (lower == "svgz") return PlotFormat::Svgz;
  throw PlotError(PlotErrorKind::UnsupportedFormat, lower);
}

// The extension is appended, not exchanged, so a dot in the name survives: "run.v2" becomes
// "run.v2.pdf".
std::filesystem::path with_extension(const std::filesystem::path& path, PlotFormat format) {
  return std::filesystem::path(path.string() + "." + std::string(extension(format)));
}

// NaN gives 0 and values beyond the range stop at its ends, because converting such a double to an
// integer is undefined. Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
std::int32_t round_px(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

// Both far edges are included. Points are limited one by one, so a segment that leaves the canvas
// is bent towards its edge rather than cut where it crosses.
Point DrawingArea::clamp(Point p) const {
  return {std::clamp<std::int32_t>(p.x, 0, static_cast<std::int32_t>(width_)),
          std::clamp<std::int32_t>(p.y, 0, static_cast<std::int32_t>(height_))};
}

void DrawingArea::fill(Rgb color) { surface_.fill_canvas(color); }

void DrawingArea::path(std::vector<Point> points, const DrawStyle& style) {
  if (style.opacity == 0.0 || points.size() < 2) return;
  for (Point& p : points) p = clamp(p);
  surface_.add_path(points, style);
}

void DrawingArea::rect(Point upper_left, Point lower_right, const DrawStyle& style) {
  if (style.opacity == 0.0) return;
  surface_.add_rect(clamp(upper_left), clamp(lower_right), style);
}

// Just the centre is limited; the radius may still reach past the canvas.
void DrawingArea::circle(Point centre, std::int32_t radius, const DrawStyle& style) {
  if (style.opacity == 0.0) return;
  surface_.add_circle(clamp(centre), radius, style);
}

// The position is passed on as given, unlike in the shape methods and vertical_text.
void DrawingArea::text(std::string_view text, Point position, double size, HAnchor h, VAnchor v) {
  if (text.empty()) return;
  surface_.add_text(text, position, "sans-serif", size, h, v, BLACK);
}

void DrawingArea::vertical_text(std::string_view text, Point centre, double size) {
  if (text.empty()) return;
  surface_.add_vertical_text(text, clamp(centre), "sans-serif", size, BLACK);
}

void render_chart(const Chart& chart, const std::filesystem::path& path) {
  // Decided before a surface is created, so an unsupported extension throws without any output
  // having been started.
  const PlotFormat format = plot_format_from_extension(path_extension(path));
  switch (format) {
    case PlotFormat::Pdf: {
      auto surface = make_pdf_surface(path, CANVAS_WIDTH, CANVAS_HEIGHT);
      draw_on(*surface, chart);
      return;
    }
    case PlotFormat::Svg: {
      auto surface = make_svg_file_surface(path, CANVAS_WIDTH, CANVAS_HEIGHT);
      draw_on(*surface, chart);
      return;
    }
    case PlotFormat::Svgz: {
      // Declared before the surface that fills it, so it also outlives that surface.
      std::string svg;
      auto surface = make_svg_text_surface(svg, CANVAS_WIDTH, CANVAS_HEIGHT);
      draw_on(*surface, chart);
      write_gzip(path, svg);
      return;
    }
  }
}

std::vector<double> nice_ticks(double low, double high, int count) {
  // An empty, reversed or non-finite range yields the single tick low.
  if (!std::isfinite(low) || !std::isfinite(high) || low >= high) return {low};
  const double span = high - low;
  const double n = static_cast<double>(count);
  // Starts with the power of ten at or below span / n; the chain then takes the first of 1, 2, 5
  // or 10 times it that needs no more than n intervals. For 0 to 100 with count 6 the power is 10;
  // 10 intervals are too many, 5 are not, so the step is 20.
  double step = std::pow(10.0, std::floor(std::log10(span / n)));
  if (n >= span / step) {
  } else if (n >= span / (2 * step)) {
    step = 2 * step;
  } else if (n >= span / (5 * step)) {
    step = 5 * step;
  } else {
    step = 10 * step;
  }
  const double first = std::ceil(low / step) * step;
  // The small allowance keeps the last tick when repeated addition has drifted slightly above
  // high.
  const double limit = high + 1e-9 * step;
  std::vector<double> out;
  for (double v = first; v <= limit; v += step) out.push_back(v);
  // When no multiple of the step falls in the range, low is used, so the result is not empty.
  if (out.empty()) out.push_back(low);
  return out;
}

std::int32_t Axes::x_px(double v) const {
  // Written as a negation so that NaN limits are caught as well as an empty range, before the
  // division.
  if (!(x_min < x_max)) return left;
  // With limits 0 to 4 and pixels 100 to 500, the value 1 lands on 200. Values outside the limits
  // are extrapolated, not cut off.
  return left + round_px((v - x_min) / (x_max - x_min) * static_cast<double>(right - left));
}

std::int32_t Axes::y_px(double v) const {
  if (!(y_min < y_max)) return bottom;
  // Subtracted from the bottom because pixel y grows downwards.
  return bottom - round_px((v - y_min) / (y_max - y_min) * static_cast<double>(bottom - top));
}

void Axes::draw_frame(DrawingArea& area, const std::vector<double>& x_ticks, const std::vector<double>& y_ticks) const {
  const DrawStyle grid{GRID_GREY, 1.0, false, 1};
  for (double t : x_ticks) {
    const auto x = x_px(t);
    // Grid lines that would fall on the frame or outside it are left out, and the frame is drawn
    // last so that it lies on top of the grid.
    if (left < x && x < right) area.path({{x, top}, {x, bottom}}, grid);
  }
  for (double t : y_ticks) {
    const auto y = y_px(t);
    if (top < y && y < bottom) area.path({{left, y}, {right, y}}, grid);
  }
  area.path({{left, bottom}, {left, top}, {right, top}, {right, bottom}, {left, bottom}}, {BLACK, 1.0, false, 1});
}

// The index of a label is its x value; empty labels leave their position blank.
void Axes::draw_index_ticks(DrawingArea& area, const std::vector<std::string>& labels) const {
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (!labels[i].empty())
      draw_label(area, labels[i], x_px(static_cast<double>(i)), bottom + 12, 20, HAnchor::Center, VAnchor::Top);
}

void Axes::draw_x_tick_labels(DrawingArea& area, const std::vector<std::pair<double, std::string>>& ticks) const {
  for (const auto& [v, label] : ticks) draw_label(area, label, x_px(v), bottom + 12, 20, HAnchor::Center, VAnchor::Top);
}

void Axes::draw_y_tick_labels(DrawingArea& area, const std::vector<std::pair<double, std::string>>& ticks) const {
  for (const auto& [v, label] : ticks) draw_label(area, label, left - 12, y_px(v), 20, HAnchor::Right, VAnchor::Middle);
}

void draw_label(DrawingArea& area, std::string_view text, std::int32_t x, std::int32_t y, double size, HAnchor h,
                VAnchor v) {
  area.text(text, {x, y}, size, h, v);
}

void draw_title(DrawingArea& area, std::string_view title) {
  draw_label(area, title, 500, 16, 28, HAnchor::Center, VAnchor::Top);
}

void draw_y_axis_title(DrawingArea& area, std::string_view text, std::int32_t plot_top, std::int32_t plot_bottom) {
  // Centred 26 pixels from the left edge: the glyphs (size 28) end before the widest tick labels,
  // which are right-aligned 12 pixels left of the plot.
  area.vertical_text(text, {26, plot_top + (plot_bottom - plot_top) / 2}, 28);
}

namespace {
// Unicode scalar values of a UTF-8 text: every byte that does not continue a sequence.
std::size_t scalar_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
}  // namespace

void draw_legend(DrawingArea& area, const std::vector<LegendEntry>& entries) {
  if (entries.empty()) return;
  std::vector<std::int32_t> widths;
  std::int64_t total = 0;
  for (const auto& e : entries) {
    // The text width is estimated at 12.1 pixels per character; the 34 covers the line sample and
    // its gap, as the label starts 30 pixels in.
    widths.push_back(round_px(12.1 * static_cast<double>(scalar_count(e.label))) + 34);
    total += widths.back();
  }
  // Centres the single row on x = 500, the same centre as the title. Every entry is charged a gap
  // of 36, the last one too, and the extra 36 in 1036 cancels that. Two labels of 10 characters
  // are 155 wide each, so the row starts at (1036 - 382) / 2 = 327 and ends at 673.
  std::int32_t x = static_cast<std::int32_t>((1036 - (total + 36 * static_cast<std::int64_t>(entries.size()))) / 2);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (e.dashed)
      dashed_polyline(area, {{x, 653}, {x + 24, 653}}, e.color);
    else
      area.path({{x, 653}, {x + 24, 653}}, {e.color, 1.0, false, 2});
    draw_label(area, e.label, x + 30, 653, 22, HAnchor::Left, VAnchor::Middle);
    x += widths[i] + 36;
  }
}

void filled_rect(DrawingArea& area, PixelRect r, Rgb fill, const Rgb* outline) {
  area.rect({r.left, r.top}, {r.right, r.bottom}, {fill, 1.0, true, 1});
  // The outline sits one pixel inside the filled area; a null pointer means none.
  if (outline) area.rect({r.left + 1, r.top + 1}, {r.right - 1, r.bottom - 1}, {*outline, 1.0, false, 1});
}

void polyline(DrawingArea& area, const std::vector<Point>& points, Rgb color) {
  if (points.size() < 2) return;
  area.path(points, {color, 1.0, false, 2});
}

// Dashes of 10 pixels with gaps of 6: a segment 40 long gets 0 to 10, 16 to 26 and 32 to 40. The
// pattern starts afresh at every point.
void dashed_polyline(DrawingArea& area, const std::vector<Point>& points, Rgb color) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double px = points[i - 1].x, py = points[i - 1].y;
    const double dx = points[i].x - px, dy = points[i].y - py;
    const double length = std::sqrt(dx * dx + dy * dy);
    // Coinciding points have no direction, and the division below would be by zero.
    if (length < std::numeric_limits<double>::epsilon()) continue;
    const double ux = dx / length, uy = dy / length;
    for (double t = 0; t < length; t += 16) {
      const double e = std::min(t + 10, length);
      const Point a{round_px(px + ux * t), round_px(py + uy * t)};
      const Point b{round_px(px + ux * e), round_px(py + uy * e)};
      // A very short last dash can round to a single pixel position and is then dropped.
      if (a != b) area.path({a, b}, {color, 1.0, false, 2});
    }
  }
}

}  // namespace orvan::asmqual::plots
