// The Python text forms: expected texts are those the language itself prints, except in the
// cases marked as this system's own rules.

#include "reportfold/report/py.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reportfold/config/json.hpp"

namespace orvan::reportfold::report::py {
namespace {

// Records a non-fatal failure and returns an empty text when the specification is refused, so a
// table of cases runs on to its end and each bad case is named.
std::string format_ok(const Json& v, std::string_view spec) {
  auto r = py_format_value(v, spec);
  if (auto* e = std::get_if<FormatError>(&r)) {
    ADD_FAILURE() << "spec " << spec << " on " << v.dump() << " failed: " << static_cast<int>(*e);
    return {};
  }
  return std::get<std::string>(r);
}

TEST(PyRepr, Floats) {
  // The smallest positive double is about 4.94e-324; the shortest digits that read back as it are
  // 5e-324, so printing with a fixed number of digits would not match.
  const double tiny = std::numeric_limits<double>::denorm_min();
  // The neighbours 1e15 and 1e16, and 0.0001 and 0.00001, pin both points where positional writing
  // gives way to an exponent. Texts are compared, not numbers, so that nan and the sign of -0.0
  // can be checked at all.
  const std::vector<std::pair<double, std::string>> cases = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {2.5e2, "250.0"},
      {tiny, "5e-324"},
      {-0.0, "-0.0"},
      {12.5, "12.5"},
      {1.5e-7, "1.5e-07"},
      {-2.5e100, "-2.5e+100"},
      {0.0001234, "0.0001234"},
      {123456789.125, "123456789.125"},
      {1.0 / 3.0, "0.3333333333333333"},
      {std::nan(""), "nan"},
      {-std::nan(""), "nan"},
      {HUGE_VAL, "inf"},
      {-HUGE_VAL, "-inf"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(py_repr_float(x), text) << text;
}

TEST(PyRepr, ValuesAndTexts) {
  EXPECT_EQ(py_repr(Json::parse(R"({"a": [1, 2.5, null, true]})")), "{'a': [1, 2.5, None, True]}");
  EXPECT_EQ(py_repr(Json(-7)), "-7");
  // This is 2^64 - 1: it does not fit a signed 64-bit integer, and a double would round it to
  // 18446744073709551616.
  EXPECT_EQ(py_repr(Json(18446744073709551615ULL)), "18446744073709551615");
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"it's", "\"it's\""},
      {"a'b\"c", "'a\\'b\"c'"},
      {"\u00a0", "'\\xa0'"},
      {"\u200b", "'\\u200b'"},
      {"\U000e0041", "'\\U000e0041'"},
      {"\u00e9", "'\u00e9'"},
      {"tab\there", "'tab\\there'"},
      {"\x7f", "'\\x7f'"},
      {"\x01", "'\\x01'"},
      {"back\\slash", "'back\\\\slash'"},
  };
  for (const auto& [text, repr] : texts) EXPECT_EQ(py_repr_str(text), repr) << repr;
  // At the top level a text comes without quotes or escapes here, unlike in py_repr.
  EXPECT_EQ(py_str(Json("plain 'x'")), "plain 'x'");
  EXPECT_EQ(py_str(Json(nullptr)), "None");
  EXPECT_EQ(py_str(Json(0.5)), "0.5");
}

TEST(PyFloat, Parsing) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // An underscore is accepted between two digits, so "1_0.5" reads as 10.5 but "1_.5" is refused.
  // Too large a number becomes infinity and too small a one a zero with its sign; neither is a
  // failure. The blanks trimmed at the ends include Unicode's, such as U+00A0 and U+2003.
  const std::vector<Case> cases = {
      {" 1_0.5 ", 10.5},
      {"1__0", std::nullopt},
      {"_1", std::nullopt},
      {"1_", std::nullopt},
      {"1_.5", std::nullopt},
      {"-Infinity", -HUGE_VAL},
      {"iNfInItY", HUGE_VAL},
      {"+-1", std::nullopt},
      {"--inf", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e", std::nullopt},
      {".", std::nullopt},
      {".5", 0.5},
      {"5.", 5.0},
      {"1E3", 1000.0},
      {"1e400", HUGE_VAL},
      {"-1e-400", -0.0},
      {"1.2.3", std::nullopt},
      {"12abc", std::nullopt},
      {"-", std::nullopt},
      {"0.1", 0.1},
      {"\u00a02.5\u2003", 2.5},
  };
  for (const auto& c : cases) {
    const auto got = py_float(c.text);
    // Has to end the test on a mismatch, since *got below may be read only when there is a value.
    ASSERT_EQ(got.has_value(), c.value.has_value()) << "'" << c.text << "'";
    if (c.value) {
      EXPECT_EQ(*got, *c.value) << c.text;
      // Equality takes 0.0 and -0.0 as the same, so the sign needs its own check; "-1e-400"
      // depends on it.
      EXPECT_EQ(std::signbit(*got), std::signbit(*c.value)) << c.text;
    }
  }
  // Kept out of the table because a nan is not equal to itself and EXPECT_EQ would fail on a right
  // answer.
  const auto nan = py_float("+nan");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
  EXPECT_FALSE(py_float("++nan"));
  EXPECT_EQ(py_float_value(Json(true)), 1.0);
  EXPECT_EQ(py_float_value(Json(-3)), -3.0);
  EXPECT_EQ(py_float_value(Json("2.5")), 2.5);
  EXPECT_FALSE(py_float_value(Json(nullptr)));
  EXPECT_FALSE(py_float_value(Json::array()));
}

TEST(PyFormat, SpecificationsAsTheLanguagePrintsThem) {
  struct Case {
    Json value;
    const char* spec;
    const char* text;
  };
  // Ties go to the even digit: 0.125 with .2f gives 0.12 and 2.5 with .0f gives 2. Centring puts
  // the odd fill character on the right, so "ab" in 5 has one blank before and two after. Width
  // counts characters, not bytes: the last text has 3 characters in 5 bytes, so a width of 7 adds
  // two stars on each side.
  const std::vector<Case> cases = {
      {1234567.891, ",.2f", "1,234,567.89"},
      {3.5, ">10", "       3.5"},
      {12345.678, "+.3e", "+1.235e+04"},
      {0.25, "%", "25.000000%"},
      {1.2345e3, ",.0f", "1,234"},
      {0.123, ".1%", "12.3%"},
      {0.00001234, "g", "1.234e-05"},
      {1.23456789e8, "g", "1.23457e+08"},
      {100.0, ".3g", "100"},
      {0.0, "#g", "0.00000"},
      {1.0, "#g", "1.00000"},
      {1.0, ".3", "1.0"},
      {12, "e", "1.200000e+01"},
      {12000000.0, "G", "1.2E+07"},
      {0.125, ".2f", "0.12"},
      {2.5, ".0f", "2"},
      {-5, "=+6", "-    5"},
      {-3, "05", "-0003"},
      {"ab", "^5", " ab  "},
      {"abcdef", ".2", "ab"},
      {1234567, ",", "1,234,567"},
      {1234567, "_", "1_234_567"},
      {5, "+", "+5"},
      {5, " ", " 5"},
      {5, ">4", "   5"},
      {3.14159, "x>8.2f", "xxxx3.14"},
      {12.5, "E", "1.250000E+01"},
      {1.2345675e6, ",.1f", "1,234,567.5"},
      {true, "d", "1"},
      {true, "", "True"},
      {nullptr, "", "None"},
      {std::nan(""), "s", "nan"},
      {std::nan(""), "F", "NAN"},
      {HUGE_VAL, "%", "inf%"},
      {-HUGE_VAL, "+.2f", "-inf"},
      {-0.0, ".1f", "-0.0"},
      {18446744073709551615ULL, ",d", "18,446,744,073,709,551,615"},
      {"\u00e9t\u00e9", "*^7", "**\u00e9t\u00e9**"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_ok(c.value, c.spec), c.text) << c.spec << " on " << c.value.dump();
}

// Where this system's rules print otherwise than the language does.
TEST(PyFormat, OwnRules) {
  // With an alignment given, the zero before the width does not become the fill, so four blanks
  // follow the digit.
  EXPECT_EQ(format_ok(5, "<05"), "5    ");           // the language: 50000
  // The zeros are put before the grouped text without being grouped themselves: "1,234" has 5
  // characters, and 5 zeros bring it to 10.
  EXPECT_EQ(format_ok(1234, "010,"), "000001,234");  // the language: 00,001,234
  EXPECT_EQ(format_ok("ab", "05"), "000ab");         // the language: ab000
  EXPECT_EQ(format_ok(123.0, ".3"), "123.0");        // the language: 1.23e+02
}

TEST(PyFormat, Errors) {
  struct Case {
    Json value;
    const char* spec;
    FormatError error;
  };
  // Invalid is a specification that is malformed or does not suit a number or text, even 2.0 with
  // "d". Unsupported is a value with no formatting here: arrays, objects, and null once the
  // specification is not empty. The width of twenty nines exceeds 64 bits and is refused rather
  // than wrapped.
  const std::vector<Case> cases = {
      {12, ".2", FormatError::Invalid},
      {2.0, "d", FormatError::Invalid},
      {1.5, "s", FormatError::Invalid},
      {"ab", "+", FormatError::Invalid},
      {"ab", "=5", FormatError::Invalid},
      {"ab", ",", FormatError::Invalid},
      {"ab", "d", FormatError::Invalid},
      {1.5, "z", FormatError::Invalid},
      {7, "z", FormatError::Invalid},
      {7, "x", FormatError::Invalid},
      {1.0, ".f", FormatError::Invalid},
      {1.0, "5.2fx", FormatError::Invalid},
      {1.0, "99999999999999999999", FormatError::Invalid},
      {Json::array(), "", FormatError::Unsupported},
      {Json::object(), "d", FormatError::Unsupported},
      {nullptr, "5", FormatError::Unsupported},
  };
  for (const auto& c : cases) {
    auto r = py_format_value(c.value, c.spec);
    // std::get throws on the other alternative, so the kind of result is settled first.
    ASSERT_TRUE(std::holds_alternative<FormatError>(r)) << c.spec << " on " << c.value.dump();
    EXPECT_EQ(std::get<FormatError>(r), c.error) << c.spec << " on " << c.value.dump();
  }
}

TEST(PyFormat, Templates) {
  // A failure becomes the text "<error>", which none of the expected texts equals, so it shows up
  // as a plain mismatch.
  const auto ok = [](std::string_view t, const Json& v) {
    auto r = py_format(t, v);
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string("<error>");
  };
  const auto error = [](std::string_view t, const Json& v) {
    auto r = py_format(t, v);
    return std::holds_alternative<FormatError>(r) ? std::optional(std::get<FormatError>(r)) : std::nullopt;
  };
  EXPECT_EQ(ok("{:,.0f}", 1.2345e3), "1,234");
  EXPECT_EQ(ok("{:.1%} done", 0.123), "12.3% done");
  EXPECT_EQ(ok("{}", "abc"), "abc");
  EXPECT_EQ(ok("{0}", nullptr), "None");
  // Doubled braces are literal and format nothing: the array would be Unsupported if a field used
  // it.
  EXPECT_EQ(ok("{{}}", Json::array()), "{}");
  EXPECT_EQ(ok("n={0:>4}", 7), "n=   7");
  // A template has one value to fill in, so a named field or a second automatic one has nothing to
  // refer to.
  EXPECT_EQ(error("{x}", 1), FormatError::Unsupported);
  EXPECT_EQ(error("{} {}", 1), FormatError::Unsupported);
  EXPECT_EQ(error("a } b", 1), FormatError::Invalid);
  EXPECT_EQ(error("{:d", 1), FormatError::Invalid);
  EXPECT_EQ(error("{:d}", 2.0), FormatError::Invalid);
}

TEST(PyGeneral, Rendering) {
  EXPECT_EQ(general(0.00001234, 6, false, false), "1.234e-05");
  EXPECT_EQ(general(1.23456789e8, 6, false, false), "1.23457e+08");
  EXPECT_EQ(general(100.0, 3, false, false), "100");
  EXPECT_EQ(general(0.0, 6, true, false), "0.00000");
  EXPECT_EQ(general(0.0, 1, true, false), "0.");
  // Rounding to three digits turns 9.9999 into 10.0 before the trailing zero is dropped, so the
  // exponent must be taken from the rounded number.
  EXPECT_EQ(general(9.9999, 3, false, false), "10");
  EXPECT_EQ(general(123.0, 3, true, false), "123");
  EXPECT_EQ(general(1.5, 4, false, false), "1.5");
}

TEST(PyJson, IndentedAndCompactStyles) {
  const Json nested = Json::parse(R"([1, [2, 3], {}])");
  EXPECT_EQ(py_json_dumps(nested, 2), "[\n  1,\n  [\n    2,\n    3\n  ],\n  {}\n]");
  EXPECT_EQ(py_json_dumps_compact(nested), "[1, [2, 3], {}]");
  const Json k = Json::parse(R"({"k": 1})");
  EXPECT_EQ(py_json_dumps(k, 4), "{\n    \"k\": 1\n}");
  EXPECT_EQ(py_json_dumps_compact(k), "{\"k\": 1}");
  // An indent of 0 still breaks lines, which sets it apart from the compact style.
  EXPECT_EQ(py_json_dumps(Json::parse("[1]"), 0), "[\n1\n]");
  // The compact writer keeps to ASCII by escapes, with U+1F600 as a surrogate pair. Not-a-number
  // and the infinities come out as bare words, which strict JSON parsers refuse.
  Json scalars = Json::array({"\u00e9", "\t", "\x1f", "\U0001F600", std::nan(""), 3.0, 18446744073709551615ULL, 1e16,
                              0.00001, -HUGE_VAL, "a/b\\\"", "\x7f"});
  EXPECT_EQ(py_json_dumps_compact(scalars),
            "[\"\\u00e9\", \"\\t\", \"\\u001f\", \"\\ud83d\\ude00\", NaN, 3.0, 18446744073709551615, 1e+16, 1e-05, "
            "-Infinity, \"a/b\\\\\\\"\", \"\x7f\"]");
  // Bytes that are not UTF-8 (a file name in another encoding) are replaced: the text is JSON.
  std::string written;
  dump(Json::array({std::string("caf\xE9.log")}), 0, 0, written);
  EXPECT_EQ(written, "[\n\"caf\xEF\xBF\xBD.log\"\n]");
  // With exceptions turned off, parse reports bad JSON through a discarded value.
  EXPECT_FALSE(Json::parse(written, nullptr, false).is_discarded());
  std::string indented;
  dump(Json::array({"\u00e9", "\t"}), 1, 0, indented);
  EXPECT_EQ(indented, "[\n \"\u00e9\",\n \"\\t\"\n]");
  const Json unsorted = Json::parse(R"({"b": 1, "a": {"d": 1, "c": 2}, "B": 3})");
  // Keys sort by byte value at each level, so "B" (0x42) comes before "a" (0x61).
  EXPECT_EQ(py_json_dumps_compact_sorted(unsorted), "{\"B\": 3, \"a\": {\"c\": 2, \"d\": 1}, \"b\": 1}");
  EXPECT_EQ(py_json_dumps_compact(unsorted), "{\"b\": 1, \"a\": {\"d\": 1, \"c\": 2}, \"B\": 3}");
}

}  // namespace
}  // namespace orvan::reportfold::report::py
