/*
 * Fixes two pure rules: how a duration text becomes a signed 64-bit count of nanoseconds or an
 * exact error message, and how old and new sizes and times lead to decision 0, 1 or 2.
 */
#include <gtest/gtest.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/scat_cmd.hpp"

namespace orvan::molbench {
namespace {

TEST(Scat, DurationSyntax) {
  struct Case {
    std::string text;
    std::int64_t want;
  };
  // The range ends are exact: 2562047h still fits in 64 bits while 2562048h, in the list below,
  // does not. Fractions are cut, not rounded: 0.18446744073709551615s is 184467440.7 ns and gives
  // 184467440.
  for (const Case& c :
       {Case{"500ms", 500000000}, Case{"1.5h", 5400000000000}, Case{"1h30m", 5400000000000}, Case{".5s", 500000000},
        Case{"5.s", 5000000000}, Case{"+2s", 2000000000}, Case{"-1.5s", -1500000000}, Case{"0", 0}, Case{"-0", 0},
        Case{"3us", 3000}, Case{"3\xc2\xb5s", 3000}, Case{"1." + std::string(20, '0') + "1s", 1000000000},
        Case{"9223372036854775807ns", 9223372036854775807},
        Case{"-9223372036854775808ns", std::numeric_limits<std::int64_t>::min()},
        Case{"2562047h", 2562047 * 3600000000000}, Case{"0.18446744073709551615s", 184467440}})
    EXPECT_EQ(parse_duration(c.text), c.want) << c.text;
  struct Bad {
    std::string text, message;
  };
  // A unit runs from the first character after the number, so "5 s" names the unit " s". Only a
  // single 0, with or without a sign, may lack a unit; "00" may not.
  for (const Bad& b :
       {Bad{"", "time: invalid duration \"\""}, Bad{"-", "time: invalid duration \"-\""},
        Bad{".", "time: invalid duration \".\""}, Bad{"s", "time: invalid duration \"s\""},
        Bad{"5", "time: missing unit in duration \"5\""}, Bad{"00", "time: missing unit in duration \"00\""},
        Bad{"5S", "time: unknown unit \"S\" in duration \"5S\""},
        Bad{"5 s", "time: unknown unit \" s\" in duration \"5 s\""},
        Bad{"0." + std::string(20, '9') + "s", "time: missing unit in duration \"0." + std::string(20, '9') + "s\""},
        Bad{"9223372036854775808ns", "time: invalid duration \"9223372036854775808ns\""},
        Bad{"2562048h", "time: invalid duration \"2562048h\""},
        Bad{"0.18446744073709551616s", "time: missing unit in duration \"0.18446744073709551616s\""}}) {
    try {
      parse_duration(b.text);
      // Reached only when the bad text was accepted, which would otherwise pass unnoticed.
      ADD_FAILURE() << b.text;
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), b.message);
    }
  }
}

TEST(Scat, ReadDecision) {
  const std::int64_t ms = 1000000;
  EXPECT_EQ(write_decision(100, 0, 1000 * ms, 100, 500 * ms, 5120), 0);   // unchanged
  EXPECT_EQ(write_decision(100, 0, 100 * ms, 9000, 500 * ms, 5120), 0);   // too soon
  EXPECT_EQ(write_decision(100, 0, 1000 * ms, 200, 500 * ms, 5120), 0);   // grew too little
  // The size grew by 5900, at least the 5120 asked for, and 1000 ms have passed, more than the 500
  // ms needed.
  EXPECT_EQ(write_decision(100, 0, 1000 * ms, 6000, 500 * ms, 5120), 2);  // grew enough
  EXPECT_EQ(write_decision(100, 0, 1000 * ms, 50, 500 * ms, 5120), 1);    // shrank
}

}  // namespace
}  // namespace orvan::molbench
