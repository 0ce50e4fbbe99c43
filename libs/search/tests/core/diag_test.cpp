/*
 * Checks the number parsers and the environment switches on literal strings and on variables set
 * for the whole process, which each switch test unsets again.
 */
#include "orvan/search/core/diag.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvan::search::diag {
namespace {

TEST(Diag, ParseUnsigned) {
  EXPECT_EQ(parse_unsigned("+120"), 120u);
  EXPECT_EQ(parse_unsigned("0"), 0u);
  // This is 2^64 - 1, the largest value that fits; one more is in the bad list, so overflow is
  // refused, not wrapped.
  EXPECT_EQ(parse_unsigned("18446744073709551615"), 18446744073709551615ull);
  for (const char* bad : {"", "+", "abc", "-5", "12x", "++1", "18446744073709551616"})
    EXPECT_FALSE(parse_unsigned(bad)) << bad;
}

TEST(Diag, ParseSigned32) {
  EXPECT_EQ(parse_signed32("-0"), 0);
  EXPECT_EQ(parse_signed32("+7"), 7);
  EXPECT_EQ(parse_signed32("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(parse_signed32("2147483647"), 2147483647);
  for (const char* bad : {"", "-", "+-1", "-+1", "2147483648", "1 "})
    EXPECT_FALSE(parse_signed32(bad)) << bad;
}

TEST(Diag, SwitchSetNeedsText) {
  ::setenv("SEQENG_TEST_SWITCH", "", 1);
  EXPECT_TRUE(switch_set("SEQENG_TEST_SWITCH"));
  ::setenv("SEQENG_TEST_SWITCH", "\xff\xfe", 1);
  // These bytes are not valid UTF-8, so a variable that is set still counts as off.
  EXPECT_FALSE(switch_set("SEQENG_TEST_SWITCH"));
  ::unsetenv("SEQENG_TEST_SWITCH");
  EXPECT_FALSE(switch_set("SEQENG_TEST_SWITCH"));
}

TEST(Diag, CutoffTraceReadEveryCallOthersOnce) {
  ::setenv("SEQENG_CUTOFF_TRACE", "", 1);
  EXPECT_TRUE(cutoff_trace());
  ::unsetenv("SEQENG_CUTOFF_TRACE");
  EXPECT_FALSE(cutoff_trace());

  ::setenv("SEQENG_NA_TRACE", "1", 1);
  // Compared with the first answer, not with true, because an earlier call in this process may
  // already have fixed it.
  const bool first = na_trace();
  ::unsetenv("SEQENG_NA_TRACE");
  EXPECT_EQ(na_trace(), first);
}

}  // namespace
}  // namespace orvan::search::diag
