/*
 * Exercises the plotting frame that the charts share: tick selection, output format from the file
 * name, the drawing helpers, and the way from a chart to PDF, SVG or compressed SVG. Helpers are
 * checked against exact pixel positions on a recording surface, while finished files are read back
 * through pdfinfo, an XML parser and rasterized pages. The failure tests fix which error kind
 * reaches the caller and that a failed PDF or compressed SVG leaves no file behind.
 */
#include "orvan/asmqual/plots/render.hpp"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <pugixml.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "support.hpp"

namespace orvan::asmqual::plots {

namespace fs = std::filesystem;

using namespace testkit;

TEST(PlotFrame, NiceTicksFollowOneTwoFiveSteps) {
  struct Case {
    double low, high;
    std::vector<double> ticks;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Steps are 1, 2 or 5 times a power of ten, and ticks are multiples of the step inside the
  // range: 13 to 77 with step 20 gives 20, 40, 60, since 80 is past the end. An empty, reversed or
  // non-finite range gives its low value as the single tick.
  const std::vector<Case> cases{
      {0, 100, {0, 20, 40, 60, 80, 100}},
      {0, 1, {0, 0.2, 0.4, 0.2 + 0.2 + 0.2, 0.2 + 0.2 + 0.2 + 0.2, 1}},
      {0, 0.5, {0, 0.1, 0.2, 0.1 + 0.1 + 0.1, 0.4, 0.5}},
      {5, 5, {5}},
      {7, 3, {7}},
      {0, nan, {0}},
      {0, inf, {0}},
      {0, 5000000, {0, 1000000, 2000000, 3000000, 4000000, 5000000}},
      {13, 77, {20, 40, 60}},
      {-1, 1, {-1, -0.5, 0, 0.5, 1}},
  };
  for (const auto& c : cases) {
    const auto got = nice_ticks(c.low, c.high, 6);
    ASSERT_EQ(got.size(), c.ticks.size()) << c.low << " " << c.high;
    // EXPECT_DOUBLE_EQ accepts a difference of up to 4 units in the last place, so this loop
    // tolerates small rounding differences in the sums.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.ticks[i]) << c.low << " " << c.high;
  }
  // The running sum, not a product: the fourth tick of (0, 0.5) lies just above 0.3.
  EXPECT_GT(nice_ticks(0, 0.5, 6)[3], 0.3);
}

TEST(PlotFrame, FormatComesFromTheLastExtension) {
  struct Case {
    const char* path;
    bool ok;
    PlotFormat format;
    const char* shown;  // the lower-cased extension in the error
  };
  // Case is ignored and only the last extension counts. A name such as ".svg" has no extension in
  // std::filesystem, where the leading dot belongs to the stem, so it is refused with an empty
  // name in the message.
  for (const Case& c : {Case{"out/Nx_plot.pdf", true, PlotFormat::Pdf, ""}, Case{"a.SVG", true, PlotFormat::Svg, ""},
                        Case{"a.b.Pdf", true, PlotFormat::Pdf, ""}, Case{"x.svgz", true, PlotFormat::Svgz, ""},
                        Case{"noext", false, PlotFormat::Pdf, ""}, Case{"chart.PNG", false, PlotFormat::Pdf, "png"},
                        Case{"dir/.svg", false, PlotFormat::Pdf, ""}, Case{"..", false, PlotFormat::Pdf, ""}}) {
    TempDir dir("fmt");
    // Unsupported formats fail before anything is written.
    const fs::path path = dir.path / c.path;
    // Cases such as "out/Nx_plot.pdf" need their folder first; without it the render would fail
    // for a reason other than the format.
    fs::create_directories(path.parent_path());
    if (c.ok) {
      render_chart(SampleChart{}, path);
      EXPECT_TRUE(fs::exists(path)) << c.path;
      continue;
    }
    try {
      render_chart(SampleChart{}, path);
      ADD_FAILURE() << c.path;
    } catch (const PlotError& e) {
      EXPECT_EQ(e.kind(), PlotErrorKind::UnsupportedFormat) << c.path;
      EXPECT_EQ(e.top(), std::string("format de tracé non pris en charge : « ") + c.shown +
                             " » (formats acceptés : pdf, svg, svgz)");
    }
    // ".." names the parent of the temporary folder, which exists whatever the render does, so the
    // check cannot apply to it.
    if (std::string(c.path) != "..") {
      EXPECT_FALSE(fs::exists(path)) << c.path;
    }
  }
  EXPECT_EQ(with_extension("basic_stats/Nx_plot", PlotFormat::Pdf), fs::path("basic_stats/Nx_plot.pdf"));
  // The extension is appended, never swapped in: replacing it would turn "a.b_GC_content_plot"
  // into "a.svg", as everything after the last dot would count as the old extension.
  EXPECT_EQ(with_extension("a.b_GC_content_plot", PlotFormat::Svg), fs::path("a.b_GC_content_plot.svg"));
  EXPECT_EQ(with_extension("x.pdf", PlotFormat::Pdf), fs::path("x.pdf.pdf"));
  EXPECT_EQ(with_extension("x", PlotFormat::Svgz), fs::path("x.svgz"));
}

TEST(PlotFrame, HelpersDrawWhatTheChartsRelyOn) {
  {
    // One legend entry "A" is 46 pixels wide and starts at 477; the sample line, then the label.
    RecordingSurface s;
    DrawingArea area(s);
    draw_legend(area, {{"A", false, {1, 2, 3}}});
    ASSERT_EQ(s.ops.size(), 2u);
    // The label counts as 12 pixels and its sample adds 34, giving the 46; (1000 - 46) / 2 = 477.
    // The sample line is 24 long and the text starts 30 after the entry's left edge.
    EXPECT_EQ(s.ops[0].points, (std::vector<Point>{{477, 653}, {501, 653}}));
    EXPECT_EQ(s.ops[0].style.stroke_width, 2u);
    EXPECT_EQ(s.ops[1].points[0], (Point{507, 653}));
    EXPECT_EQ(s.ops[1].size, 22);
    // A row wider than the canvas starts left of it (the line is clamped, the text is not).
    RecordingSurface wide;
    DrawingArea wa(wide);
    draw_legend(wa, {{std::string(90, 'x'), false, BLACK}});
    ASSERT_EQ(wide.ops.size(), 2u);
    EXPECT_EQ(wide.ops[0].points[0].x, 0);
    // 90 characters at 12.1 pixels make 1089. Integer division gives (1036 - 1159) / 2 = -61, so
    // the text starts at -31. The 36 is on both sides of the subtraction, so it cancels for a
    // single entry.
    EXPECT_EQ(wide.ops[1].points[0].x, (1036 - (1089 + 34 + 36)) / 2 + 30);
  }
  {
    // A 25-pixel dashed line: dashes 0-10 and 16-25.
    RecordingSurface s;
    DrawingArea area(s);
    dashed_polyline(area, {{100, 100}, {125, 100}}, BLACK);
    ASSERT_EQ(s.ops.size(), 2u);
    EXPECT_EQ(s.ops[0].points, (std::vector<Point>{{100, 100}, {110, 100}}));
    // The second dash would run to 26 and is cut at the end of the line.
    EXPECT_EQ(s.ops[1].points, (std::vector<Point>{{116, 100}, {125, 100}}));
    // A segment of length zero draws nothing; one point draws nothing and succeeds.
    s.ops.clear();
    dashed_polyline(area, {{5, 5}, {5, 5}}, BLACK);
    polyline(area, {{5, 5}}, BLACK);
    EXPECT_TRUE(s.ops.empty());
  }
  {
    // Ticks on the frame's edges draw no grid line; the frame is one five-point path.
    RecordingSurface s;
    DrawingArea area(s);
    const Axes axes{110, 60, 970, 515, 0, 100, 0, 50};
    axes.draw_frame(area, {0, 50, 100}, {0, 25, 50});
    ASSERT_EQ(s.ops.size(), 3u);
    // x = 50 is halfway along 0 to 100, so it falls at (110 + 970) / 2 = 540. Of the six ticks
    // only the two middle ones leave a grid line.
    EXPECT_EQ(s.ops[0].points, (std::vector<Point>{{540, 60}, {540, 515}}));
    EXPECT_EQ(s.ops[0].style.color, GRID_GREY);
    // 25 of 0..50 lies 227.5 pixels up, rounded away from zero.
    EXPECT_EQ(s.ops[1].points, (std::vector<Point>{{110, 287}, {970, 287}}));
    EXPECT_EQ(s.ops[2].points.size(), 5u);
  }
  {
    // An empty x range puts every label at the left edge; empty index labels are skipped.
    RecordingSurface s;
    DrawingArea area(s);
    // Both ranges have zero length, so a plain scaling would divide by zero. Every x then maps to
    // the left edge, 110, and every y to the bottom, 515; labels sit 12 pixels below that.
    const Axes flat{110, 60, 970, 515, 3, 3, 0, 0};
    flat.draw_index_ticks(area, {"a", "", "c"});
    flat.draw_x_tick_labels(area, {{9, "9"}});
    ASSERT_EQ(s.ops.size(), 3u);
    for (const auto& op : s.ops) EXPECT_EQ(op.points[0], (Point{110, 527}));
    EXPECT_EQ(s.ops[1].text, "c");
    EXPECT_EQ(flat.y_px(1e9), 515);
  }
  {
    // Points outside the canvas move onto its edges; transparent shapes reach nothing.
    RecordingSurface s;
    DrawingArea area(s);
    area.path({{-5, 800}, {1200, -3}}, {BLACK, 1, false, 1});
    area.rect({-1, -1}, {2000, 2000}, {BLACK, 0.0, true, 1});
    filled_rect(area, {10, 10, 20, 20}, WHITE, &HATCH_GREY);
    // The three operations are the clamped path, the fill and the outline. The rectangle with
    // opacity 0 is not among them.
    ASSERT_EQ(s.ops.size(), 3u);
    EXPECT_EQ(s.ops[0].points, (std::vector<Point>{{0, 703}, {1000, 0}}));
    EXPECT_TRUE(s.ops[1].style.filled);
    // The outline is drawn one pixel inside the filled corners, 10 + 1 and 20 - 1.
    EXPECT_EQ(s.ops[2].points, (std::vector<Point>{{11, 11}, {19, 19}}));
    EXPECT_FALSE(s.ops[2].style.filled);
  }
}

TEST(PlotFrame, ChartRendersToPdfSvgAndCompressedSvg) {
  TempDir dir("forms");
  const SampleChart chart;
  const fs::path pdf = dir.path / "chart.pdf", svg = dir.path / "chart.svg", svgz = dir.path / "chart.svgz";
  render_chart(chart, pdf);
  render_chart(chart, svg);
  render_chart(chart, svgz);

  EXPECT_EQ(read_file(pdf).rfind("%PDF-1.4", 0), 0u);
  EXPECT_EQ(pdf_pages(pdf), 1);
  const std::string info = run("pdfinfo '" + pdf.string() + "'");
  // 1000 x 703 pixels at 0.42276 points each.
  EXPECT_NE(info.find("422.76 x 297.2"), std::string::npos) << info;
  EXPECT_NE(info.find("ASMQUAL full report"), std::string::npos) << info;
  const fs::path pngs = dir.path / "png";
  fs::create_directories(pngs);
  const auto dark = dark_pixels_per_page(pdf, pngs);
  ASSERT_EQ(dark.size(), 1u);
  EXPECT_GT(dark[0], 1000u);

  const std::string text = read_file(svg);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(text.c_str())) << text.substr(0, 200);
  const auto root = doc.document_element();
  EXPECT_STREQ(root.name(), "svg");
  EXPECT_EQ(std::stod(root.attribute("width").value()), 1000);
  EXPECT_EQ(std::stod(root.attribute("height").value()), 703);
  // local-name() matches path elements whether or not they carry a namespace prefix.
  EXPECT_GE(doc.select_nodes("//*[local-name()='path']").size(), 10u);

  const std::string gz = read_file(svgz);
  // A gzip header alone takes 10 bytes, and the assertion also guards the two index reads that
  // follow.
  ASSERT_GE(gz.size(), 10u);
  EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8b);
  // The drawing library numbers its surfaces across the process; the two documents differ only there.
  const std::regex surface_id("surface[0-9]+");
  EXPECT_EQ(std::regex_replace(gunzip(gz), surface_id, "surface"), std::regex_replace(text, surface_id, "surface"));
}

TEST(PlotFrame, PdfPagesMayDifferInSize) {
  TempDir dir("pages");
  const fs::path pdf = dir.path / "report.pdf";
  // The surface outlives the drawing areas: each area covers one page and has to be given that
  // page's size, and the file appears only on finish().
  auto surface = make_pdf_surface(pdf, 1000, 703);
  {
    DrawingArea area(*surface);
    area.fill(WHITE);
    SampleChart{}.draw(area);
  }
  surface->new_page(600, 900);
  {
    // Without the explicit size the area would keep the default canvas of the first page, not the
    // 600 x 900 page just opened.
    DrawingArea area(*surface, 600, 900);
    area.fill(WHITE);
    draw_label(area, "Basic statistics", 20, 20, 24, HAnchor::Left, VAnchor::Top);
  }
  EXPECT_FALSE(fs::exists(pdf));  // nothing is written before the end
  surface->finish();
  EXPECT_EQ(pdf_pages(pdf), 2);
  // pdfinfo prints a size for each page only when given a page range. The second page is 600 *
  // 0.42276 = 253.656 wide and 900 * 0.42276 = 380.484 high.
  const std::string info = run("pdfinfo -f 1 -l 2 '" + pdf.string() + "'");
  EXPECT_NE(info.find("253.656 x 380.484"), std::string::npos) << info;
  const fs::path pngs = dir.path / "png";
  fs::create_directories(pngs);
  const auto dark = dark_pixels_per_page(pdf, pngs);
  ASSERT_EQ(dark.size(), 2u);
  EXPECT_GT(dark[0], 1000u);
  // This page holds a single short label, hence the much lower bar than for the chart.
  EXPECT_GT(dark[1], 20u);
}

TEST(PlotFrame, FailuresLeaveNoPdfOrCompressedFile) {
  TempDir dir("fail");
  SampleChart failing;
  failing.fail = true;
  for (const char* name : {"c.pdf", "c.svgz"}) {
    try {
      render_chart(failing, dir.path / name);
      // ADD_FAILURE records the problem without throwing or returning, so the loop goes on to the
      // next name.
      ADD_FAILURE() << name;
    } catch (const PlotError& e) {
      // The chart's own error comes back unchanged.
      EXPECT_EQ(e.kind(), PlotErrorKind::Drawing);
      EXPECT_EQ(e.top(), "tracé : no data");
    }
    EXPECT_FALSE(fs::exists(dir.path / name)) << name;
  }
  // Writes into a missing folder: a drawing error for PDF and SVG, a file error for the compressed SVG.
  struct Case {
    const char* name;
    PlotErrorKind kind;
    std::string prefix;
  };
  for (const Case& c : {Case{"c.pdf", PlotErrorKind::Drawing, "tracé : backend error: Drawing backend error: "},
                        Case{"c.svgz", PlotErrorKind::Io, "écriture du tracé : "}}) {
    try {
      render_chart(SampleChart{}, dir.path / "missing" / c.name);
      ADD_FAILURE() << c.name;
    } catch (const PlotError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name;
      // rfind with position 0 is a starts-with test; the system's reason follows the prefix and is
      // looked for separately.
      EXPECT_EQ(e.top().rfind(c.prefix, 0), 0u) << e.top();
      EXPECT_NE(e.top().find("No such file"), std::string::npos) << e.top();
    }
  }
  try {
    render_chart(SampleChart{}, dir.path / "missing" / "c.svg");
    ADD_FAILURE();
  } catch (const PlotError& e) {
    EXPECT_EQ(e.kind(), PlotErrorKind::Drawing);
  }
}

}  // namespace orvan::asmqual::plots
