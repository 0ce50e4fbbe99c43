/*
 * Pins which range texts parse_range_spec accepts, the exact message for each refusal, and how
 * GenomeWords uses leading words to tell when another genome begins. Refusals are compared as
 * whole strings through spec_error, so rewording a message breaks these tests.
 */
#include <gtest/gtest.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/head_genome_cmd.hpp"
#include "../molbench-core/src/commands/range_cmd.hpp"

namespace orvan::molbench {
namespace {

// Folds both outcomes into one string, so a text that parses when it should not shows up as
// "accepted" in the mismatch. Exceptions other than base::Error pass through and fail the test.
std::string spec_error(const std::string& text) {
  try {
    parse_range_spec(text);
  } catch (const base::Error& e) {
    return e.top();
  }
  return "accepted";
}

TEST(RangeSpec, AcceptedFormsAndTheirValues) {
  using P = std::pair<std::int64_t, std::int64_t>;
  EXPECT_EQ(parse_range_spec("1:10"), P(1, 10));
  EXPECT_EQ(parse_range_spec("+2:3"), P(2, 3));
  // A third field is dropped without an error: "1:2:9" yields (1, 2).
  EXPECT_EQ(parse_range_spec("1:2:9"), P(1, 2));
  // A positive start may exceed a positive end, so callers cannot assume start <= end; the
  // negative counterpart "-2:-3" is refused below.
  EXPECT_EQ(parse_range_spec("5:3"), P(5, 3));
  EXPECT_EQ(parse_range_spec("7:-1"), P(7, -1));
  EXPECT_EQ(parse_range_spec("-3:-3"), P(-3, -3));
  EXPECT_EQ(parse_range_spec("-9223372036854775808:-1"), P(std::numeric_limits<std::int64_t>::min(), -1));
}

TEST(RangeSpec, RefusalsNameTheirReason) {
  const std::string invalid = ". type \"molbench range -h\" for more examples";
  struct Case {
    std::string text, want;
  };
  const Case cases[] = {
      {"5:", "invalid range: 5:" + invalid},
      {":5", "invalid range: :5" + invalid},
      {"-o", "invalid range: -o" + invalid},
      {"a1:2", "strconv.Atoi: parsing \"a1\": invalid syntax"},
      {" 1:2", "strconv.Atoi: parsing \" 1\": invalid syntax"},
      {"1:2x", "strconv.Atoi: parsing \"2x\": invalid syntax"},
      {"9223372036854775808:1", "strconv.Atoi: parsing \"9223372036854775808\": value out of range"},
      {"1:-99999999999999999999", "strconv.Atoi: parsing \"-99999999999999999999\": value out of range"},
      {"0:5", "either start and end should not be 0"},
      {"5:0", "either start and end should not be 0"},
      {"-5:0", "either start and end should not be 0"},
      {"3:-2", "not supported range: 3:-2, the end needs to be -1 when start > 0 and end < 0"},
      {"-1:2", "when start < 0, end should not > 0"},
      {"-2:-3", "when start < 0 and end < 0, start should be < end"},
  };
  // Streaming c.text names the failing spec, and EXPECT_EQ lets the remaining cases run.
  for (const auto& c : cases) EXPECT_EQ(spec_error(c.text), c.want) << c.text;
}

TEST(GenomeWordsRule, SecondRecordFixesTheSharedCount) {
  EXPECT_EQ(split_words("  a\t\tb  c "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(split_words(" \t ").empty());
  GenomeWords g;
  // State carries over between calls, so their order matters. The second record shares "E coli"
  // with the first, which sets common to 2. The third matches the first in all three words, not
  // two, and is reported as another genome.
  EXPECT_FALSE(g.starts_other_genome({"E", "coli", "K"}, 2));
  EXPECT_FALSE(g.starts_other_genome({"E", "coli", "X"}, 2));
  EXPECT_EQ(g.common, 2u);
  EXPECT_TRUE(g.starts_other_genome({"E", "coli", "K"}, 2));
  EXPECT_TRUE(g.done);
  // Here one word is shared, so "F", sharing none, starts another genome.
  GenomeWords single;
  EXPECT_FALSE(single.starts_other_genome({"E"}, 1));
  EXPECT_FALSE(single.starts_other_genome({"E", "coli"}, 1));
  EXPECT_TRUE(single.starts_other_genome({"F"}, 1));
}

}  // namespace
}  // namespace orvan::molbench
