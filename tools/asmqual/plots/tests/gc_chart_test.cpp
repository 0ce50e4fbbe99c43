#include "orvan/asmqual/plots/gc_chart.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace orvan::asmqual::plots {

namespace {

std::vector<const testkit::RecordingSurface::Op*> curves_of(const testkit::RecordingSurface& s) {
  std::vector<const testkit::RecordingSurface::Op*> out;
  for (const auto& op : s.ops)
    if (op.kind == "path" && op.style.stroke_width == 2) out.push_back(&op);
  return out;
}

std::size_t count_text(const testkit::RecordingSurface& s, const std::string& t) {
  return static_cast<std::size_t>(std::count_if(s.ops.begin(), s.ops.end(), [&](const auto& op) {
    return (op.kind == "text" || op.kind == "vtext") && op.text == t;
  }));
}

}  // namespace

TEST(GcChart, EmptyPercentagesSitJustAboveTheAxis) {
  // Counts 0, 3, 4, 0 over 0..3 %, and a longer count list than value list.
  const GcDistribution d{{0, 1, 2, 3}, {0, 3, 4, 0, 99}};
  EXPECT_EQ(gc_points(d), (DataPoints{{0, 0.1}, {1, 3}, {2, 4}, {3, 0.1}}));
  const std::vector<GcSeries> series{{"asm", d, 13}};
  testkit::RecordingSurface s;
  DrawingArea area(s);
  GcChart("GC content", series, nullptr).draw(area);
  // Largest count 4: the axis runs to 5, so 0.1 maps 9 pixels above the bottom (515).
  const auto curves = curves_of(s);
  ASSERT_EQ(curves.size(), 2u);  // the curve and its legend sample
  EXPECT_EQ(curves[0]->style.color, ASSEMBLY_COLORS[0]);
  ASSERT_EQ(curves[0]->points.size(), 4u);
  EXPECT_EQ(curves[0]->points[0], (Point{110, 506}));
  EXPECT_EQ(curves[0]->points[2], (Point{127, 515 - 364}));
  EXPECT_EQ(count_text(s, "5"), 1u);
  EXPECT_EQ(count_text(s, "# windows"), 1u);  // no unit on a count axis
  EXPECT_EQ(count_text(s, "GC (%)"), 1u);

  // With a tall axis the empty percentages fall onto it.
  const std::vector<GcSeries> tall{{"asm", {{0, 1}, {0, 200}}, 0}};
  testkit::RecordingSurface t;
  DrawingArea ta(t);
  GcChart("GC content", tall, nullptr).draw(ta);
  EXPECT_EQ(curves_of(t)[0]->points[0], (Point{110, 515}));
}

TEST(GcChart, ReferenceAloneIsOneDashedBlackCurve) {
  const std::vector<GcSeries> none;
  const GcDistribution ref{{40, 50, 60}, {10, 30, 10}};
  testkit::RecordingSurface s;
  DrawingArea area(s);
  GcChart("GC content", none, &ref).draw(area);
  const auto curves = curves_of(s);
  ASSERT_GT(curves.size(), 2u);  // dashes, then the legend sample
  for (const auto* c : curves) {
    EXPECT_EQ(c->style.color, BLACK);
    EXPECT_EQ(c->points.size(), 2u);
  }
  EXPECT_EQ(count_text(s, "Reference"), 1u);

  testkit::RecordingSurface e;
  DrawingArea ea(e);
  GcChart("GC content", none, nullptr).draw(ea);
  EXPECT_TRUE(curves_of(e).empty());
  EXPECT_EQ(count_text(e, "100"), 1u);
}

}  // namespace orvan::asmqual::plots
