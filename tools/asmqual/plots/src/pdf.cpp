/*
 * Drawing calls are turned into PDF operators and the finished document is assembled by hand,
 * without a PDF library. Each call appends text to the content of the current page; new_page
 * stores that page and starts the next, and finish serialises all of them and writes the file in
 * one go. Input coordinates are pixels with y growing downwards, and they are scaled and flipped
 * to PDF's bottom-left origin as the operators are written. Text is mapped to WinAnsi bytes both
 * when measured and when printed, so that anchoring matches the glyphs shown.
 */
#include "orvan/asmqual/plots/pdf.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "orvan/asmqual/whole_file.hpp"

namespace orvan::asmqual::plots {

namespace {

// Three families of four styles. select_font returns an index into this array, the resource name
// is /F followed by that index plus one, and to_pdf_bytes emits the font objects in this order, so
// all three depend on it.
constexpr std::array<const char*, 12> BASE_FONTS{
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique"};

// Unicode scalar values of a UTF-8 text; a malformed byte stands for U+FFFD (printed as "?").
std::vector<char32_t> decode_utf8(std::string_view s) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The number of continuation bytes the lead byte announces, or -1 for a byte that cannot start
    // a sequence.
    const int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    bool ok = n >= 0 && i + static_cast<std::size_t>(n) < s.size();
    char32_t c = n <= 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; ok && k <= n; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      ok = (cb & 0xC0) == 0x80;
      c = (c << 6) | (cb & 0x3F);
    }
    out.push_back(ok ? c : 0xFFFD);
    // After a malformed sequence just one byte is skipped, so decoding picks up again at the next
    // valid lead byte. A text cut off after E2 82 gives two U+FFFD, one per byte.
    i += ok ? static_cast<std::size_t>(n) + 1 : 1;
  }
  return out;
}

// Transparency imitated by blending with the white page.
std::string blended(Rgb c, double opacity) {
  const double a = std::clamp(opacity, 0.0, 1.0);
  // Each channel is mixed with white and scaled to 0..1: black at opacity 0.5 becomes 0.5. As the
  // result is an opaque colour, a later shape covers an earlier one instead of mixing with it.
  auto f = [a](std::uint8_t v) { return fmt_num((v * a + (1 - a) * 255) / 255); };
  return f(c.r) + " " + f(c.g) + " " + f(c.b);
}

}  // namespace

std::string fmt_num(double x) {
  // Values that would round to zero are set to zero first, so a tiny negative one does not print
  // with a minus sign.
  if (std::fabs(x) < 5e-5) x = 0;
  // Fixed notation, because PDF numbers have no exponent form. Trailing zeros are then cut as far
  // as the decimal point, which protects those of the whole part: 12.3400 becomes "12.34" and
  // 100.0000 becomes "100".
  std::string s = fmt::format("{:.4f}", x);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s.empty() || s == "-" || s == "-0") return "0";
  return s;
}

// Printable ASCII and U+00A0 to U+00FF keep their value; the table covers characters that WinAnsi
// places between 0x80 and 0x9F, such as the euro sign at 0x80. Everything else, control characters
// and U+FFFD included, becomes "?".
std::uint8_t winansi_byte(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  static constexpr std::array<std::pair<char32_t, std::uint8_t>, 27> HIGH{
      {{0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87},
       {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91},
       {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98},
       {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}}};
  for (const auto& [u, b] : HIGH)
    if (u == c) return b;
  return '?';
}

std::string pdf_string(std::string_view utf8) {
  std::string out = "(";
  for (char32_t c : decode_utf8(utf8)) {
    const std::uint8_t b = winansi_byte(c);
    // An unescaped parenthesis or backslash would upset the limits of the literal string.
    if (b == '(' || b == ')' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b > 126) {
      // Octal escapes keep the page content in ASCII: "é" is byte 233 and is written as \351.
      out += fmt::format("\\{:03o}", b);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out + ")";
}

int select_font(std::string_view family, FontStyle style) {
  std::string name(family);
  for (char& ch : name)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  int group = 0;
  if (name.find("mono") != std::string::npos)
    group = 8;
  else if (name.find("serif") != std::string::npos && name.find("sans") == std::string::npos)
    group = 4;
  const int offset = style == FontStyle::Normal ? 0 : style == FontStyle::Bold ? 1 : 2;
  return group + offset;
}

// Advances are in thousandths of the font size, with 600 standing in for a glyph without a known
// one. Two such glyphs at size 22 measure 1200 * 22 / 1000 = 26.4 pixels.
double measure_px(int font_index, double size, std::string_view utf8) {
  if (utf8.empty()) return 0;
  double sum = 0;
  for (char32_t c : decode_utf8(utf8))
    sum += pdf_metrics::advance(BASE_FONTS[static_cast<std::size_t>(font_index)], winansi_byte(c)).value_or(600);
  return sum * size / 1000;
}

PdfBackend::PdfBackend(std::filesystem::path path, std::uint32_t width, std::uint32_t height, double scale)
    : path_(std::move(path)), scale_(scale), width_(width), height_(height) {}

// The line break separates operators, and it also lets to_pdf_bytes put "endstream" directly after
// the content.
void PdfBackend::push_op(std::string_view text) {
  content_.append(text);
  content_ += '\n';
}

void PdfBackend::set_stroke(Rgb color, double opacity) { push_op(blended(color, opacity) + " RG"); }
void PdfBackend::set_fill(Rgb color, double opacity) { push_op(blended(color, opacity) + " rg"); }
// The floor of 0.05 avoids a width of 0, which PDF takes as the thinnest line the device can draw.
void PdfBackend::set_line_width(std::uint32_t width) { push_op(fmt_num(std::max(width * scale_, 0.05)) + " w"); }

// With a scale of 0.5 and a page 200 pixels high, pixel (10, 20) becomes "5 90". The flip uses the
// current page height, so new_page has to come before any drawing meant for the new page.
std::string PdfBackend::point(double x, double y) const {
  return fmt_num(x * scale_) + " " + fmt_num(height_ * scale_ - y * scale_);
}

// The corners may come in any order. PDF wants the lower left one, which is the corner with the
// larger pixel y, and each side is at least one pixel long so that an empty rectangle stays
// visible.
std::string PdfBackend::rect_ops(Point a, Point b) const {
  const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  return fmt_num(x0 * scale_) + " " + fmt_num(height_ * scale_ - y1 * scale_) + " " +
         fmt_num(std::max((x1 - x0) * scale_, scale_)) + " " + fmt_num(std::max((y1 - y0) * scale_, scale_));
}

void PdfBackend::fill_canvas(Rgb color) {
  set_fill(color, 1.0);
  push_op(rect_ops({0, 0}, {static_cast<std::int32_t>(width_), static_cast<std::int32_t>(height_)}) + " re f");
}

void PdfBackend::add_path(const std::vector<Point>& points, const DrawStyle& style) {
  if (points.size() < 2 || style.opacity == 0.0) return;
  // Colour and line width stay in force in the content stream until changed, so each shape sets
  // its own before it paints.
  set_stroke(style.color, style.opacity);
  set_line_width(style.stroke_width);
  // Round line caps and round joins.
  push_op("1 J 1 j");
  push_op(point(points[0].x, points[0].y) + " m");
  for (std::size_t i = 1; i < points.size(); ++i) push_op(point(points[i].x, points[i].y) + " l");
  push_op("S");
}

void PdfBackend::add_rect(Point a, Point b, const DrawStyle& style) {
  if (style.opacity == 0.0) return;
  if (style.filled) {
    set_fill(style.color, style.opacity);
    push_op(rect_ops(a, b) + " re f");
  } else {
    set_stroke(style.color, style.opacity);
    set_line_width(style.stroke_width);
    push_op(rect_ops(a, b) + " re S");
  }
}

void PdfBackend::add_circle(Point c, std::int32_t radius, const DrawStyle& style) {
  if (style.opacity == 0.0) return;
  // Each quarter of the circle is one cubic Bézier curve whose control points lie k times the
  // radius along the tangents from its ends, a very close match to a true arc.
  constexpr double k = 0.5522847498307936;
  const double cx = c.x, cy = c.y, r = radius;
  if (style.filled) {
    set_fill(style.color, style.opacity);
  } else {
    set_stroke(style.color, style.opacity);
    set_line_width(style.stroke_width);
  }
  push_op(point(cx + r, cy) + " m");
  auto curve = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
    push_op(point(x1, y1) + " " + point(x2, y2) + " " + point(x3, y3) + " c");
  };
  curve(cx + r, cy + k * r, cx + k * r, cy + r, cx, cy + r);
  curve(cx - k * r, cy + r, cx - r, cy + k * r, cx - r, cy);
  curve(cx - r, cy - k * r, cx - k * r, cy - r, cx, cy - r);
  curve(cx + k * r, cy - r, cx + r, cy - k * r, cx + r, cy);
  push_op(style.filled ? "h f" : "h S");
}

void PdfBackend::add_text(std::string_view text, Point p, std::string_view family, double size, HAnchor h, VAnchor v,
                          Rgb color) {
  if (text.empty()) return;
  const int font = select_font(family, FontStyle::Normal);
  const double width = measure_px(font, size, text);
  const double dx = h == HAnchor::Left ? 0 : h == HAnchor::Right ? -width : -width / 2;
  // PDF places text by its baseline, so the anchor is converted: at size 20 and y = 100, a top
  // anchor puts the baseline at 116, any other at 106.
  const double baseline = p.y + (v == VAnchor::Top ? 0.8 : 0.3) * size;
  push_op("BT");
  push_op(fmt::format("/F{} {} Tf", font + 1, fmt_num(size * scale_)));
  push_op(blended(color, 1.0) + " rg");
  push_op(fmt::format("1 0 0 1 {} {} Tm", fmt_num((p.x + dx) * scale_), fmt_num(height_ * scale_ - baseline * scale_)));
  push_op(pdf_string(text) + " Tj");
  push_op("ET");
}

// The text is centred on c and reads upwards, so it starts half its width below the centre.
void PdfBackend::add_vertical_text(std::string_view text, Point c, std::string_view family, double size, Rgb color) {
  if (text.empty()) return;
  const int font = select_font(family, FontStyle::Normal);
  const double width = measure_px(font, size, text);
  push_op("BT");
  push_op(fmt::format("/F{} {} Tf", font + 1, fmt_num(size * scale_)));
  push_op(blended(color, 1.0) + " rg");
  // A quarter turn anticlockwise; the baseline 0.3 size right of the centre, as a middle anchor.
  push_op(fmt::format("0 1 -1 0 {} {} Tm", fmt_num((c.x + 0.3 * size) * scale_),
                      fmt_num(height_ * scale_ - (c.y + width / 2) * scale_)));
  push_op(pdf_string(text) + " Tj");
  push_op("ET");
}

void PdfBackend::new_page(std::uint32_t width, std::uint32_t height) {
  // The page is stored with the old size, so this has to happen before width_ and height_ are
  // replaced.
  pages_.push_back({width_, height_, std::move(content_)});
  // A moved-from string has an unspecified value, so it is emptied explicitly.
  content_.clear();
  width_ = width;
  height_ = height;
}

// Object numbers are written into references before the objects exist, so the push order below is
// fixed: 1 catalogue, 2 page tree, then n pages, 12 fonts, n contents and the information object.
// For n = 2 the pages are 3 and 4, the fonts 5 to 16, the contents 17 and 18, the information 19.
// Adding a font or an object shifts the constants 3 and 15.
std::string PdfBackend::to_pdf_bytes() const {
  std::vector<Page> pages(pages_);
  // The open page is added to a copy, so the back-end's state is unchanged.
  pages.push_back({width_, height_, content_});
  const std::size_t n = pages.size();
  // The four high bytes in the comment mark the file as binary for programs that would otherwise
  // treat it as text.
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  auto push_obj = [&](const std::string& body) {
    // The offset is noted before the object is written; entry k of the list belongs to object k +
    // 1.
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n", offsets.size());
    out += body;
    out += "\nendobj\n";
  };
  push_obj("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < n; ++i) kids += (i ? " " : "") + fmt::format("{} 0 R", i + 3);
  push_obj(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, n));
  std::string fonts;
  for (std::size_t f = 0; f < BASE_FONTS.size(); ++f) fonts += fmt::format("/F{} {} 0 R ", f + 1, n + 3 + f);
  for (std::size_t i = 0; i < n; ++i)
    push_obj(
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font << {}>> >> "
                    "/Contents {} 0 R >>",
                    fmt_num(pages[i].width * scale_), fmt_num(pages[i].height * scale_), fonts, n + 15 + i));
  for (const char* base : BASE_FONTS)
    push_obj(fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /{} /Encoding /WinAnsiEncoding >>", base));
  for (const auto& page : pages)
    push_obj(fmt::format("<< /Length {} >>\nstream\n{}endstream", page.content.size(), page.content));
  push_obj("<< /Title (ASMQUAL full report) /Author (ASMQUAL) >>");
  const std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
  // A cross-reference entry must be exactly 20 bytes long, which is why there is a space before
  // the line break.
  for (auto off : offsets) out += fmt::format("{:010} 00000 n \n", off);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R /Info {} 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size() + 1,
                     2 * n + 15, xref);
  return out;
}

// Nothing is written to path_ before this call. A failed write is thrown as a plain runtime error,
// which the callers turn into a PlotError.
void PdfBackend::finish() {
  if (auto e = replace_whole_file(path_, to_pdf_bytes()))
    throw std::runtime_error(std::string("Drawing backend error: ") + e.message());
}

std::unique_ptr<PdfSurface> make_pdf_surface(const std::filesystem::path& path, std::uint32_t width,
                                             std::uint32_t height) {
  return std::make_unique<PdfBackend>(path, width, height, PDF_SCALE);
}

}  // namespace orvan::asmqual::plots
