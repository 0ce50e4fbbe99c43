/*
 * Checks how read positions are split into labelled groups, how quality characters turn into means
 * and percentiles, and how limits are read from text. The grouping tests compare label strings
 * rather than group objects, so a label pins both the bounds and the order of its group. Each test
 * builds its own values, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "orvan/readlens/base_groups.hpp"
#include "orvan/readlens/limits.hpp"

namespace orvan::readlens {
namespace {
std::vector<std::string> labels(std::size_t n, bool nogroup, bool expgroup) {
  std::vector<std::string> out;
  for (const auto& g : make_base_groups(n, nogroup, expgroup)) out.push_back(g.label());
  return out;
}
}  // namespace

TEST(BaseGroups, LinearAndExponential) {
  struct Case {
    std::size_t n;
    bool nogroup, expgroup;
    std::size_t count;
    std::string first_grouped, last;
  };
  // The count follows from nine single positions plus the rest cut by width. Length 76 leaves 67
  // positions in pairs: 34 groups, 43 in all, with 76 alone at the end.
  const Case cases[] = {
      {75, false, false, 75, "10", "75"},        {76, false, false, 43, "10-11", "76"},
      {150, false, false, 38, "10-14", "150"},   {151, false, false, 38, "10-14", "150-151"},
      {1000, false, false, 60, "10-19", "1000"}, {76, false, true, 23, "10-14", "75-76"},
      {300, true, true, 300, "10", "300"},
  };
  for (const auto& c : cases) {
    auto l = labels(c.n, c.nogroup, c.expgroup);
    // Stops here on a wrong count, since the fixed indexes below need at least ten labels.
    ASSERT_EQ(l.size(), c.count) << c.n;
    EXPECT_EQ(l[0], "1");
    EXPECT_EQ(l[9], c.first_grouped) << c.n;
    EXPECT_EQ(l.back(), c.last) << c.n;
  }
  auto l1000 = labels(1000, false, false);
  // The first wide group is cut to 10-19 so that later ones start at multiples of 20.
  EXPECT_EQ(l1000[10], "20-39");
  auto e250 = labels(250, false, true);
  // Width changes at position 50 here, while length 76 above keeps fives to its end.
  EXPECT_EQ(e250[16], "45-49");
  EXPECT_EQ(e250[17], "50-59");
  EXPECT_EQ(e250.back(), "250");
  auto e3000 = labels(3000, false, true);
  const std::vector<std::string> tail(e3000.end() - 6, e3000.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"900-999", "1000-1499", "1500-1999", "2000-2499", "2500-2999", "3000"}));
  EXPECT_TRUE(labels(0, false, false).empty());
}

// One group per position stops at kMaxSingleGroups positions: a longer read (a single read of
// a megabase gave a report of gigabytes) is grouped as without the switch.
TEST(BaseGroups, NogroupIsBoundedPerRead) {
  EXPECT_EQ(labels(kMaxSingleGroups, true, false).size(), kMaxSingleGroups);
  for (const std::size_t n : {kMaxSingleGroups + 1, std::size_t{1000000}}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(labels(n, true, false), labels(n, false, false));
    EXPECT_EQ(labels(n, true, true), labels(n, false, true));
    EXPECT_LT(labels(n, true, false).size(), 100u);
  }
}

TEST(QualityCount, PercentilesAndMean) {
  QualityCount q;
  for (int i = 0; i < 40; ++i) q.add(73);
  for (int i = 0; i < 60; ++i) q.add(63);
  // At offset 33 the characters are qualities 40 and 30: (40 * 40 + 60 * 30) / 100 = 34.
  EXPECT_DOUBLE_EQ(q.mean(33), 34.0);
  EXPECT_DOUBLE_EQ(q.percentile(33, 0.5), 30.0);
  EXPECT_DOUBLE_EQ(q.percentile(33, 0.9), 40.0);
  EXPECT_EQ(q.min_char(), 63);
  EXPECT_DOUBLE_EQ(q.percentile(64, 0.5), -1.0);
  QualityCount one;
  one.add(40);
  EXPECT_DOUBLE_EQ(one.percentile(33, 0.99), 0.0);
  q.add(200);  // out of range: not counted
  EXPECT_EQ(q.total, 100u);
}

TEST(Limits, DefaultsAndParsing) {
  auto d = ModuleLimits::load(std::nullopt);
  EXPECT_TRUE(d.is_ignored("kmer"));
  EXPECT_FALSE(d.is_ignored("duplication"));
  EXPECT_EQ(d.get("overrepresented", "warn"), 0.1);
  EXPECT_EQ(d.get("quality_base_median", "error"), 20.0);
  EXPECT_FALSE(d.get("quality_base", "warn"));
  // Covers a comment, CRLF, leading blanks, an extra field, tabs and a line with too few fields,
  // which is skipped.
  auto u = ModuleLimits::parse("# c\r\n  gc_sequence  warn 3 extra\r\ngc_sequence\tignore\t1\nshort line\n");
  EXPECT_EQ(u.get("gc_sequence", "warn"), 3.0);
  EXPECT_TRUE(u.is_ignored("gc_sequence"));
  EXPECT_FALSE(u.get("duplication", "warn"));
  // Unlike a short line, a value that is not a number throws.
  EXPECT_THROW(ModuleLimits::parse("tile warn five\n"), std::exception);
}

}  // namespace orvan::readlens
