/*
 * Checks bar and line charts both as data and as drawing. The chart objects built by
 * contigs_gc_chart and coverage_chart are inspected directly, while a hand-filled BarLineChart is
 * drawn through a DrawingArea onto a RecordingSurface, whose recorded operations are compared in
 * canvas pixels. coverage_histogram is judged by what it leaves in a temporary directory. The
 * tests share no state, and a chart that may be absent is asserted before it is dereferenced.
 */
#include "orvan/asmqual/plots/bar_line_chart.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace orvan::asmqual::plots {

namespace fs = std::filesystem;

namespace {

// Selects by kind and colour alone, so any other path in HATCH_GREY would be counted as a hatch
// line too.
std::vector<std::vector<Point>> hatch_lines(const testkit::RecordingSurface& s) {
  std::vector<std::vector<Point>> out;
  for (const auto& op : s.ops)
    if (op.kind == "path" && op.style.color == HATCH_GREY) out.push_back(op.points);
  return out;
}

}  // namespace

TEST(BarLineChart, HatchLinesEndAtTheTopRightCorner) {
  // x 0..86 over 860 pixels: 10 pixels per unit; y 0..455 over 455 pixels.
  BarLineChart chart;
  chart.x_range = {0, 86};
  chart.y_top = 455;
  // The bar covers x 10..12 and y 0..30, which is pixels 210..230 across and 515 up to 485. Its
  // outline shares the hatch colour, so the count of three below also requires that the outline is
  // not recorded as a path.
  chart.bars.push_back({10, 30, 2, 0, {1, 2, 3}, HATCH_GREY, false, true});
  chart.lines.push_back({{{50, 100}}, -4, {9, 9, 9}});  // one point: a marker, no segment
  testkit::RecordingSurface s;
  DrawingArea area(s);
  chart.draw(area);
  const auto lines = hatch_lines(s);
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Feet are 9 pixels apart: 210, 219 and 228. The next, 237, would lie beyond the right edge at
    // 230.
    EXPECT_EQ(lines[i][0], (Point{static_cast<std::int32_t>(210 + 9 * i), 515}));
    EXPECT_EQ(lines[i][1], (Point{230, 485}));
  }
  std::size_t circles = 0, segments = 0;
  for (const auto& op : s.ops) {
    if (op.kind == "circle") {
      ++circles;
      EXPECT_EQ(op.points[1].x, 0);  // the negative radius counts as 0
    }
    if (op.kind == "path" && op.style.color == (Rgb{9, 9, 9})) ++segments;
  }
  EXPECT_EQ(circles, 1u);
  EXPECT_EQ(segments, 0u);
}

TEST(BarLineChart, ContigsGcBarsSpanFivePercent) {
  struct Case {
    std::vector<std::int64_t> counts;
    double y_top;
  };
  // The expected tops match the largest count times 1.1, rounded up, with 5 when there is nothing
  // to show. 100 gives 111 because 100 * 1.1 in doubles lands just above 110.
  for (const Case& c : {Case{{0, 0}, 5}, Case{{3, 10}, 11}, Case{{100, 7}, 111}, Case{{}, 5}}) {
    const ContigsGc d{{40, 45, 50}, c.counts};
    const auto chart = contigs_gc_chart("asm", d, 14);
    EXPECT_EQ(chart.y_top, c.y_top);
    EXPECT_EQ(chart.bars.size(), c.counts.size());
    EXPECT_EQ(chart.title, "asm GC content");
    for (const auto& b : chart.bars) {
      EXPECT_EQ(b.width, 5);
      // Colour index 14 wraps round to the second palette entry.
      EXPECT_EQ(b.fill, ASSEMBLY_COLORS[1]);
      EXPECT_FALSE(b.outline || b.hatched || b.centered);
    }
  }
}

TEST(BarLineChart, CoverageLabelsEveryStepAndMarksTheOffsetBin) {
  testkit::TempDir dir("coverage");
  // No values anywhere: no chart and no file.
  EXPECT_FALSE(coverage_chart({}, "t", 1, true, 0, 0, std::nullopt));
  const std::vector<CoverageValues> empty{{"a", {}, 0}};
  EXPECT_FALSE(coverage_chart(empty, "t", 1, true, 0, 0, std::nullopt));
  coverage_histogram(empty, dir.path / "coverage_histogram", "t", 1, true, 0, 0, std::nullopt, PlotFormat::Pdf);
  EXPECT_TRUE(fs::is_empty(dir.path));

  // 25 bins, no offset or cap: every second position is labelled.
  std::vector<std::int64_t> values(25);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int64_t>(1000 * (i + 1));
  const std::vector<CoverageValues> one{{"a", values, 0}};
  const auto plain = coverage_chart(one, "t", 10, true, 0, 0, std::nullopt);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(plain->x_labels);
  const auto& labels = *plain->x_labels;
  ASSERT_EQ(labels.size(), 25u);
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i], i % 2 ? "" : std::to_string(10 * i)) << i;
  EXPECT_EQ(plain->bars.size(), 25u);
  EXPECT_EQ(plain->y_scale, 25000);
  // A tenth above the largest count, 25000.
  EXPECT_DOUBLE_EQ(plain->y_top, 27500);

  // With an offset the first bin sits at 0, two wide, hatched and outlined, labelled "0".
  const auto shifted = coverage_chart(one, "t", 10, true, 0, 5, std::nullopt);
  ASSERT_TRUE(shifted);
  const Bar& first = shifted->bars.front();
  EXPECT_EQ(first.x, 0);
  EXPECT_EQ(first.width, 2);
  EXPECT_TRUE(first.hatched);
  EXPECT_EQ(first.outline, HATCH_GREY);
  // The second bar starts where the double-width first one ends.
  EXPECT_EQ(shifted->bars[1].x, 2);
  EXPECT_EQ(shifted->x_labels->front(), "0");

  // Several assemblies draw lines with markers of radius 3, the last point one further right.
  const std::vector<CoverageValues> two{{"a", {5, 6, 7}, 0}, {"b", {1, 2}, 1}};
  const auto lines = coverage_chart(two, "t", 1, false, 0, 0, std::nullopt);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->lines.size(), 2u);
  EXPECT_EQ(lines->lines[0].points, (DataPoints{{0.5, 5}, {1.5, 6}, {3.5, 7}}));
  // The shorter series stays at 1.5: the shift applies to the final bin of the longest series,
  // which this one does not reach.
  EXPECT_EQ(lines->lines[1].points, (DataPoints{{0.5, 1}, {1.5, 2}}));
  EXPECT_EQ(lines->lines[0].marker_radius, 3);
  EXPECT_EQ(lines->legend.size(), 2u);

  coverage_histogram(one, dir.path / "a_coverage_histogram", "t", 10, true, 0, 0, std::nullopt, PlotFormat::Pdf);
  EXPECT_EQ(testkit::pdf_pages(dir.path / "a_coverage_histogram.pdf"), 1);
}

}  // namespace orvan::asmqual::plots
