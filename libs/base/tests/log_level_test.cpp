/*
 * Checks that each level's upper-case name comes from log_level_name and reads back through
 * log_level_named in either case, while near misses give no value.
 */
#include "orvan/base/log_level.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace base = orvan::base;

// The names the notes write and the variables choose by (annotwell's and markerhunt's alike).
TEST(LogLevel, NamesReadBackInAnyCase) {
  const std::pair<base::LogLevel, const char*> levels[] = {
      {base::LogLevel::Off, "OFF"},   {base::LogLevel::Error, "ERROR"}, {base::LogLevel::Warn, "WARN"},
      {base::LogLevel::Info, "INFO"}, {base::LogLevel::Debug, "DEBUG"}, {base::LogLevel::Trace, "TRACE"}};
  for (const auto& [level, name] : levels) {
    EXPECT_STREQ(base::log_level_name(level), name);
    EXPECT_EQ(base::log_level_named(name), level);
    std::string lower = name;
    // The fixed shift holds only for the letters A to Z, which is all these names contain: 'W'
    // becomes 'w'.
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(base::log_level_named(lower), level) << lower;
  }
  EXPECT_EQ(base::log_level_named("Warn"), base::LogLevel::Warn);
  EXPECT_LT(base::LogLevel::Error, base::LogLevel::Trace);
  // Prefixes, longer words and surrounding spaces are refused, not trimmed.
  for (const char* text : {"", "warning", "inf", " info", "info ", "debugx", "err"}) {
    EXPECT_FALSE(base::log_level_named(text).has_value()) << text;
  }
}
