/*
 * Tables of input and expected result pin down how byte sizes, lenient integers and paths are read
 * from text, by calling the parsing functions directly without running a command.
 */
#include <gtest/gtest.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/merge_slides_cmd.hpp"
#include "../molbench-core/src/commands/tab2fx_cmd.hpp"

namespace orvan::molbench {
namespace {

TEST(MergeSlidesRules, ByteSizes) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> want;
  };
  // Zero and nullopt are different answers: blank text, a unit without a number and a negative
  // size give 0, an unknown suffix such as KB gives nullopt. Units are powers of 1024, so 1.5K is
  // 1.5 * 1024 = 1536.
  const Case cases[] = {{"1G", 1073741824}, {"1.5K", 1536}, {"512", 512},  {"2 M", 2097152}, {"  ", 0},
                        {"K", 0},           {"-5M", 0},     {"1e3", 1000}, {"0.5k", 512},    {"1KB", std::nullopt},
                        {"x", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_byte_size(c.text), c.want) << c.text;
}

TEST(MergeSlidesRules, LenientIntegersAndCleanPaths) {
  EXPECT_EQ(lenient_atoi("+7"), 7);
  EXPECT_EQ(lenient_atoi("007"), 7);
  // Twenty nines clamp to the 64-bit limit of their sign, but forty give 0.
  EXPECT_EQ(lenient_atoi(std::string(20, '9')), 9223372036854775807);
  EXPECT_EQ(lenient_atoi("-" + std::string(20, '9')), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(lenient_atoi(std::string(40, '9')), 0);
  for (const std::string zero : {"", "12a", "-", " 1"}) EXPECT_EQ(lenient_atoi(zero), 0) << zero;
  // A ".." cannot climb above the root, yet leading ones of a relative path stay.
  const std::pair<std::string, std::string> paths[] = {{"./a//b/../c", "a/c"}, {"/../x", "/x"}, {"../../y", "../../y"},
                                                       {"a/..", "."},          {"", "."},       {"/", "/"}};
  for (const auto& [in, want] : paths) EXPECT_EQ(clean_path(in), want) << in;
}

}  // namespace
}  // namespace orvan::molbench
