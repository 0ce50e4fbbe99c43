/*
 * Covers the full report: the table pages, whose size follows from their contents, and the PDF
 * that joins tables and charts in one file. A table's column widths in characters lead to a page
 * size in pixels, and that size must be the one passed on to the drawing step, because cells,
 * title and footnote are placed relative to it. The table tests replay a page on a recording
 * surface and compare text positions; the PDF tests read the written file back for page count,
 * page sizes and visible ink.
 */
#include "orvan/asmqual/plots/report_pdf.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "orvan/asmqual/plots/pdf.hpp"
#include "support.hpp"

namespace orvan::asmqual::plots {

namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A table of 3 rows whose widest cells add up to 50 characters (10 + 20 + 20).
ReportTable three_rows(std::string footnote = "") {
  return ReportTable("report", std::move(footnote),
                     {{"Assembly", "first_assembly_name1", "second"},
                      {"N50 length", "12", "123456789012345678é9"},
                      {"N50", "3", "4"}});
}

// Draws the table at the size computed for it and keeps only the text operations, in drawing
// order. The callers index into this order: title first, then footnote lines, then header and body
// cells.
std::vector<testkit::RecordingSurface::Op> texts(const ReportTable& t) {
  testkit::RecordingSurface s;
  const auto [w, h] = report_page_size(t);
  DrawingArea area(s, w, h);
  draw_report_table(area, t, w, h);
  std::vector<testkit::RecordingSurface::Op> out;
  for (const auto& op : s.ops)
    if (op.kind == "text") out.push_back(op);
  return out;
}

}  // namespace

TEST(ReportTable, TitlesAndColumnWidths) {
  struct Case {
    const char* name;
    const char* title;
  };
  // Only the first character is raised and the rest is lowered, with underscores turned into
  // spaces. Upper-casing ß gives two letters, "SS", and in "_x" the first character is the
  // underscore, so x stays small.
  for (const Case& c : {Case{"report", "Report"}, Case{"misassemblies_report", "Misassemblies report"},
                        Case{"unaligned_report", "Unaligned report"}, Case{"ßize_TABLE", "SSize table"},
                        Case{"ÉTAT_Ünique", "État ünique"}, Case{"", ""}, Case{"_x", " x"}})
    EXPECT_EQ(ReportTable(c.name, "", {}).title, c.title) << c.name;

  const ReportTable t = three_rows();
  EXPECT_EQ(t.col_widths, (std::vector<std::uint64_t>{10, 20, 20}));  // é counts as one character
  // Cells beyond the header's count are not measured; short rows still count.
  EXPECT_EQ(ReportTable("r", "", Rows{{"a", "bb"}, {"cccc"}, {"d", "e", "very long cell"}}).col_widths,
            (std::vector<std::uint64_t>{4, 2}));
  // The header row fixes the number of columns: no rows, or an empty header above a filled row,
  // leaves no columns at all.
  EXPECT_TRUE(ReportTable("r", "", Rows{}).col_widths.empty());
  EXPECT_TRUE(ReportTable("r", "", Rows{{}, {"a"}}).col_widths.empty());
}

TEST(ReportTable, PageSizes) {
  struct Case {
    ReportPage page;
    std::uint32_t w, h;
  };
  // Width follows the sum of the column widths, about 13.6 pixels a character (50 give 681), and
  // each further row adds 34 pixels of height: 318, 352, 386. Chart pages keep the fixed canvas
  // whatever they hold.
  const std::vector<Case> cases{
      {ReportTable("r", "", Rows{{"aaaaaaaaaa", "b"}, {"c", "dddddddddddddddddddddddddddddddddddddddd"}, {"e", "f"}}),
       681, 386},                                        // 50 characters, 3 rows
      {ReportTable("r", "", Rows{}), 1, 318},            // no columns, rows counted as one
      {ReportTable("r", "", Rows{{""}, {""}}), 1, 352},  // no characters: clamped to one pixel
      {NxPage{}, 1000, 703},
      {FrcPage{}, 1000, 703}};
  for (const Case& c : cases) {
    const auto [w, h] = report_page_size(c.page);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

TEST(ReportTable, Layout) {
  // 681 x 386 pixels; columns of 19, 20 and 20 characters out of 59 (the footnote widens nothing).
  const ReportTable t = ReportTable("report", "All statistics\n(e.g. more)",
                                    {{"Assembly", "first_assembly_name1", "second"},
                                     {"# contigs (>= 0 bp)", "12", "123456789012345678é9", "extra"},
                                     {},
                                     {"N50", "3"}});
  const auto [w, h] = report_page_size(t);
  ASSERT_EQ(w, 804u);
  ASSERT_EQ(h, 420u);
  const auto ops = texts(t);
  struct Want {
    const char* text;
    Point at;
    HAnchor h;
  };
  // Title at (0.5 - 19/118) * 804; footnote lines 22 apart ending 11 above the bottom; table top
  // (420 - 4 * 34.06) / 2 = 141.88; columns start at 0, 259 and 531.
  const std::vector<Want> want{{"Report", {273, 68}, HAnchor::Left},
                               {"All statistics", {4, 387}, HAnchor::Left},
                               {"(e.g. more)", {4, 409}, HAnchor::Left},
                               {"first_assembly_name1", {259 + 136, 159}, HAnchor::Center},
                               {"second", {531 + 136, 159}, HAnchor::Center},
                               {"# contigs (>= 0 bp)", {4, 193}, HAnchor::Left},
                               {"12", {259 + 273 - 4, 193}, HAnchor::Right},
                               {"123456789012345678é9", {531 + 273 - 4, 193}, HAnchor::Right},
                               {"N50", {4, 261}, HAnchor::Left},
                               {"3", {528, 261}, HAnchor::Right}};
  // The header's first cell, "Assembly", is not drawn, so the list begins its header row with the
  // second column.
  ASSERT_EQ(ops.size(), want.size());
  // Row centres are 34.06 apart, starting at 141.88 + 17.03, about 159. The empty third row would
  // sit at 227, which is why N50 lands on 261. Body cells keep 4 pixels from their column's edge:
  // left in the first column, right in the others, as in 259 + 273 - 4 = 528.
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(ops[i].text, want[i].text);
    EXPECT_EQ(ops[i].points.at(0), want[i].at) << want[i].text;
    EXPECT_EQ(ops[i].h, want[i].h) << want[i].text;
    EXPECT_EQ(ops[i].v, VAnchor::Middle);
    EXPECT_EQ(ops[i].size, 22);
  }

  // A footnote of two lines on a page 386 pixels high.
  const auto three = texts(three_rows("line one\nline two"));
  ASSERT_GE(three.size(), 3u);
  // The last line stands 11 above the bottom, 386 - 11 = 375, and the one before it 22 higher.
  EXPECT_EQ(three[1].points.at(0), (Point{4, 353}));
  EXPECT_EQ(three[2].points.at(0), (Point{4, 375}));
  // A header alone draws nothing, not even its title or footnote.
  EXPECT_TRUE(texts(ReportTable("report", "note", Rows{{"Assembly", "a"}})).empty());
  // Rows exist here but hold no characters, and the note is dropped with them.
  EXPECT_TRUE(texts(ReportTable("report", "note", Rows{{""}, {""}})).empty());
}

// Every text of a table page lies inside the page and inside its own column: the run's footnote on
// a one-assembly table, wide letters counted as one character each, and a long title.
TEST(ReportTable, EveryTextStaysInsideItsPage) {
  const std::string footnote =
      "All statistics are based on contigs of size >= 500 bp, unless otherwise noted \n(e.g., \"# contigs (>= 0 "
      "bp)\" and \"Total length (>= 0 bp)\" include all contigs).";
  // In the first three tables a text can need more room than its character count gives: a long
  // footnote, wide capitals and a long title. In the last one everything fits.
  const std::vector<ReportTable> tables{
      ReportTable("report", footnote, {{"Assembly", "contigs"}, {"# contigs", "5"}, {"Total length", "285000"}}),
      ReportTable("report", "", {{"Assembly", "WWWWWWWW"}, {"MMMMMMMMMMMM", "WWWWWWWWWW"}, {"N50", "1"}}),
      ReportTable("a_very_long_table_name_that_is_longer_than_its_columns", "", {{"A", "b"}, {"c", "d"}}),
      ReportTable("report", "", {{"Assembly", "contigs_1"}, {"N50", "12000"}, {"Total length", "285000"}})};
  const int font = select_font("sans-serif", FontStyle::Normal);
  for (const ReportTable& t : tables) {
    const auto [w, h] = report_page_size(t);
    const auto ops = texts(t);
    ASSERT_FALSE(ops.empty());
    for (const auto& op : ops) {
      // Uses real glyph widths, not character counts, which is what exposes a line of wide letters
      // that the counts would underestimate.
      const double width = measure_px(font, op.size, op.text);
      const double x = op.points.at(0).x;
      // The recorded x is the anchor, so the left edge depends on it: right-anchored text starts a
      // full width before x, centred text half a width.
      const double left = op.h == HAnchor::Left ? x : op.h == HAnchor::Right ? x - width : x - width / 2;
      EXPECT_GE(left, 0) << op.text << " on a page " << w << " wide";
      EXPECT_LE(left + width, w) << op.text << " on a page " << w << " wide";
      // Texts are anchored at their vertical middle, so the lower half of the size must still fit
      // above the page bottom.
      EXPECT_LE(op.points.at(0).y + op.size / 2, h) << op.text;
    }
  }
  // Texts that fit keep the page their character counts give: 21 characters, 286 pixels.
  EXPECT_EQ(report_page_size(tables[3]).first, 286u);
}

TEST(ReportPdf, EveryPageDrawnInOneFile) {
  testkit::TempDir dir("report_pdf");
  const std::vector<AssemblyLengths> assemblies{{"asm_one", {5000, 3000, 1200, 800}, 0},
                                                {"asm_two", {7000, 2500, 600}, 1}};
  const GcDistribution gc{{30, 40, 50, 60}, {2, 8, 12, 3}};
  // Mixes tables and charts, with and without reference data. The list order is the page order, so
  // an index into the ink counts below is also an index into this list.
  std::vector<ReportPage> pages{
      three_rows("All statistics are based on contigs of size >= 500 bp, unless otherwise noted \n(e.g.)"),
      ReportTable("misassemblies_report", "", Rows{{"Assembly", "asm_one"}, {"# misassemblies", "2"}}),
      NxPage{"Nx", assemblies, std::nullopt},
      NxPage{"NGx", assemblies, std::vector<std::uint64_t>{9000, 4000}},
      CumulativePage{"Cumulative length", assemblies, std::vector<std::uint64_t>{9000, 4000}},
      CoveragePage{"Coverage histogram (bin size: 5x)",
                   {{"asm_one", {100, 4000, 2500, 0, 50}, 0}},
                   5,
                   true,
                   20,
                   0,
                   std::nullopt},
      GcPage{{{"asm_one", gc, 0}, {"asm_two", gc, 1}}, gc},
      ContigsGcPage{"asm_one", {{30, 35, 40}, {1, 3, 2}}, 0},
      MisassembliesPage{"Misassemblies", {{2, 1, 0, std::nullopt, "asm_one"}, {1, 0, 1, std::nullopt, "asm_two"}}},
      FrcPage{"misassemblies", {{"asm_one", {5000, 3000, 1200}, {1, 0, 2}, 0}}, 9000}};
  const fs::path pdf = dir.path / "report.pdf";
  render_report_pdf(pages, pdf);

  EXPECT_EQ(testkit::pdf_pages(pdf), static_cast<int>(pages.size()));
  const std::string bytes = testkit::read_file(pdf);
  // The 681 x 386 table widened to hold its footnote's first line.
  const auto [table_w, table_h] = report_page_size(pages.front());
  EXPECT_GT(table_w, 681u);
  EXPECT_EQ(table_h, 386u);
  // The height is 386 * 0.42276 = 163.1854. The width is computed from the page size, since it
  // depends on the measured footnote.
  EXPECT_NE(bytes.find(fmt::format("/MediaBox [0 0 {} 163.1854]", fmt_num(table_w * PDF_SCALE))), std::string::npos);
  EXPECT_NE(bytes.find("/MediaBox [0 0 422.76 297.2003]"), std::string::npos);  // a chart page
  EXPECT_NE(bytes.find("/BaseFont /Helvetica"), std::string::npos);
  // Finding the title as plain text relies on the content streams being written uncompressed.
  EXPECT_NE(bytes.find("(Misassemblies report) Tj"), std::string::npos);
  EXPECT_EQ(testkit::run("pdfinfo '" + pdf.string() + "' 2>&1").find("Error"), std::string::npos);
  const auto dark = testkit::dark_pixels_per_page(pdf, dir.path);
  ASSERT_EQ(dark.size(), pages.size());
  // A page that was added but never drawn would pass the page count; the ink check catches it.
  for (std::size_t i = 0; i < dark.size(); ++i) EXPECT_GT(dark[i], 100u) << "page " << i + 1;
}

TEST(ReportPdf, BlankCoveragePageEmptyListAndFailures) {
  testkit::TempDir dir("report_pdf_fail");
  // A coverage page without values stays blank but is still a page.
  const fs::path pdf = dir.path / "report.pdf";
  render_report_pdf({three_rows(), CoveragePage{"Coverage", {}, 1, false, 0, 0, std::nullopt}}, pdf);
  EXPECT_EQ(testkit::pdf_pages(pdf), 2);
  const auto dark = testkit::dark_pixels_per_page(pdf, dir.path);
  ASSERT_EQ(dark.size(), 2u);
  EXPECT_GT(dark[0], 100u);
  // Exactly zero: not even a frame or title may appear, while the page still counts in the line
  // above.
  EXPECT_EQ(dark[1], 0u);

  // No pages writes nothing.
  const fs::path none = dir.path / "none.pdf";
  render_report_pdf({}, none);
  EXPECT_FALSE(fs::exists(none));

  // A write into a missing folder is a drawing error naming the system's reason.
  try {
    // The table itself is valid, so the missing folder is the only cause of failure.
    render_report_pdf({three_rows()}, dir.path / "missing" / "report.pdf");
    FAIL() << "no error";
  } catch (const PlotError& e) {
    EXPECT_EQ(e.kind(), PlotErrorKind::Drawing);
    EXPECT_NE(std::string(e.what()).find("Drawing backend error: No such file or directory"), std::string::npos)
        << e.what();
  }
}

}  // namespace orvan::asmqual::plots
