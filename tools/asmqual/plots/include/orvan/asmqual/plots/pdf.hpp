// The program's own PDF writer: pages drawn as plain content streams in pixels (scaled to points),
// text in the standard Type 1 fonts every reader provides, measured with built-in width tables;
// the whole file is laid out in memory and written at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "orvan/asmqual/plots/render.hpp"

namespace orvan::asmqual::plots {

namespace pdf_metrics {
// Advance width in thousandths of the font size of a Windows-1252 byte; none for a font without
// a table (the Courier family).
std::optional<std::uint16_t> advance(std::string_view base_font, std::uint8_t byte);
}  // namespace pdf_metrics

enum class FontStyle { Normal, Bold, Oblique, Italic };

// Number text with at most four decimals, without trailing zeros and never "-0".
std::string fmt_num(double x);
// The Windows-1252 byte of a character; any other character is "?".
std::uint8_t winansi_byte(char32_t c);
// A PDF literal string, parentheses included, plain ASCII.
std::string pdf_string(std::string_view utf8);
// Font index 0 to 11 (Helvetica, Times, Courier groups of four styles).
int select_font(std::string_view family, FontStyle style);
double measure_px(int font_index, double size, std::string_view utf8);

class PdfBackend : public PdfSurface {
 public:
  PdfBackend(std::filesystem::path path, std::uint32_t width, std::uint32_t height, double scale = PDF_SCALE);

  void fill_canvas(Rgb color) override;
  void add_path(const std::vector<Point>& points, const DrawStyle& style) override;
  void add_rect(Point upper_left, Point lower_right, const DrawStyle& style) override;
  void add_circle(Point centre, std::int32_t radius, const DrawStyle& style) override;
  void add_text(std::string_view text, Point position, std::string_view family, double size, HAnchor h, VAnchor v,
                Rgb color) override;
  void add_vertical_text(std::string_view text, Point centre, std::string_view family, double size, Rgb color) override;
  void finish() override;
  void new_page(std::uint32_t width, std::uint32_t height) override;

  std::string to_pdf_bytes() const;
  void push_op(std::string_view text);
  void set_stroke(Rgb color, double opacity);
  void set_fill(Rgb color, double opacity);
  void set_line_width(std::uint32_t width);

 private:
  struct Page {
    std::uint32_t width, height;
    std::string content;
  };
  std::string point(double x, double y) const;
  std::string rect_ops(Point a, Point b) const;

  std::vector<Page> pages_;
  std::string content_;
  std::filesystem::path path_;
  double scale_;
  std::uint32_t width_, height_;
};

}  // namespace orvan::asmqual::plots
