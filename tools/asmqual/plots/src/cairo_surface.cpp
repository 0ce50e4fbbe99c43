// The SVG back ends on the 2-D drawing library, drawn in canvas pixels.
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "orvan/asmqual/plots/render.hpp"
#include "orvan/asmqual/whole_file.hpp"

namespace orvan::asmqual::plots {

namespace {

// Fully transparent pixels are dropped before they get here; the rest is blended with white, as
// every reader shows a white page behind the chart.
void set_colour(cairo_t* cr, Rgb c, double opacity) {
  const double a = std::clamp(opacity, 0.0, 1.0);
  auto blend = [a](std::uint8_t v) { return (v * a + (1 - a) * 255) / 255; };
  cairo_set_source_rgb(cr, blend(c.r), blend(c.g), blend(c.b));
}

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("Drawing backend error: ") + cairo_status_to_string(status));
}

class CairoSurface : public DrawingSurface {
 public:
  // `font_factor` turns a text size in pixels into the surface's font size.
  CairoSurface(cairo_surface_t* surface, std::uint32_t width, std::uint32_t height, double font_factor)
      : surface_(surface), width_(width), height_(height), font_factor_(font_factor) {
    start_page();
  }
  // A surface that could not be made reports it here; the destructor still releases it.
  void verify() const {
    check(cairo_surface_status(surface_));
    check(cairo_status(cr_));
  }
  ~CairoSurface() override {
    if (cr_) cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  CairoSurface(const CairoSurface&) = delete;
  CairoSurface& operator=(const CairoSurface&) = delete;

  void fill_canvas(Rgb color) override {
    set_colour(cr_, color, 1.0);
    cairo_rectangle(cr_, 0, 0, width_, height_);
    cairo_fill(cr_);
    check(cairo_status(cr_));
  }

  void add_path(const std::vector<Point>& points, const DrawStyle& style) override {
    if (points.size() < 2) return;
    set_colour(cr_, style.color, style.opacity);
    cairo_set_line_width(cr_, std::max<double>(style.stroke_width, 0.05));
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_stroke(cr_);
    check(cairo_status(cr_));
  }

  void add_rect(Point a, Point b, const DrawStyle& style) override {
    // At least one pixel wide and high, so a bar of zero height still shows.
    const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    const double w = std::max(std::abs(b.x - a.x), 1), h = std::max(std::abs(b.y - a.y), 1);
    set_colour(cr_, style.color, style.opacity);
    cairo_rectangle(cr_, x, y, w, h);
    if (style.filled) {
      cairo_fill(cr_);
    } else {
      cairo_set_line_width(cr_, std::max<double>(style.stroke_width, 0.05));
      cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
      cairo_stroke(cr_);
    }
    check(cairo_status(cr_));
  }

  void add_circle(Point c, std::int32_t radius, const DrawStyle& style) override {
    set_colour(cr_, style.color, style.opacity);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, c.x, c.y, radius, 0, 2 * M_PI);
    if (style.filled) {
      cairo_fill(cr_);
    } else {
      cairo_set_line_width(cr_, std::max<double>(style.stroke_width, 0.05));
      cairo_stroke(cr_);
    }
    check(cairo_status(cr_));
  }

  void add_text(std::string_view text, Point p, std::string_view family, double size, HAnchor h, VAnchor v,
                Rgb color) override {
    if (text.empty()) return;
    const std::string utf8(text);
    const double advance = set_font(utf8, family, size, color);
    const double dx = h == HAnchor::Left ? 0 : h == HAnchor::Right ? -advance : -advance / 2;
    const double baseline = p.y + (v == VAnchor::Top ? 0.8 : 0.3) * size;
    cairo_move_to(cr_, p.x + dx, baseline);
    cairo_show_text(cr_, utf8.c_str());
    cairo_new_path(cr_);
    check(cairo_status(cr_));
  }

  void add_vertical_text(std::string_view text, Point c, std::string_view family, double size, Rgb color) override {
    if (text.empty()) return;
    const std::string utf8(text);
    const double advance = set_font(utf8, family, size, color);
    cairo_save(cr_);
    // The baseline runs upwards 0.3 size right of the centre, as a horizontal text's middle.
    cairo_translate(cr_, c.x + 0.3 * size, c.y + advance / 2);
    cairo_rotate(cr_, -M_PI / 2);
    cairo_move_to(cr_, 0, 0);
    cairo_show_text(cr_, utf8.c_str());
    cairo_new_path(cr_);
    cairo_restore(cr_);
    check(cairo_status(cr_));
  }

  void finish() override {
    cairo_show_page(cr_);
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    check(cairo_surface_status(surface_));
  }

 private:
  void start_page() { cr_ = cairo_create(surface_); }
  // Sets the font and colour of a text; returns its advance.
  double set_font(const std::string& utf8, std::string_view family, double size, Rgb color) {
    const std::string fam(family);
    cairo_select_font_face(cr_, fam.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size * font_factor_);
    cairo_text_extents_t ext;
    cairo_text_extents(cr_, utf8.c_str(), &ext);
    set_colour(cr_, color, 1.0);
    return ext.x_advance;
  }

  cairo_surface_t* surface_;
  cairo_t* cr_ = nullptr;
  std::uint32_t width_, height_;
  double font_factor_;
};

// Text sizes are pixels of the canvas; the SVG documents carry them at 1/1.24 of that.
constexpr double SVG_FONT_FACTOR = 1 / 1.24;

// The document's text, filled before the surface is made and released after it.
struct SvgText {
  std::string text;
};

// An SVG file: drawn into text, written whole when finished (under a temporary name until then).
class SvgFileSurface : private SvgText, public CairoSurface {
 public:
  SvgFileSurface(std::filesystem::path path, std::uint32_t width, std::uint32_t height)
      : CairoSurface(cairo_svg_surface_create_for_stream(append_to_string, &text, width, height), width, height,
                     SVG_FONT_FACTOR),
        path_(std::move(path)) {}

  void finish() override {
    CairoSurface::finish();
    if (auto e = replace_whole_file(path_, text))
      throw std::runtime_error(std::string("Drawing backend error: ") + e.message());
  }

 private:
  std::filesystem::path path_;
};

}  // namespace

template <typename Surface>
Surface verified(Surface surface) {
  try {
    surface->verify();
  } catch (const std::exception& e) {
    throw PlotError(PlotErrorKind::Drawing, std::string("backend error: ") + e.what());
  }
  return surface;
}

std::unique_ptr<DrawingSurface> make_svg_file_surface(const std::filesystem::path& path, std::uint32_t width,
                                                      std::uint32_t height) {
  return verified(std::make_unique<SvgFileSurface>(path, width, height));
}

std::unique_ptr<DrawingSurface> make_svg_text_surface(std::string& out, std::uint32_t width, std::uint32_t height) {
  cairo_surface_t* s = cairo_svg_surface_create_for_stream(append_to_string, &out, width, height);
  return verified(std::make_unique<CairoSurface>(s, width, height, SVG_FONT_FACTOR));
}

}  // namespace orvan::asmqual::plots
