/*
 * Checks two stages of the coverage step: coordinate text parsed into mappings grouped by contig,
 * and mappings grouped by reference reduced to covered bases, mismatches and indels.
 */
#include "orvan/asmqual/ca/coverage.hpp"

#include <gtest/gtest.h>

namespace orvan::asmqual::ca {

TEST(Coverage, CoordinateTextReadBack) {
  const std::string text =
      "1 100 | 1 100 | 100 100 | 100.0 | r c1 | :100\n"
      "5 50 | 60 15 | 46 46 | 99.0 | r c1 | :46 ambiguous\r\n"
      "broken line\n"
      "1 2 | 3 4 | 5 6 | 7 | r c2 | None";
  // The broken line is dropped without an error, and the last record is read although no newline
  // ends it.
  auto t = parse_coords(text);
  ASSERT_EQ(t.size(), 2u);
  ASSERT_EQ(t["c1"].size(), 2u);
  EXPECT_EQ(t["c1"][1].s2, 60);
  EXPECT_EQ(t["c1"][1].cs_tag, std::optional<std::string>(":46"));
  EXPECT_EQ(t["c2"][0].cs_tag, std::optional<std::string>("None"));
}

TEST(Coverage, CoveredBasesMismatchesAndIndels) {
  auto mk = [](std::int64_t s1, std::int64_t e1, std::optional<std::string> cs) {
    Mapping m;
    m.reference = "r";
    m.contig = "c";
    m.s1 = s1;
    m.e1 = e1;
    m.cs_tag = std::move(cs);
    return m;
  };
  const std::unordered_map<std::string, std::int64_t> lengths{{"r", 1000}, {"q", 50}};
  // The two mappings on r share bases 51 to 100, so their union is 150. The reference "absent" has
  // no length: it adds no covered bases, yet its *ag still counts as a mismatch.
  std::map<std::string, std::vector<Mapping>> aligns{
      {"r", {mk(1, 100, "cs:Z::10*an:5-gg:3+t:2*ct*NA"), mk(51, 150, std::nullopt)}},
      {"absent", {mk(1, 10, ":5*ag:4")}}};
  auto f = analyze_coverage(aligns, lengths, {});
  EXPECT_EQ(f.covered_bases, 150);
  EXPECT_EQ(f.mismatches, 2);  // *ct and *ag; *an and *NA involve N (the last is not an operation at all)
  EXPECT_EQ(f.indel_lengths, (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(f.deleted_bases, 2);
  EXPECT_EQ(f.inserted_bases, 1);
  // Position 120 is taken off the 150; 5000 lies beyond the 1000 bases of r and changes nothing.
  auto with_n = analyze_coverage(aligns, lengths, {{"r", {120, 5000}}});
  EXPECT_EQ(with_n.covered_bases, 149);
  // Past the end of the sequence, and over the origin of a circular one.
  auto wrap = analyze_coverage({{"q", {mk(40, 70, ""), mk(45, 5, "")}}}, lengths, {});
  // 40 to 70 is cut at 50, giving 11 bases; 45 to 5 adds only 1 to 5, as 45 to 50 is already
  // covered.
  EXPECT_EQ(wrap.covered_bases, 11 + 5);
  EXPECT_EQ(analyze_coverage({}, lengths, {}).covered_bases, 0);
}

}  // namespace orvan::asmqual::ca
