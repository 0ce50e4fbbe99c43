/*
 * Pins the text forms of a mapping and the small parsers around it. A mapping is written as a
 * coordinate line and read back through a variant that holds either the mapping or a parse error.
 * Further tests cover difference strings, CIGARs, the text of floating-point numbers and the
 * lookup from chromosome to reference.
 */
#include "orvan/asmqual/ca/mapping.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvan::asmqual::ca {

TEST(MappingLine, WritesAndReadsBack) {
  // The brace order is reference, contig, difference string, then the coordinates, lengths and
  // identity, so reordering the fields of Mapping would break these initialisers.
  Mapping m{"chr1", "contig_7", std::string("cs:Z::10*ag:5"), 101, 200, 300, 201, 100, 100, 99.87};
  EXPECT_EQ(m.coords_str(), "101 200 | 300 201 | 100 100 | 99.87 | chr1 contig_7 | cs:Z::10*ag:5");
  EXPECT_EQ(m.display(), "101 200 | 300 201 | 100 100 | 99.87 | chr1 contig_7");
  EXPECT_EQ(m.contigview_report_str("True", "False"), "101\t200\t300\t201\tchr1\tcontig_7\t99.87\tTrue\tFalse");
  auto back = mapping_from_line(m.coords_str());
  ASSERT_TRUE(std::holds_alternative<Mapping>(back));
  EXPECT_EQ(std::get<Mapping>(back), m);

  Mapping none{"r", "c", std::nullopt, 1, 10, 1, 10, 10, 10, 100};
  EXPECT_EQ(none.coords_str(), "1 10 | 1 10 | 10 10 | 100.0 | r c | None");
  // A missing tag does not survive the round trip: it is written as the word None and comes back
  // as that text, not as an empty optional.
  auto nb = std::get<Mapping>(mapping_from_line(none.coords_str()));
  EXPECT_EQ(nb.cs_tag, std::optional<std::string>("None"));
  EXPECT_EQ(nb.idy, 100.0);
  // Tabs and runs of blanks read as single blanks; signs are accepted; extra fields ignored.
  auto spaced = std::get<Mapping>(mapping_from_line("  +5\t\t-3 |  1 2 | 3 4 | 1e2 | r c | x extra  "));
  EXPECT_EQ(spaced.s1, 5);
  EXPECT_EQ(spaced.e1, -3);
  EXPECT_EQ(spaced.idy, 100.0);
}

TEST(MappingLine, Refusals) {
  using K = MappingParseError::Kind;
  struct Case {
    std::string line;
    K kind;
    std::string text;
    std::size_t fields;
  };
  // This line has the full 15 fields, but the 14th is x where a bar belongs, so the separator
  // check refuses it and not the field count.
  const std::string no_bar = "1 2 | 3 4 | 5 6 | 7 | r c x y";
  const Case cases[] = {
      {"", K::TooFewFields, "", 0},
      {"1 2 | 3 4 | 5 6 | 7 | r c |", K::TooFewFields, "", 14},
      {no_bar, K::BadSeparators, no_bar, 0},
      {"1 2 | 3 4 | 5.0 6 | 7 | r c | x", K::BadNumber, "5.0", 0},
      {"1 2 | 3 99999999999999999999 | 5 6 | 7 | r c | x", K::BadNumber, "99999999999999999999", 0},
      {"1 2 | 3 4 | 5 6 | abc | r c | x", K::BadNumber, "abc", 0},
      {"1 2 | 3 4 | 5 6 | 0x5 | r c | x", K::BadNumber, "0x5", 0},
  };
  for (const auto& c : cases) {
    auto r = mapping_from_line(c.line);
    ASSERT_TRUE(std::holds_alternative<MappingParseError>(r)) << c.line;
    const auto& e = std::get<MappingParseError>(r);
    EXPECT_EQ(e.kind, c.kind) << c.line;
    EXPECT_EQ(e.text, c.text) << c.line;
    // The field count is filled only for TooFewFields; the other kinds leave it 0 and carry the
    // offending text instead.
    EXPECT_EQ(e.fields, c.fields) << c.line;
  }
  // The identity accepts nan although it refuses hexadecimal. Only the variant is checked, since
  // NaN never compares equal to itself.
  auto nan = mapping_from_line("1 2 | 3 4 | 5 6 | nan | r c | x");
  ASSERT_TRUE(std::holds_alternative<Mapping>(nan));
}

TEST(MappingHelpers, DifferenceStringsAndCigars) {
  using V = std::vector<std::string>;
  EXPECT_EQ(parse_cs_tag("cs:Z::10*ag:5-tt:3+c:2"), (V{":10", "*ag", ":5", "-tt", ":3", "+c", ":2"}));
  EXPECT_EQ(parse_cs_tag(":0"), (V{":0"}));
  EXPECT_EQ(parse_cs_tag(""), V{});
  // Operation letters must be lower case, so an upper-case pair yields no operation at all.
  EXPECT_EQ(parse_cs_tag("*AG"), V{});
  EXPECT_EQ(parse_cs_tag("cs:Z:*ag*ct"), (V{"*ag", "*ct"}));
  using C = std::vector<std::pair<std::uint64_t, char>>;
  EXPECT_EQ(parse_cigar("10M2I3D4S5=6X7N8H"),
            (C{{10, 'M'}, {2, 'I'}, {3, 'D'}, {4, 'S'}, {5, '='}, {6, 'X'}, {7, 'N'}, {8, 'H'}}));
  // Q is no known operation, so 12Q is skipped and reading goes on at 5M.
  EXPECT_EQ(parse_cigar("cg:Z:12Q5M"), (C{{5, 'M'}}));
  // A count too large for 64 bits becomes 0, while its operation is kept.
  EXPECT_EQ(parse_cigar("99999999999999999999999M"), (C{{0, 'M'}}));
}

TEST(MappingHelpers, NumberTexts) {
  struct Case {
    double v;
    const char* text;
  };
  for (const Case& c :
       {Case{3, "3.0"}, Case{99.5, "99.5"}, Case{100.0, "100.0"}, Case{0.1 + 0.2, "0.30000000000000004"},
        Case{1e21, "1000000000000000000000.0"}, Case{1e-7, "0.0000001"}, Case{-0.0, "-0.0"},
        Case{std::numeric_limits<double>::infinity(), "inf"}, Case{-std::numeric_limits<double>::infinity(), "-inf"},
        Case{std::numeric_limits<double>::quiet_NaN(), "NaN"}}) {
    // Whole values keep a trailing .0, and very large or small ones are written out without an
    // exponent.
    EXPECT_EQ(py_float(c.v), c.text);
  }
}

TEST(MappingHelpers, ChromosomeTable) {
  ChromosomeTable t{{"chr1", "genomeA"}, {"chr2", "genomeA"}, {"p1", "genomeB"}};
  // Two names missing from the table count as the same reference, which also makes an empty table
  // treat every pair as one; a known name beside a missing one differs.
  EXPECT_TRUE(is_same_reference(t, "x", "y"));
  EXPECT_TRUE(is_same_reference({}, "chr1", "p1"));
  EXPECT_FALSE(is_same_reference(t, "chr1", "y"));
  EXPECT_TRUE(is_same_reference(t, "chr1", "chr2"));
  EXPECT_FALSE(is_same_reference(t, "chr1", "p1"));
  EXPECT_EQ(get_ref_by_chromosome(t, "p1"), "genomeB");
  EXPECT_EQ(get_ref_by_chromosome(t, "none"), "");
}

}  // namespace orvan::asmqual::ca
