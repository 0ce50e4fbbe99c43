#include "orvan/asmqual/plots/length_charts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <pugixml.hpp>
#include <regex>

#include "orvan/asmqual/plots/pdf.hpp"
#include "support.hpp"

namespace orvan::asmqual::plots {

namespace fs = std::filesystem;

namespace {

// The texts drawn, in order.
std::vector<std::string> texts_of(const testkit::RecordingSurface& s) {
  std::vector<std::string> out;
  for (const auto& op : s.ops)
    if (op.kind == "text" || op.kind == "vtext") out.push_back(op.text);
  return out;
}

bool has_text(const testkit::RecordingSurface& s, const std::string& t) {
  const auto all = texts_of(s);
  return std::find(all.begin(), all.end(), t) != all.end();
}

// Colours of the width-2 paths drawn, in order (the curves and legend samples).
std::vector<Rgb> curve_colours(const testkit::RecordingSurface& s) {
  std::vector<Rgb> out;
  for (const auto& op : s.ops)
    if (op.kind == "path" && op.style.stroke_width == 2) out.push_back(op.style.color);
  return out;
}

}  // namespace

TEST(LengthCharts, CumulativeCurvesStartAtZeroAndTheReferenceRunsToTheEdge) {
  const std::vector<AssemblyLengths> asm_list{{"a", {3, 10, 5}, 0}, {"empty", {}, 1}};
  const std::vector<std::uint64_t> ref{20, 1, 1, 1, 1};
  const auto c = CumulativeChart("t", asm_list, &ref).compute();
  ASSERT_EQ(c.series.size(), 3u);
  EXPECT_EQ(c.series[0], (DataPoints{{0, 0}, {1, 10}, {2, 15}, {3, 18}}));
  EXPECT_EQ(c.series[1], (DataPoints{{0, 0}}));
  // More reference sequences than contigs: the axis reaches 5 and the last point repeats the total.
  EXPECT_EQ(c.series[2], (DataPoints{{0, 0}, {1, 20}, {2, 21}, {3, 22}, {4, 23}, {5, 24}, {5, 24}}));
  EXPECT_EQ(c.largest_x, 5);
  const std::vector<std::uint64_t> short_ref{7};
  const auto d = CumulativeChart("t", asm_list, &short_ref).compute();
  EXPECT_EQ(d.series[2], (DataPoints{{0, 0}, {1, 7}, {3, 7}}));
  EXPECT_EQ(d.largest_x, 3);

  testkit::RecordingSurface s;
  DrawingArea area(s);
  CumulativeChart("Cumulative length", asm_list, &ref).draw(area);
  // The empty assembly keeps its legend entry; the reference is dashed black with a solid sample.
  EXPECT_TRUE(has_text(s, "a"));
  EXPECT_TRUE(has_text(s, "empty"));
  EXPECT_TRUE(has_text(s, "Reference"));
  EXPECT_TRUE(has_text(s, "Contig index"));
  EXPECT_TRUE(has_text(s, "Cumulative length (bp)"));
  const auto colours = curve_colours(s);
  ASSERT_FALSE(colours.empty());
  EXPECT_EQ(colours.front(), ASSEMBLY_COLORS[0]);
  EXPECT_EQ(colours.back(), BLACK);  // the legend sample of the reference
}

TEST(LengthCharts, NxStepsCoverTheBaseLength) {
  const std::vector<AssemblyLengths> asm_list{{"none", {}, 0}, {"a", {40, 60}, 13}, {"b", {50}, 14}};
  // Base lengths index all assemblies, the empty one too; those beyond the list use their own total.
  const std::vector<std::uint64_t> bases{999, 200};
  const auto pts = NxChart("NGx", asm_list, &bases).points();
  ASSERT_EQ(pts.size(), 2u);
  const DataPoints a{{0, 60}, {1e-10, 60}, {30, 60}, {30 + 1e-10, 40}, {50, 40}, {50 + 1e-10, 0}};
  const DataPoints b{{0, 50}, {1e-10, 50}, {100, 50}, {100 + 1e-10, 0}};
  EXPECT_EQ(pts[0], a);
  EXPECT_EQ(pts[1], b);
  const auto own = NxChart("Nx", asm_list, nullptr).points();
  EXPECT_EQ(own[0][2], (std::pair<double, double>{60, 60}));

  testkit::RecordingSurface s;
  DrawingArea area(s);
  NxChart("Nx", asm_list, nullptr).draw(area);
  EXPECT_FALSE(has_text(s, "none"));
  EXPECT_TRUE(has_text(s, "Contig length (bp)"));
  // Colour indices 13 and 14 wrap to the first two colours; the empty assembly takes none.
  const auto colours = curve_colours(s);
  ASSERT_EQ(colours.size(), 4u);  // two curves, two legend samples
  EXPECT_EQ(colours[0], (Rgb{0xe3, 0x1a, 0x1c}));
  EXPECT_EQ(colours[1], (Rgb{0x1f, 0x78, 0xb4}));
}

// The y-axis title reads from the bottom up left of the widest tick label, within the plot's height
// and the canvas: drawn across, it ran over the plot.
TEST(LengthCharts, YAxisTitleStandsBesideThePlot) {
  const std::vector<AssemblyLengths> asm_list{{"a", {4'900'000, 120'000, 3'000}, 0}, {"b", {4'000}, 1}};
  const int font = select_font("sans-serif", FontStyle::Normal);
  for (int kind = 0; kind < 2; ++kind) {
    testkit::RecordingSurface s;
    DrawingArea area(s);
    if (kind == 0)
      CumulativeChart("Cumulative length", asm_list, nullptr).draw(area);
    else
      NxChart("Nx", asm_list, nullptr).draw(area);
    double widest_tick = 0;
    for (const auto& op : s.ops)
      if (op.kind == "text" && op.h == HAnchor::Right)
        widest_tick = std::max(widest_tick, measure_px(font, op.size, op.text));
    ASSERT_GT(widest_tick, 0);
    int titles = 0;
    for (const auto& op : s.ops) {
      if (op.kind != "vtext") continue;
      ++titles;
      const Point c = op.points.at(0);
      const double along = measure_px(font, op.size, op.text);
      EXPECT_GE(c.x - 0.7 * op.size, 0) << op.text;
      EXPECT_LT(c.x + 0.5 * op.size, 110 - 12 - widest_tick) << op.text;
      EXPECT_GE(c.y - along / 2, 60) << op.text;
      EXPECT_LE(c.y + along / 2, 515) << op.text;
    }
    EXPECT_EQ(titles, 1) << kind;
  }
}

// The y-axis title of a chart file as a reader of the PDF finds it (its words' boxes from the
// document, page coordinates from the top): it reads bottom-up, left of the tick labels and within
// their height.
TEST(LengthCharts, PdfYAxisTitleReadsBottomUpBesideTheTicks) {
  if (std::system("pdftotext -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  testkit::TempDir dir("ytitle");
  const std::vector<AssemblyLengths> asm_list{{"a", {8'000, 5'000, 3'000}, 0}};
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    const fs::path file = dir.path / (kind == 0 ? "Nx_plot.pdf" : "cumulative_plot.pdf");
    if (kind == 0)
      nx_plot(asm_list, nullptr, dir.path / "Nx_plot", "Nx", PlotFormat::Pdf);
    else
      cumulative_plot(asm_list, nullptr, dir.path / "cumulative_plot", "Cumulative length", PlotFormat::Pdf);
    struct Word {
      std::string text;
      double x0, y0, x1, y1;
    };
    std::vector<Word> words;
    const std::string xml = testkit::run("pdftotext -bbox '" + file.string() + "' -");
    static const std::regex word_re(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (std::sregex_iterator it(xml.begin(), xml.end(), word_re), end; it != end; ++it)
      words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    // The leftmost word of that text (the chart's own title may share it).
    const auto find = [&](const std::string& text) -> const Word* {
      const Word* found = nullptr;
      for (const auto& w : words)
        if (w.text == text && (!found || w.x0 < found->x0)) found = &w;
      return found;
    };
    // The y tick labels: numbers right-aligned on one edge, the leftmost such column.
    std::map<long, std::vector<const Word*>> columns;
    for (const auto& w : words)
      if (!w.text.empty() && w.text.find_first_not_of("0123456789.") == std::string::npos)
        columns[std::lround(w.x1 * 10)].push_back(&w);
    const std::vector<const Word*>* ticks = nullptr;
    for (const auto& [edge, column] : columns)
      if (column.size() >= 2 && !ticks) ticks = &column;
    ASSERT_TRUE(ticks) << xml;
    double tick_left = 1e9, tick_top = 1e9, tick_bottom = 0;
    for (const Word* w : *ticks) {
      tick_left = std::min(tick_left, w->x0);
      tick_top = std::min(tick_top, w->y0);
      tick_bottom = std::max(tick_bottom, w->y1);
    }
    const std::vector<std::string> title = {kind == 0 ? "Contig" : "Cumulative", "length", "(kbp)"};
    const Word* before = nullptr;
    for (const auto& text : title) {
      SCOPED_TRACE(text);
      const Word* w = find(text);
      ASSERT_TRUE(w) << xml;
      EXPECT_GT(w->y1 - w->y0, w->x1 - w->x0);  // standing
      EXPECT_LT(w->x1, tick_left);
      EXPECT_GE(w->y0, tick_top);
      EXPECT_LE(w->y1, tick_bottom);
      // Each word above the one before it.
      if (before) {
        EXPECT_LE(w->y1, before->y0 + 0.5);
      }
      before = w;
    }
  }
}

TEST(LengthCharts, EmptyChartsKeepTheirAxes) {
  const std::vector<AssemblyLengths> none;
  for (int kind = 0; kind < 2; ++kind) {
    testkit::RecordingSurface s;
    DrawingArea area(s);
    if (kind == 0)
      CumulativeChart("c", none, nullptr).draw(area);
    else
      NxChart("n", none, nullptr).draw(area);
    // y runs from 0 to 5; x to 1 (cumulative) or 100 (Nx); no legend.
    const auto t = texts_of(s);
    for (const char* label : {"0", "1", "2", "3", "4", "5"}) EXPECT_TRUE(has_text(s, label)) << kind << label;
    EXPECT_EQ(has_text(s, "100"), kind == 1);
    EXPECT_TRUE(curve_colours(s).empty()) << kind;
  }
  // All lengths zero: the y axis still runs to 5 and nothing divides by zero into a crash.
  const std::vector<AssemblyLengths> zeros{{"z", {0, 0}, 0}};
  testkit::RecordingSurface s;
  DrawingArea area(s);
  NxChart("n", zeros, nullptr).draw(area);
  CumulativeChart("c", zeros, nullptr).draw(area);
  EXPECT_TRUE(has_text(s, "5"));
}

TEST(LengthCharts, TickLabelsAndUnitsShareTheirThresholds) {
  struct Case {
    double max_y;
    const char* label;
    double tick;
    const char* tick_label;
  };
  for (const Case& c :
       {Case{5000, "Contig length (bp)", 4000, "4000"}, Case{5001, "Contig length (kbp)", 4000, "4"},
        Case{5000000, "Contig length (kbp)", 250000, "250"}, Case{5000001, "Contig length (Mbp)", 3500000, "3"}}) {
    EXPECT_EQ(length_ylabel("Contig length", c.max_y), c.label);
    EXPECT_EQ(y_tick_labels({c.tick}, c.max_y, true)[0].second, c.tick_label) << c.max_y;
    EXPECT_EQ(y_tick_labels({c.tick}, c.max_y, false)[0].second, std::to_string(static_cast<long>(c.tick)));
  }
  EXPECT_EQ(length_ylabel("# misassemblies", 1e9), "# misassemblies");
  // One contig per assembly: ticks 0, 0.2, ... 1 truncate to five "0" and one "1".
  std::vector<std::string> labels;
  for (const auto& [v, l] : int_x_ticks(nice_ticks(0, 1, 6))) labels.push_back(l);
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "0", "0", "0", "0", "1"}));
  const auto odd = int_x_ticks({std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300, -2.7});
  EXPECT_EQ(odd[0].second, "0");
  EXPECT_EQ(odd[1].second, "9223372036854775807");
  EXPECT_EQ(odd[2].second, "-9223372036854775808");
  EXPECT_EQ(odd[3].second, "-2");
  const auto entries = legend_entries({{"x", {1, 2, 3}}});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].dashed);
}

// An SVG chart's texts are text elements with their position, anchors, family, size, opacity and
// colour as attributes (the sizes carried at 1/1.24 of the canvas pixels): the title centred at
// the top, the tick labels under the plot and right-aligned beside it, the axis labels, the legend
// left-aligned. Assembly names that open markup or are not UTF-8 stay readable text of a
// well-formed document.
TEST(LengthCharts, SvgTextsAreTextElements) {
  testkit::TempDir dir("svgtext");
  const std::vector<AssemblyLengths> assemblies{{"a<b>&c", {300, 200, 100}, 0}, {"x\xff\x01y", {250}, 1}};
  for (const PlotFormat format : {PlotFormat::Svg, PlotFormat::Svgz}) {
    nx_plot(assemblies, nullptr, dir.path / "Nx_plot", "Nx", format);
    const fs::path file = with_extension(dir.path / "Nx_plot", format);
    const std::string text =
        format == PlotFormat::Svg ? testkit::read_file(file) : testkit::gunzip(testkit::read_file(file));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str())) << text.substr(0, 300);
    // Each text as "content x y dy anchor size-in-canvas-pixels [transform]".
    std::vector<std::string> seen;
    for (const auto& node : doc.select_nodes("//*[local-name()='text']")) {
      const pugi::xml_node t = node.node();
      SCOPED_TRACE(t.text().get());
      EXPECT_STREQ(t.attribute("font-family").value(), "sans-serif");
      EXPECT_STREQ(t.attribute("opacity").value(), "1");
      EXPECT_STREQ(t.attribute("fill").value(), "#000000");
      const double size = std::stod(t.attribute("font-size").value()) * 1.24;
      EXPECT_NEAR(size, std::round(size), 1e-9);
      std::string one = std::string(t.text().get()) + " " + t.attribute("x").value() + " " + t.attribute("y").value() +
                        " " + t.attribute("dy").value() + " " + t.attribute("text-anchor").value() + " " +
                        std::to_string(static_cast<int>(std::round(size)));
      if (!t.attribute("transform").empty()) one += std::string(" ") + t.attribute("transform").value();
      seen.push_back(one);
    }
    // The title, the x label, 6 x ticks, 4 y ticks, the y label and two legend entries.
    EXPECT_EQ(seen.size(), 15u) << text;
    for (const std::string want :
         {"Nx 500 16 0.76em middle 28", "x 540 559 0.76em middle 28", "0 110 527 0.76em middle 20",
          "100 970 527 0.76em middle 20", "100 98 377 0.5ex end 20", "300 98 101 0.5ex end 20",
          "Contig length (bp) 26 287 0.5ex middle 28 rotate(-90, 26, 287)", "a<b>&c 417 653 0.5ex start 22",
          "x\xEF\xBF\xBD\xEF\xBF\xBDy 560 653 0.5ex start 22"}) {
      EXPECT_NE(std::find(seen.begin(), seen.end(), want), seen.end()) << want << "\n" << text;
    }
  }
}

TEST(LengthCharts, PlotFunctionsAppendTheFormatsExtension) {
  testkit::TempDir dir("lenplot");
  const std::vector<AssemblyLengths> asm_list{{"a", {300, 200, 100}, 0}};
  nx_plot(asm_list, nullptr, dir.path / "Nx_plot", "Nx", PlotFormat::Svg);
  cumulative_plot(asm_list, nullptr, dir.path / "cumulative_plot", "Cumulative length", PlotFormat::Pdf);
  EXPECT_TRUE(fs::exists(dir.path / "Nx_plot.svg"));
  EXPECT_TRUE(fs::exists(dir.path / "cumulative_plot.pdf"));
}

}  // namespace orvan::asmqual::plots
