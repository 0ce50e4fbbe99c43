/*
 * Checks the JSON writer character by character: the text of floats, the escaping of strings, and
 * whole trees that combine the two. The writer and the escaper both append to a string owned by
 * the caller, which is why each case starts from a fresh one.
 */
#include "orvan/asmqual/report/pyjson.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan::asmqual::report {
namespace {

std::string text(const Json& j) {
  std::string out;
  j.write(out);
  return out;
}

TEST(PyJson, Floats) {
  struct Case {
    double v;
    const char* want;
  };
  // The rows sit on both sides of the switch to exponent form: 9.5e15 is written out in full but
  // 1e16 is not, and 0.0001 stays while 0.00001 becomes 1e-05, with at least two exponent digits.
  const Case cases[] = {
      {100.0, "100.0"},
      {1e16, "1e+16"},
      {9.5e15, "9500000000000000.0"},
      {1e15, "1000000000000000.0"},
      {0.00001, "1e-05"},
      {0.0001, "0.0001"},
      {5e-324, "5e-324"},
      {-1e-100, "-1e-100"},
      {1.5e-7, "1.5e-07"},
      {1e-10, "1e-10"},
      {1e100, "1e+100"},
      {-2.5e-5, "-2.5e-05"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {123456.789, "123456.789"},
      {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(py_repr_float(c.v), c.want) << c.want;
}

TEST(PyJson, Strings) {
  struct Case {
    std::string in;
    const char* want;
  };
  // A code point above U+FFFF becomes two escapes: F0 9F 98 80 is U+1F600, written as d83d and
  // de00. The explicit length 3 keeps the zero byte, where a plain literal would end.
  const Case cases[] = {
      {"\t\"\\é\xF0\x9F\x98\x80", "\"\\t\\\"\\\\\\u00e9\\ud83d\\ude00\""},
      {"\x7F\x1F/\x0B\b\f\n\r", "\"\\u007f\\u001f/\\u000b\\b\\f\\n\\r\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
      {"", "\"\""},
      {"\xE2\x82\xAC 1", "\"\\u20ac 1\""},
  };
  for (const auto& c : cases) {
    std::string out;
    escape_to_ascii(c.in, out);
    EXPECT_EQ(out, c.want) << c.want;
  }
}

TEST(PyJson, Trees) {
  EXPECT_EQ(text(Json::arr({Json::integer(1), Json::real(2.5), Json::null(), Json::boolean(true)})),
            "[1,2.5,null,true]");
  EXPECT_EQ(text(Json::obj({{"a", Json::integer(1)}, {"b", Json::arr({})}})), "{\"a\":1,\"b\":[]}");
  EXPECT_EQ(text(Json::obj({})), "{}");
  EXPECT_EQ(text(Json::arr({})), "[]");
  // Keys keep their insertion order and a repeated key is written twice, not merged.
  EXPECT_EQ(text(Json::obj({{"b", Json::integer(1)}, {"a", Json::integer(2)}, {"b", Json::boolean(false)}})),
            "{\"b\":1,\"a\":2,\"b\":false}");
  EXPECT_EQ(text(Json::integer(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(text(Json::obj({{"k\xC3\xA9", Json::str("v")}})), "{\"k\\u00e9\":\"v\"}");
  Json deep = Json::arr({Json::obj({{"x", Json::arr({Json::real(std::nan(""))})}})});
  Json copy = deep;
  EXPECT_EQ(text(copy), "[{\"x\":[NaN]}]");
  std::string out = "pre";
  Json::str("s").write(out);
  EXPECT_EQ(out, "pre\"s\"");
}

}  // namespace
}  // namespace orvan::asmqual::report
