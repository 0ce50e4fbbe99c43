/*
 * Checks the misassembly bar chart and the FRC step curve in two stages: the computed geometry is
 * compared number by number, then the chart is drawn onto a surface that records operations.
 * Recorded output is judged mainly by its text, so two helpers reduce a recording to its strings.
 * The last test goes through the plotting functions to real files and asks only for one PDF page
 * and an existing SVG.
 */
#include "orvan/asmqual/plots/misassembly_charts.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support.hpp"

namespace orvan::asmqual::plots {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> drawn_texts(const testkit::RecordingSurface& s) {
  std::vector<std::string> out;
  for (const auto& op : s.ops)
    if (op.kind == "text" || op.kind == "vtext") out.push_back(op.text);
  return out;
}

// Matches a whole drawn string, so the four leading spaces of a legend label count, and a search
// for "5" is not satisfied by "50".
bool drew(const testkit::RecordingSurface& s, const std::string& t) {
  const auto all = drawn_texts(s);
  return std::find(all.begin(), all.end(), t) != all.end();
}

}  // namespace

TEST(MisassembliesChart, GroupedBarsAndStacks) {
  // A count of 0 and a missing count both give no bar: a has kinds 1 and 2, b has kind 0, and c is
  // a name with nothing above it.
  const std::vector<MisassemblyCounts> counts{
      {0, 2, 3, std::nullopt, "a"}, {1, 0, 0, 0, "b"}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "c"}};
  const auto bars = MisassembliesChart("Misassemblies", counts).bars();
  // Kind 0 of b, kind 1 of a, kind 2 of a, then a's stack (translocations 0-2, inversions 2-5).
  ASSERT_EQ(bars.size(), 5u);
  struct Want {
    double x, height, base;
    Rgb fill;
  };
  // Groups are centred on the record's 1-based position, with kinds 0.07 apart: b is second, so
  // its kind 0 stands at 2 - 0.14. The stack takes the slot at +0.14 and repeats the colours of
  // its kinds.
  const std::vector<Want> want{{2 - 0.14, 1, 0, ASSEMBLY_COLORS[0]},
                               {1 - 0.07, 2, 0, ASSEMBLY_COLORS[1]},
                               {1, 3, 0, ASSEMBLY_COLORS[2]},
                               {1.14, 2, 0, ASSEMBLY_COLORS[1]},
                               {1.14, 3, 2, ASSEMBLY_COLORS[2]}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_DOUBLE_EQ(bars[i].x, want[i].x) << i;
    EXPECT_EQ(bars[i].height, want[i].height) << i;
    EXPECT_EQ(bars[i].base, want[i].base) << i;
    EXPECT_EQ(bars[i].fill, want[i].fill) << i;
    EXPECT_EQ(bars[i].width, 0.05);
    EXPECT_TRUE(bars[i].centered);
  }
  testkit::RecordingSurface s;
  DrawingArea area(s);
  MisassembliesChart("Misassemblies", counts).draw(area);
  // Only the kinds some record has reach the legend; every name stands under its group.
  EXPECT_TRUE(drew(s, "    # relocations"));
  EXPECT_TRUE(drew(s, "    # inversions"));
  EXPECT_FALSE(drew(s, "    # interspecies translocations"));
  for (const char* name : {"a", "b", "c"}) EXPECT_TRUE(drew(s, name)) << name;
}

TEST(MisassembliesChart, NoCountsKeepTheNamesAndAFiveHighAxis) {
  const std::vector<MisassemblyCounts> counts{{0, 0, std::nullopt, 0, "x"}, {std::nullopt, 0, 0, 0, "y"}};
  EXPECT_TRUE(MisassembliesChart("t", counts).bars().empty());
  testkit::RecordingSurface s;
  DrawingArea area(s);
  MisassembliesChart("t", counts).draw(area);
  EXPECT_TRUE(drew(s, "x"));
  EXPECT_TRUE(drew(s, "y"));
  EXPECT_TRUE(drew(s, "5"));
  EXPECT_FALSE(drew(s, "    # relocations"));
  for (const auto& op : s.ops) EXPECT_NE(op.kind, "rect");
}

TEST(FrcChart, BudgetsTakeTheBestRatiosThatFit) {
  const std::vector<FrcInput> inputs{
      {"a", {1000, 500, 900}, {1, 1, 3}, 0}, {"flat", {300, 700}, {0, 0}, 1}, {"none", {}, {1}, 2}};
  const FrcChart chart("FRCurve (misassemblies)", inputs, 10000);
  const auto drawn = chart.drawn_series();
  ASSERT_EQ(drawn.size(), 2u);
  const auto pts = chart.points(inputs[0], 6);
  ASSERT_EQ(pts.size(), 12u);
  // Percent of 10000 bases reached at budgets 0 to 5. Contigs rank by length per feature: 1000/1,
  // 500/1, then 900/3. At budget 4 the pair 1000 + 900 would give 19, but 500 ranks before 900 and
  // leaves only 2 features to spend, so the value stays 15.
  const std::vector<double> coverage{0, 10, 15, 15, 15, 24};
  for (std::size_t b = 0; b < coverage.size(); ++b) {
    // Two points per budget make a flat step from b to b + 1.
    EXPECT_EQ(pts[2 * b], (std::pair<double, double>{double(b), coverage[b]})) << b;
    EXPECT_EQ(pts[2 * b + 1], (std::pair<double, double>{double(b + 1), coverage[b]})) << b;
  }
  // Contigs without features fit even budget 0: (300 + 700) / 10000 is 10 percent throughout.
  for (const auto& p : chart.points(inputs[1], 6)) EXPECT_EQ(p.second, 10);

  testkit::RecordingSurface s;
  DrawingArea area(s);
  chart.draw(area);
  EXPECT_TRUE(drew(s, "Feature space"));
  EXPECT_TRUE(drew(s, "Genome coverage (%)"));
  EXPECT_TRUE(drew(s, "100"));
  EXPECT_FALSE(drew(s, "none"));

  // Coverage past the genome size raises the axis; a genome size of 0 still draws.
  const std::vector<FrcInput> big{{"big", {30000}, {0}, 0}};
  testkit::RecordingSurface t;
  DrawingArea ta(t);
  FrcChart("t", big, 10000).draw(ta);
  EXPECT_TRUE(drew(t, "300"));
  testkit::RecordingSurface z;
  DrawingArea za(z);
  FrcChart("t", inputs, 0).draw(za);
}

TEST(FrcChart, PlotsRenderToFiles) {
  testkit::TempDir dir("frc");
  const std::vector<FrcInput> inputs{{"a", {1000, 500}, {1, 0}, 0}};
  frc_plot(inputs, 2000, dir.path / "misassemblies_frcurve_plot", "misassemblies", PlotFormat::Pdf);
  const std::vector<MisassemblyCounts> counts{{1, 2, 0, 0, "a"}};
  misassemblies_plot(counts, dir.path / "misassemblies_plot", "Misassemblies", PlotFormat::Svg);
  EXPECT_EQ(testkit::pdf_pages(dir.path / "misassemblies_frcurve_plot.pdf"), 1);
  EXPECT_TRUE(fs::exists(dir.path / "misassemblies_plot.svg"));
}

}  // namespace orvan::asmqual::plots
