/*
 * Pins the helpers behind two table conversions to exact results: letter counts and shares,
 * alphabets, two-decimal numbers, the header line built from the option flags, and the parsing of
 * byte sizes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../molbench-core/src/commands/fx2tab_cmd.hpp"
#include "../molbench-core/src/commands/tab2fx_cmd.hpp"

namespace orvan::molbench {
namespace {

TEST(Fx2tab, CountsAlphabetsAndNumbers) {
  struct Count {
    std::string seq, letters;
    bool sensitive;
    std::uint64_t want;
  };
  // Each listed letter is counted by itself and the counts are summed, so a repeated letter counts
  // twice: "AA" meets three matches in "AAaT" without case and gives 6.
  for (const Count& c : {Count{"AAaT", "A", false, 3}, Count{"AAaT", "A", true, 2}, Count{"AAaT", "AA", false, 6},
                         Count{"AATt", "AT", false, 4}, Count{"GgCc", "gc", true, 2}, Count{"GgCc", "gc", false, 4},
                         Count{"", "A", false, 0}, Count{"A-.", "-.", false, 2}, Count{"ACGT", "", false, 0}})
    EXPECT_EQ(base_count_list(c.seq, c.letters, c.sensitive), c.want) << c.seq << " " << c.letters;
  EXPECT_EQ(base_content("GgAT", 'G'), 0.5);
  EXPECT_EQ(base_content("", 'G'), 0.0);
  EXPECT_EQ(alphabet_str("ACGTN"), "ACGNT");
  EXPECT_EQ(alphabet_str("acGT"), "GTac");
  EXPECT_EQ(alphabet_str("AC\xc3\xa9T"), "AC");
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // 0.125 is exact in binary, and its tie goes to the even digit: 0.12.
  for (auto [v, s] : std::vector<std::pair<double, std::string>>{
           {nan, "NaN"}, {inf, "+Inf"}, {-inf, "-Inf"}, {-0.0, "-0.00"}, {0.125, "0.12"}, {98.5, "98.50"}})
    EXPECT_EQ(format_two_decimals(v), s);
}

TEST(Fx2tab, HeaderFollowsTheOptions) {
  Fx2tabOpts o;
  EXPECT_EQ(fx2tab_header(o), "#name\tseq\tqual\n");
  o.only_id = o.no_qual = o.length = o.gc = o.gc_skew = o.alphabet = o.avg_qual = o.seq_hash = true;
  o.base_content = {"AT"};
  o.base_count = {"gc", "N"};
  // Letter counts (gc, N) come before letter contents (AT), each headed by its letters as given.
  EXPECT_EQ(fx2tab_header(o), "#id\tseq\tlength\tGC\tGC-Skew\tgc\tN\tAT\talphabet\tavg.qual\tseq.hash\n");
  Fx2tabOpts n;
  n.name = true;
  EXPECT_EQ(fx2tab_header(n), "#name\n");
}

TEST(Tab2fx, ByteSizes) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> want;
  };
  // Units are powers of 1024, so 1.5G is 1.5 * 1073741824 = 1610612736. Negative sizes and nan
  // give 0, infinity becomes the largest signed 64-bit value, and nullopt marks text that is
  // refused.
  for (const Case& c :
       {Case{"1G", 1073741824}, Case{"1.5G", 1610612736}, Case{" 2 m ", 2097152}, Case{"512", 512}, Case{"  ", 0},
        Case{"K", 0}, Case{"-3", 0}, Case{"-1k", 0}, Case{"1GB", std::nullopt}, Case{"abc", std::nullopt},
        Case{"3b", 3}, Case{"1T", 1099511627776}, Case{"inf", std::numeric_limits<std::int64_t>::max()}, Case{"nan", 0},
        Case{"0x10", std::nullopt}, Case{"nan(1)", std::nullopt}, Case{"NaN", 0},
        Case{"Infinity", std::numeric_limits<std::int64_t>::max()}})
    EXPECT_EQ(parse_byte_size(c.text), c.want) << "'" << c.text << "'";
}

}  // namespace
}  // namespace orvan::molbench
