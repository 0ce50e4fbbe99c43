/*
 * Feeds a streaming histogram known values and checks its bins, summary, table and chart as they
 * stand after those updates. The expected figures depend on the order of the updates, since early
 * values set the bins that later ones fall into.
 */
#include <gtest/gtest.h>

#include "../molbench-core/src/commands/watch_hist.hpp"

namespace orvan::molbench {
namespace {

TEST(Hist, FirstValuesAndSummary) {
  Hist h("Read length", "termfit", -1);
  h.update(5);
  ASSERT_EQ(h.bin_starts().size(), 1u);
  EXPECT_EQ(h.bin_starts()[0], 5);
  EXPECT_EQ(h.bin_ends()[0], 6);
  // One value gives a bin from 5 to 6 but no summary yet.
  EXPECT_EQ(h.summary(), "");
  EXPECT_NE(h.draw().find(" ApproxMode: 5.5"), std::string::npos);
  h.update(7);
  // The deviation divides by the count: 5 and 7 lie 1 from the mean, so sqrt(2 / 2) = 1.0.
  EXPECT_EQ(h.summary(), "Count: 2 Mean: 6.0 Stdev: 1.0 Min: 5.0 Max: 7.0 Precision: 1 Bins: 1\n");
  ASSERT_EQ(h.bin_starts().size(), 1u);
  EXPECT_EQ(h.bin_ends()[0], 7);
  EXPECT_EQ(h.bin_counts()[0], 2);
}

TEST(Hist, FixedBinsAreClosedOnTheRight) {
  Hist h("x", "fixed", 10);
  h.update(0);
  h.update(100);
  ASSERT_EQ(h.bin_starts().size(), 10u);
  EXPECT_EQ(h.bin_starts()[1], 10);
  // 10 is the shared edge of the first two bins and goes to the left one, which then holds 0, 10
  // and 0.
  h.update(10);
  h.update(0);
  h.update(100);
  EXPECT_EQ(h.bin_counts()[0], 3);
  EXPECT_EQ(h.bin_counts()[9], 2);
  const std::string table = h.dump();
  // The header line takes 26 characters, so a search from 30 finds the end of the first row.
  EXPECT_EQ(table.substr(0, table.find('\n', 30) + 1), "Bin\tBinStart\tBinEnd\tCount\n0\t0.0000\t10.0000\t3\n");
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 11);
}

TEST(Hist, TermfitBinsAndPrecision) {
  Hist h("x", "termfit", -1);
  for (int i = 0; i < 100000; ++i) h.update(static_cast<double>(i % 1000) * 0.001 + (i % 7));
  EXPECT_LE(h.bin_starts().size(), 70u);
  Hist p("x", "fixed", 100);
  p.update(0);
  p.update(1);  // bins of width 0.01: precision 4
  EXPECT_EQ(p.precision(), 4);
  // Every chart starts by clearing the screen and is 21 lines long with one header line.
  const std::string chart = p.draw();
  EXPECT_EQ(chart.rfind("\x1b[2J", 0), 0u);
  EXPECT_EQ(std::count(chart.begin(), chart.end(), '\n'), 21);
}

TEST(Hist, Labels) {
  EXPECT_EQ(auto_label({100, 150, 200}), (std::vector<std::string>{"100.0", "150.0", "200.0"}));
  const auto neg = auto_label({-1, 0.5});
  // A negative label makes the others start with a space.
  EXPECT_EQ(neg[1][0], ' ');
}

}  // namespace
}  // namespace orvan::molbench
