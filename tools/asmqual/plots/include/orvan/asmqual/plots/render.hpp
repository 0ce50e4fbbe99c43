// The chart frame: the drawing surface every chart draws on (in pixels of a 1000 x 703 canvas,
// origin top-left), the file formats a chart is rendered to, and the shared drawing helpers (axes,
// labels, title, legend, rectangles, solid and dashed lines, tick values).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/base/error.hpp"

namespace orvan::asmqual::plots {

inline constexpr std::uint32_t CANVAS_WIDTH = 1000;
inline constexpr std::uint32_t CANVAS_HEIGHT = 703;
// Points per pixel of the PDF pages: a 1000 x 703 chart is a 422.76 x 297.2 point page.
inline constexpr double PDF_SCALE = 0.42276;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb BLACK{0, 0, 0};
inline constexpr Rgb WHITE{255, 255, 255};
inline constexpr Rgb GRID_GREY{176, 176, 176};
inline constexpr Rgb HATCH_GREY{89, 89, 89};

struct DrawStyle {
  Rgb color;
  double opacity = 1.0;
  bool filled = false;
  std::uint32_t stroke_width = 1;
};

struct Point {
  std::int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

enum class HAnchor { Left, Right, Center };
enum class VAnchor { Top, Middle };

enum class PlotFormat { Pdf, Svg, Svgz };
std::string_view extension(PlotFormat format);
// Lower-cases the ASCII letters and matches "pdf", "svg" or "svgz"; anything else is an
// UnsupportedFormat error.
PlotFormat plot_format_from_extension(std::string_view text);

enum class PlotErrorKind { Io, Drawing, UnsupportedFormat };

// The plot failures; the message already carries the kind's wording.
class PlotError : public base::Error {
 public:
  PlotError(PlotErrorKind kind, std::string payload);
  PlotErrorKind kind() const { return kind_; }

 private:
  PlotErrorKind kind_;
};

// What a back end draws, in canvas pixels. Points reaching it are already inside the canvas.
class DrawingSurface {
 public:
  virtual ~DrawingSurface() = default;
  virtual void fill_canvas(Rgb color) = 0;
  virtual void add_path(const std::vector<Point>& points, const DrawStyle& style) = 0;
  virtual void add_rect(Point upper_left, Point lower_right, const DrawStyle& style) = 0;
  virtual void add_circle(Point centre, std::int32_t radius, const DrawStyle& style) = 0;
  virtual void add_text(std::string_view text, Point position, std::string_view family, double size, HAnchor h,
                        VAnchor v, Rgb color) = 0;
  // Text turned a quarter turn anticlockwise (read from the bottom up), centred on `centre` both
  // along and across its line: the y-axis titles, which lie beside the plot instead of over it.
  virtual void add_vertical_text(std::string_view text, Point centre, std::string_view family, double size,
                                 Rgb color) = 0;
  // Ends the drawing and writes it out; a back end's failure is thrown as its own text.
  virtual void finish() = 0;
};

// The area a chart draws on: moves every point outside the canvas onto its nearest edge and
// drops shapes that are fully transparent before they reach the surface.
class DrawingArea {
 public:
  explicit DrawingArea(DrawingSurface& surface, std::uint32_t width = CANVAS_WIDTH,
                       std::uint32_t height = CANVAS_HEIGHT)
      : surface_(surface), width_(width), height_(height) {}
  void fill(Rgb color);
  void path(std::vector<Point> points, const DrawStyle& style);
  void rect(Point upper_left, Point lower_right, const DrawStyle& style);
  void circle(Point centre, std::int32_t radius, const DrawStyle& style);
  void text(std::string_view text, Point position, double size, HAnchor h, VAnchor v);
  void vertical_text(std::string_view text, Point centre, double size);

 private:
  Point clamp(Point p) const;
  DrawingSurface& surface_;
  std::uint32_t width_, height_;
};

// Every chart: draws itself on the area (never the background, the caller paints that).
class Chart {
 public:
  virtual ~Chart() = default;
  virtual void draw(DrawingArea& area) const = 0;
};

// The back ends: a PDF file (pages may differ in size), an SVG file and an SVG document kept in
// memory.
class PdfSurface;
std::unique_ptr<PdfSurface> make_pdf_surface(const std::filesystem::path& path, std::uint32_t width,
                                             std::uint32_t height);
class PdfSurface : public DrawingSurface {
 public:
  // Closes the current page and starts a new one of the given size.
  virtual void new_page(std::uint32_t width, std::uint32_t height) = 0;
};
std::unique_ptr<DrawingSurface> make_svg_file_surface(const std::filesystem::path& path, std::uint32_t width,
                                                      std::uint32_t height);
// The SVG text lands in `out` at finish.
std::unique_ptr<DrawingSurface> make_svg_text_surface(std::string& out, std::uint32_t width, std::uint32_t height);

// Renders one chart to `path`, the format chosen by its extension (pdf, svg, svgz, any case).
void render_chart(const Chart& chart, const std::filesystem::path& path);
// The path's text followed by "." and the format's extension; nothing is replaced.
std::filesystem::path with_extension(const std::filesystem::path& path, PlotFormat format);

// Tick values covering [low, high] with about `count` steps of 1, 2 or 5 times a power of ten.
std::vector<double> nice_ticks(double low, double high, int count);

struct LegendEntry {
  std::string label;
  bool dashed = false;
  Rgb color;
};

// Plot rectangle on the canvas and the data values at its edges.
struct Axes {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0;

  std::int32_t x_px(double v) const;
  std::int32_t y_px(double v) const;
  void draw_frame(DrawingArea& area, const std::vector<double>& x_ticks, const std::vector<double>& y_ticks) const;
  void draw_index_ticks(DrawingArea& area, const std::vector<std::string>& labels) const;
  void draw_x_tick_labels(DrawingArea& area, const std::vector<std::pair<double, std::string>>& ticks) const;
  void draw_y_tick_labels(DrawingArea& area, const std::vector<std::pair<double, std::string>>& ticks) const;
};

void draw_label(DrawingArea& area, std::string_view text, std::int32_t x, std::int32_t y, double size, HAnchor h,
                VAnchor v);
void draw_title(DrawingArea& area, std::string_view title);
// The y-axis title of a chart whose plot starts at `plot_left`: read from the bottom up, centred on
// the plot's height, left of the tick labels.
void draw_y_axis_title(DrawingArea& area, std::string_view text, std::int32_t plot_top, std::int32_t plot_bottom);
void draw_legend(DrawingArea& area, const std::vector<LegendEntry>& entries);
struct PixelRect {
  std::int32_t left, top, right, bottom;
};
void filled_rect(DrawingArea& area, PixelRect rect, Rgb fill, const Rgb* outline = nullptr);
void polyline(DrawingArea& area, const std::vector<Point>& points, Rgb color);
void dashed_polyline(DrawingArea& area, const std::vector<Point>& points, Rgb color);

// Rounds half away from zero into the signed 32-bit range; NaN gives 0.
std::int32_t round_px(double v);

}  // namespace orvan::asmqual::plots
