/*
 * Pins the PDF writer down to its bytes, from the bottom up: number and string formatting, font
 * choice and text widths, the operators of one page, then the object layout of a whole file. The
 * expected values build on each other, since widths decide where centred text starts and stream
 * lengths decide the object offsets. A change in rounding or spacing at a low level therefore
 * shows up in the later tests too.
 */
#include "orvan/asmqual/plots/pdf.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "support.hpp"

namespace orvan::asmqual::plots {

namespace fs = std::filesystem;

TEST(PdfWriter, NumbersAndStrings) {
  struct Num {
    double x;
    const char* text;
  };
  // Four decimals, trailing zeros dropped. The sign is decided after rounding: -0.00004 becomes
  // "0", while -0.00006 still rounds to "-0.0001".
  for (const Num& c : {Num{422.76, "422.76"}, Num{297.20028, "297.2003"}, Num{12, "12"}, Num{0.00004, "0"},
                       Num{-0.00004, "0"}, Num{-0.00006, "-0.0001"}, Num{-0.0, "0"}, Num{0.5, "0.5"}})
    EXPECT_EQ(fmt_num(c.x), c.text) << c.x;
  EXPECT_EQ(pdf_string("(a\\b)"), "(\\(a\\\\b\\))");
  // Non-ASCII characters become octal escapes of their WinAnsi byte: é is 0xE9, octal 351, and €
  // is 0x80, octal 200.
  EXPECT_EQ(pdf_string("é€"), "(\\351\\200)");
  EXPECT_EQ(pdf_string("\tΩ"),
            "(?"
            "?)");
  EXPECT_EQ(pdf_string("\xff"), "(?)");  // a malformed byte
  EXPECT_EQ(winansi_byte(U'•'), 0x95);
  EXPECT_EQ(winansi_byte(0x7F), '?');
  EXPECT_EQ(winansi_byte(0x81), '?');
}

TEST(PdfWriter, FontsAndWidths) {
  struct Font {
    const char* family;
    FontStyle style;
    int index;
  };
  // The index is four times the family (sans 0, serif 1, mono 2) plus the style, with italic and
  // oblique sharing 2: monospace italic is 8 + 2. "DejaVu Sans Mono" shows that mono wins over
  // sans.
  for (const Font& c : {Font{"sans-serif", FontStyle::Normal, 0}, Font{"serif", FontStyle::Bold, 5},
                        Font{"monospace", FontStyle::Italic, 10}, Font{"DejaVu Sans Mono", FontStyle::Oblique, 10},
                        Font{"Liberation Serif", FontStyle::Normal, 4}, Font{"Noto Sans", FontStyle::Bold, 1}})
    EXPECT_EQ(select_font(c.family, c.style), c.index) << c.family;
  EXPECT_DOUBLE_EQ(measure_px(0, 20, "A"), 13.34);
  // Font 8 is fixed-width at 600/1000 of the size: 3 characters * 12 = 36. The two UTF-8 bytes of
  // é count once.
  EXPECT_DOUBLE_EQ(measure_px(8, 20, "Aé?"), 36);
  EXPECT_DOUBLE_EQ(measure_px(0, 10, ""), 0);
  struct Width {
    const char* font;
    std::uint8_t byte;
    int width;
  };
  // A known font gives 0 for a byte without a width; -1 would mean the lookup found nothing, as it
  // does for Courier.
  for (const Width& c : {Width{"Helvetica", ' ', 278}, Width{"Helvetica", 'W', 944}, Width{"Helvetica", 'i', 222},
                         Width{"Helvetica", 0x95, 350}, Width{"Helvetica", 0x80, 556}, Width{"Times-Roman", 0x80, 500},
                         Width{"Helvetica-Oblique", 'A', 667}, Width{"Helvetica", 0xB2, 0},
                         Width{"Times-Bold", 0x9D, 0}, Width{"Helvetica", 10, 0}})
    EXPECT_EQ(pdf_metrics::advance(c.font, c.byte).value_or(-1), c.width) << c.font << " " << int(c.byte);
  EXPECT_FALSE(pdf_metrics::advance("Courier", 'A'));
}

TEST(PdfWriter, OperatorsOfEachShape) {
  PdfBackend pdf("unused.pdf", 1000, 703);
  // Opacity is blended into the colour: half-opaque red over white is written as 1 0.5 0.5. The
  // zero line width set next comes out as 0.05.
  pdf.set_stroke({255, 0, 0}, 0.5);
  pdf.set_line_width(0);
  DrawingArea area(pdf);
  area.rect({10, 20}, {10, 20}, {BLACK, 1, true, 1});      // at least one pixel
  area.path({{0, 0}}, {BLACK, 1, false, 1});               // nothing
  area.path({{0, 0}, {1000, 703}}, {BLACK, 0, false, 1});  // transparent: nothing
  draw_label(area, "A", 100, 100, 20, HAnchor::Center, VAnchor::Top);
  const std::string bytes = pdf.to_pdf_bytes();
  // One pixel is 0.42276 points and y runs upwards from the page bottom: the rectangle's y is
  // 297.2003 - 20 * 0.42276 = 288.7451. The label is centred by its width, 42.276 - 5.6396 / 2 =
  // 39.4562, and its baseline lies 0.8 of the font size below the top anchor.
  const std::string expected_stream =
      "1 0.5 0.5 RG\n0.05 w\n0 0 0 rg\n4.2276 288.7451 0.4228 0.4228 re f\nBT\n/F1 8.4552 Tf\n0 0 0 rg\n"
      "1 0 0 1 39.4562 248.1601 Tm\n(A) Tj\nET\n";
  EXPECT_NE(bytes.find("<< /Length " + std::to_string(expected_stream.size()) + " >>\nstream\n" + expected_stream +
                       "endstream"),
            std::string::npos)
      << bytes;
}

TEST(PdfWriter, OneChartFileHasSeventeenObjectsAndAnExactTable) {
  testkit::TempDir dir("pdfobjects");
  const fs::path path = dir.path / "c.pdf";
  render_chart(testkit::SampleChart{}, path);
  const std::string bytes = testkit::read_file(path);
  EXPECT_EQ(bytes.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  EXPECT_NE(bytes.find("3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 422.76 297.2003] /Resources << /Font << "
                       "/F1 4 0 R /F2 5 0 R "),
            std::string::npos);
  EXPECT_NE(bytes.find("/F12 15 0 R >> >> /Contents 16 0 R >>"), std::string::npos);
  EXPECT_NE(bytes.find("15 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier-BoldOblique"), std::string::npos);
  EXPECT_NE(bytes.find("17 0 obj\n<< /Title (ASMQUAL full report) /Author (ASMQUAL) >>"), std::string::npos);
  EXPECT_NE(bytes.find("trailer\n<< /Size 18 /Root 1 0 R /Info 17 0 R >>"), std::string::npos);
  // Every offset of the cross-reference table points at its object.
  const auto xref = bytes.find("xref\n0 18\n0000000000 65535 f \n");
  ASSERT_NE(xref, std::string::npos);
  for (int obj = 1; obj <= 17; ++obj) {
    // The table's two heading lines take 10 bytes and the free entry 0 another 20, hence 30; each
    // entry is 20 bytes and opens with a ten-digit offset. stoul reads base 10, so leading zeros
    // do no harm.
    const std::size_t off = std::stoul(bytes.substr(xref + 30 + 20 * static_cast<std::size_t>(obj - 1), 10));
    EXPECT_EQ(bytes.substr(off, std::to_string(obj).size() + 6), std::to_string(obj) + " 0 obj") << obj;
  }
  EXPECT_NE(bytes.find("startxref\n" + std::to_string(xref) + "\n%%EOF\n"), std::string::npos);
  // The reader's own check of the layout finds no error.
  EXPECT_EQ(testkit::run("pdfinfo '" + path.string() + "' 2>&1").find("Error"), std::string::npos);
}

}  // namespace orvan::asmqual::plots
