// The SVG back ends: the document is written as text, one element per drawing operation, in canvas
// pixels. Texts stay text elements (a reader can select, search and restyle them) and every shape
// and text carries its opacity beside its colour.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "orvan/asmqual/plots/render.hpp"
#include "orvan/asmqual/whole_file.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::asmqual::plots {

namespace {

// Text sizes are pixels of the canvas; the documents carry them at 1/1.24 of that.
constexpr double SVG_FONT_FACTOR = 1 / 1.24;

// The shortest text that reads back as the same double.
std::string number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string colour(Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// XML 1.0 admits these characters only.
bool xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// A label as element content: markup characters escaped, and what an XML document cannot hold
// (ill-formed UTF-8, control characters) shown as U+FFFD, so that the document stays readable.
void append_text(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const auto cp = base::utf8::next_code_point(text, pos);
    if (!cp || !xml_char(*cp)) {
      out += base::utf8::kReplacement;
      continue;
    }
    switch (*cp) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.append(text.substr(at, pos - at));
    }
  }
}

// The paint attributes of a shape: its opacity, then its colour as fill or as stroke.
std::string paint(const DrawStyle& style) {
  std::string a = " opacity=\"" + number(std::clamp(style.opacity, 0.0, 1.0)) + "\"";
  if (style.filled) {
    a += " fill=\"" + colour(style.color) + "\" stroke=\"none\"";
  } else {
    a += " fill=\"none\" stroke=\"" + colour(style.color) + "\" stroke-width=\"" +
         number(std::max<double>(style.stroke_width, 0.05)) + "\"";
  }
  return a;
}

class SvgSurface : public DrawingSurface {
 public:
  SvgSurface(std::string& out, std::uint32_t width, std::uint32_t height) : out_(out), width_(width), height_(height) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w +
           "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
  }

  void fill_canvas(Rgb color) override {
    out_ += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(width_) + "\" height=\"" + std::to_string(height_) +
            "\"" + paint({color, 1.0, true, 0}) + "/>\n";
  }

  void add_path(const std::vector<Point>& points, const DrawStyle& style) override {
    if (points.size() < 2) return;
    out_ += "<path d=\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
      out_ += i == 0 ? "M" : " L";
      out_ += std::to_string(points[i].x) + " " + std::to_string(points[i].y);
    }
    DrawStyle line = style;
    line.filled = false;
    out_ += "\"" + paint(line) + " stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
  }

  void add_rect(Point a, Point b, const DrawStyle& style) override {
    // At least one pixel wide and high, so a bar of zero height still shows.
    const std::int64_t x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    const std::int64_t w = std::max<std::int64_t>(std::abs(std::int64_t{b.x} - a.x), 1);
    const std::int64_t h = std::max<std::int64_t>(std::abs(std::int64_t{b.y} - a.y), 1);
    out_ += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(w) +
            "\" height=\"" + std::to_string(h) + "\"" + paint(style) + "/>\n";
  }

  void add_circle(Point c, std::int32_t radius, const DrawStyle& style) override {
    out_ += "<circle cx=\"" + std::to_string(c.x) + "\" cy=\"" + std::to_string(c.y) + "\" r=\"" +
            std::to_string(radius) + "\"" + paint(style) + "/>\n";
  }

  void add_text(std::string_view text, Point p, std::string_view family, double size, HAnchor h, VAnchor v,
                Rgb color) override {
    if (text.empty()) return;
    const char* anchor = h == HAnchor::Left ? "start" : h == HAnchor::Right ? "end" : "middle";
    start_text(p, v == VAnchor::Top ? "0.76em" : "0.5ex", anchor, family, size, color);
    out_ += ">";
    append_text(out_, text);
    out_ += "</text>\n";
  }

  void add_vertical_text(std::string_view text, Point c, std::string_view family, double size, Rgb color) override {
    if (text.empty()) return;
    // Centred on c along its line and across it, read from the bottom up.
    start_text(c, "0.5ex", "middle", family, size, color);
    out_ += " transform=\"rotate(-90, " + std::to_string(c.x) + ", " + std::to_string(c.y) + ")\">";
    append_text(out_, text);
    out_ += "</text>\n";
  }

  void finish() override { out_ += "</svg>\n"; }

 private:
  void start_text(Point p, const char* dy, const char* anchor, std::string_view family, double size, Rgb color) {
    out_ += "<text x=\"" + std::to_string(p.x) + "\" y=\"" + std::to_string(p.y) + "\" dy=\"" + dy +
            "\" text-anchor=\"" + anchor + "\" font-family=\"";
    append_text(out_, family);
    out_ += "\" font-size=\"" + number(size * SVG_FONT_FACTOR) + "\" opacity=\"1\" fill=\"" + colour(color) + "\"";
  }

  std::string& out_;
  std::uint32_t width_, height_;
};

// The document's text, made before the surface that writes into it.
struct SvgText {
  std::string text;
};

// An SVG file: drawn into text, written whole when finished (under a temporary name until then).
class SvgFileSurface : private SvgText, public SvgSurface {
 public:
  SvgFileSurface(std::filesystem::path path, std::uint32_t width, std::uint32_t height)
      : SvgSurface(text, width, height), path_(std::move(path)) {}

  void finish() override {
    SvgSurface::finish();
    if (auto e = replace_whole_file(path_, text))
      throw std::runtime_error(std::string("Drawing backend error: ") + e.message());
  }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::unique_ptr<DrawingSurface> make_svg_file_surface(const std::filesystem::path& path, std::uint32_t width,
                                                      std::uint32_t height) {
  return std::make_unique<SvgFileSurface>(path, width, height);
}

std::unique_ptr<DrawingSurface> make_svg_text_surface(std::string& out, std::uint32_t width, std::uint32_t height) {
  return std::make_unique<SvgSurface>(out, width, height);
}

}  // namespace orvan::asmqual::plots
