// The value readers the parser modules share: integers, lines, base-position ranges, counts, and
// the read-quality module's status labels.

#include "reportfold/modules/values.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "../../reportfold-config/tests/support.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/modules/base_module.hpp"
#include "reportfold/modules/readlens.hpp"

namespace orvan::reportfold::modules {
namespace values_test {

TEST(ReportfoldValues, PyIntValue) {
  // Text and numbers differ when out of range: twenty nines as text give nothing, while the finite
  // double 1e300 is held at the largest integer. Doubles lose their fraction towards zero, so -3.9
  // gives -3.
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  const std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
  struct Case {
    Json in;
    std::optional<std::int64_t> want;
  } cases[] = {
      {" 12 ", 12},
      {"1_000", 1000},
      {"_1_", 1},
      {"+7", 7},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"3.0", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {3.9, 3},
      {-3.9, -3},
      {true, 1},
      {false, 0},
      {Json(), std::nullopt},
      {1e300, top},
      {-1e300, bottom},
      {Json::array(), std::nullopt},
      {"\u2003"
       "5\u00a0",
       5},
  };
  for (const auto& c : cases) EXPECT_EQ(py_int_value(c.in), c.want) << c.in.dump();
  // Infinity gives nothing instead of being held at the limit as 1e300 is.
  EXPECT_EQ(py_int_value(std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(ReportfoldValues, LogJsonNestingIsBounded) {
  // Builds an array nested exactly depth levels deep, so the limit can be met and then passed by
  // one.
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  config::testing::LogRecorder recorder;
  // At the limit itself the text is still parsed, and the outermost array holds one element, the
  // next array. No warning is logged.
  EXPECT_EQ(parse_log_json(nested(kMaxLogJsonDepth)).size(), 1u);
  EXPECT_TRUE(recorder.at(LogLevel::Warn).empty());
  EXPECT_THROW(parse_log_json(nested(kMaxLogJsonDepth + 1)), Json::exception);
  // With false as the second argument a refusal comes back as a discarded value instead of an
  // exception.
  EXPECT_TRUE(parse_log_json(nested(100000), false).is_discarded());
  // Both refusals are told as warnings, which the console prints.
  EXPECT_EQ(recorder.at(LogLevel::Warn),
            std::vector<std::string>(2, "JSON nested deeper than 512 levels: the document is not read"));
  // Brackets inside strings, escaped quotes included, are text.
  const std::string text = "{\"a\": \"" + std::string(2000, '[') + "\\\"[\"}";
  // The string's size is 2000 brackets plus the unescaped quote and the bracket after it, 2002. A
  // scan that took the escaped quote for the string's end would lose its place here.
  EXPECT_EQ(parse_log_json(text)["a"].get<std::string>().size(), 2002u);
  EXPECT_THROW(parse_log_json("{\"a\": "), Json::exception);
}

TEST(ReportfoldValues, PySplitlines) {
  using L = std::vector<std::string_view>;
  // A final line break ends the last line and opens no empty one after it.
  EXPECT_EQ(py_splitlines("a\nb\n"), (L{"a", "b"}));
  // A CRLF pair counts as one break; counted as two it would put an empty line between a and b.
  EXPECT_EQ(py_splitlines("a\r\nb"), (L{"a", "b"}));
  EXPECT_EQ(py_splitlines("a\n\nb"), (L{"a", "", "b"}));
  EXPECT_EQ(py_splitlines("a\fb\u2028c\u2029d\u0085e\rf\x1cg"), (L{"a", "b", "c", "d", "e", "f", "g"}));
  // The literal is split after each hex escape because c and d are hex digits and would otherwise
  // become part of it.
  EXPECT_EQ(py_splitlines("a\vb\x1d"
                          "c\x1e"
                          "d"),
            (L{"a", "b", "c", "d"}));
  EXPECT_EQ(py_splitlines("a\tb"), (L{"a\tb"}));
  EXPECT_EQ(py_splitlines(""), L{});
  // A lone break closes one empty line, whereas the empty text above has no lines at all.
  EXPECT_EQ(py_splitlines("\r"), (L{""}));
}

TEST(ReportfoldValues, AvgBpFromRange) {
  auto ok = [](const Json& v) { return std::get<0>(avg_bp_from_range(v)); };
  auto err = [](const Json& v) { return std::get<1>(avg_bp_from_range(v)); };
  EXPECT_EQ(ok("10-14"), 12);
  // The mean 1.5 is cut to 1, not rounded up.
  EXPECT_EQ(ok("1-2"), 1);
  EXPECT_EQ(ok("7"), 7);
  EXPECT_EQ(ok(" 7 "), 7);
  EXPECT_EQ(ok(36.9), 36);
  // Text is read more strictly here than by py_int_value, which accepts 1_000: a decimal point or
  // an underscore is an error.
  EXPECT_EQ(err("5.0"), "invalid literal for int(): \"5.0\"");
  EXPECT_EQ(err("1_0"), "invalid literal for int(): \"1_0\"");
  // The text is split at its first hyphen, so -5 has an empty left end, and 1-2-3 below leaves 2-3
  // as its right end.
  EXPECT_EQ(err("-5"), "could not convert string to float: \"\"");
  EXPECT_EQ(err("1-2-3"), "could not convert string to float: \"2-3\"");
  EXPECT_EQ(err("a\t-1"), "could not convert string to float: \"a\\t\"");
  EXPECT_EQ(err(Json()), "int() argument: null");
  EXPECT_EQ(err(true), "int() argument: true");
  // The ends are read as floats, so infinities pass the parsing and fail only at the conversion to
  // int. Expecting NaN rules out a plain (a + b) / 2, which would give infinity.
  EXPECT_EQ(err("inf-inf"), "cannot convert NaN to int");
  EXPECT_EQ(err("1-inf"), "cannot convert inf to int");
}

TEST(ReportfoldValues, MostCommon) {
  std::vector<std::pair<std::string, std::int64_t>> counts = {{"a", 2}, {"b", 5}, {"c", 2}};
  using P = std::vector<std::pair<std::string, std::int64_t>>;
  // Entries a and c tie at 2; a came first, so it takes the second place and c is cut. A limit
  // above the size, as in the next check, returns everything.
  EXPECT_EQ(most_common_i64(counts, 2), (P{{"b", 5}, {"a", 2}}));
  EXPECT_EQ(most_common_i64(counts, 9), (P{{"b", 5}, {"a", 2}, {"c", 2}}));
  EXPECT_EQ(most_common_i64(counts, 0), P{});
  // Many equal counts keep the order in which they came, whatever the sort's size.
  P many;
  // Multiples of 3 get count 1 (34 entries) and the rest count 2 (66), so an unstable sort would
  // very likely shuffle the ties.
  for (int i = 0; i < 100; ++i) many.emplace_back(std::to_string(i), i % 3 == 0 ? 1 : 2);
  P want;
  // The expected order comes from two filtering passes, count 2 and then count 1, without sorting.
  for (int c : {2, 1})
    for (const auto& p : many)
      if (p.second == c) want.push_back(p);
  EXPECT_EQ(most_common_i64(many, 100), want);
}

TEST(ReportfoldValues, StatusLabels) {
  // The word gc becomes GC, where capitalising its first letter alone would give Gc.
  EXPECT_EQ(readlens_status_label("per_sequence_gc_content"), "Per Sequence GC Content");
  EXPECT_EQ(readlens_status_label("per_base_n_content"), "Per Base N Content");
  // The doubled underscore yields a single space, with no empty word between.
  EXPECT_EQ(readlens_status_label("sequence_length__distribution"), "Sequence Length Distribution");
  // One character may become several: sharp s maps to SS, so the result can be longer than the
  // input.
  EXPECT_EQ(capitalise_word("\u00dfa"), "SSa");
  EXPECT_EQ(capitalise_word("\u00e9tat"), "\u00c9tat");
  EXPECT_EQ(capitalise_word("aBC"), "ABC");
  // The full upper-case mapping of the first character, whatever its script; the rest unchanged.
  EXPECT_EQ(capitalise_word("\u00ffx"), "\u0178x");
  // The micro sign's capital is the Greek letter Mu, in another Unicode block.
  EXPECT_EQ(capitalise_word("\u00b5g"), "\u039cg");
  EXPECT_EQ(capitalise_word("\u03c9mega"), "\u03a9mega");
  EXPECT_EQ(capitalise_word("\u0436\u0443\u043a"), "\u0416\u0443\u043a");
  EXPECT_EQ(capitalise_word("\ufb01ne"), "FIne");
  EXPECT_EQ(capitalise_word("\u1f80x"), "\u1f08\u0399x");
  // The longest growth tested: one character becomes three, a capital Alpha, a combining mark and
  // a capital Iota.
  EXPECT_EQ(capitalise_word("\u1fb7"), "\u0391\u0342\u0399");
  EXPECT_EQ(capitalise_word("\u4e2d"), "\u4e2d");
  EXPECT_EQ(capitalise_word("\xff\x61"), "\xff\x61");  // not UTF-8: kept
  EXPECT_EQ(capitalise_word(""), "");
}

}  // namespace values_test
}  // namespace orvan::reportfold::modules
