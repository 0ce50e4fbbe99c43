// Text rules of replace and mutate: list values, cut quantifiers, expressions and templates,
// positions.
#include <gtest/gtest.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/edit_regex.hpp"
#include "../molbench-core/src/commands/list_values.hpp"
#include "../molbench-core/src/commands/mutate_cmd.hpp"
#include "../molbench-core/src/commands/replace_cmd.hpp"
#include "../molbench-core/src/commands/slash_path.hpp"

namespace orvan::molbench {
namespace {

using Items = std::vector<std::string>;

TEST(EditRules, SplitListValues) {
  struct Case {
    Items values, items;
  };
  // An empty value gives no item, while a quoted empty one gives a single empty item. Inside
  // quotes a comma is text and a doubled quote stands for one quote; outside them a doubled quote
  // opens and closes nothing, so a""b gives ab. An unclosed quote runs to the end.
  const Case cases[] = {
      {{"1:A,2:C"}, {"1:A", "2:C"}},
      {{"1:A", "2:C,3:G"}, {"1:A", "2:C", "3:G"}},
      {{}, {}},
      {{""}, {}},
      {{"a,"}, {"a", ""}},
      {{","}, {"", ""}},
      {{"a,,b"}, {"a", "", "b"}},
      {{"\"A{2,}\",C"}, {"A{2,}", "C"}},
      {{"A{2,}"}, {"A{2", "}"}},
      {{"\"\""}, {""}},
      {{"\"a\"\"b\""}, {"a\"b"}},
      {{"a\"\"b"}, {"ab"}},
      {{"\"a,b"}, {"a,b"}},
      {{"ab\"c,d\"e"}, {"abc,de"}},
      {{" a , b "}, {" a ", " b "}},
      {{"é,ü"}, {"é", "ü"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_list_values(c.values), c.items) << (c.values.empty() ? "" : c.values[0]);
}

TEST(EditRules, UnquotedComma) {
  // These texts have a brace without its partner, as the halves "A{2" and "}" that the list split
  // makes of an unquoted A{2,}. The texts need not hold a comma themselves.
  for (const char* t : {"A{2", "}", "3}", "{", "a}b{c"}) EXPECT_TRUE(has_unquoted_comma(t)) << t;
  for (const char* t : {"A{2,}", "A{2,3}", "ACGT", "", "{a}b}"}) EXPECT_FALSE(has_unquoted_comma(t)) << t;
}

TEST(EditRules, ReplaceTemplates) {
  struct Case {
    const char *expr, *text, *templ, *want;
  };
  // A group name after "$" runs as far as it can, so "$2x" asks for group "2x" and gives nothing,
  // while "${2}x" gives 12x. A "$" that starts no valid name stays as text, and a group that took
  // no part in the match gives an empty string.
  const Case cases[] = {
      {"(\\w+)_(\\d+)", "seq_12 x", "$2-$1", "12-seq x"},
      {"(\\w+)_(\\d+)", "seq_12", "${2}x", "12x"},
      {"(\\w+)_(\\d+)", "seq_12", "$2x", ""},  // the group "2x" does not exist
      {"(?P<id>\\w+)", "ab cd", "<$id>", "<ab> <cd>"},
      {"a", "banana", "$$", "b$n$n$"},
      {"a", "banana", "", "bnn"},
      {"x*", "abc", "-", "-a-b-c-"},
      {"(?i)A", "aA", "b", "bb"},
      {"b", "abc", "$", "a$c"},
      {"b", "abc", "${1", "a${1c"},
      {"^", "abc", ">", ">abc"},
      {"(a)|(b)", "ab", "[$1$2]", "[a][b]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EditRegex(c.expr).replace_all(c.text, c.templ), c.want) << c.expr << " " << c.templ;
  EXPECT_EQ(EditRegex("(a)(b)?").all_captures("a ab", 5).size(), 2u);
  // Index 0 is the whole match, so index 2 is (b), which took no part in matching "a" and holds no
  // value rather than an empty string.
  EXPECT_FALSE(EditRegex("(a)(b)?").all_captures("a", 5)[0][2].has_value());
  // x* matches the empty string before a, before b and at the end, hence three matches.
  EXPECT_EQ(EditRegex("x*").all_captures("ab", 10).size(), 3u);
}

TEST(EditRules, ExpressionErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"(abc", "error parsing regexp: missing closing ): `(abc`"},
      {"[ab", "error parsing regexp: missing closing ]: `[ab`"},
      {"a)", "error parsing regexp: unexpected ): `a)`"},
      {"\\q", "error parsing regexp: invalid escape sequence: `\\q`"},
      {"a\\", "error parsing regexp: trailing backslash at end of expression: `a\\`"},
  };
  for (const auto& [expr, message] : cases) {
    try {
      EditRegex e(expr);
      ADD_FAILURE() << expr;
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), message);
    }
  }
}

TEST(EditRules, Helpers) {
  const std::pair<const char*, const char*> bases[] = {
      {"data/reads.fq.gz", "reads.fq.gz"},
      {"dir/", "dir"},
      {"/", "/"},
      {"///", "/"},
      {"", "."},
      {"a\\b", "a\\b"},
      {"-", "-"},
  };
  for (const auto& [p, want] : bases) EXPECT_EQ(slash_path::go_base(p), want) << p;
  EXPECT_TRUE(has_capture_group("(a)"));
  EXPECT_TRUE(has_capture_group("x()(b)"));
  // At least one character must stand between the parentheses.
  EXPECT_FALSE(has_capture_group("()"));
  EXPECT_FALSE(has_capture_group(")("));
  // Positions on a sequence of ten: (first, last) or none.
  using R = std::optional<std::pair<std::int64_t, std::int64_t>>;
  EXPECT_EQ(mutate_range(10, 1, 1), R({1, 1}));
  EXPECT_EQ(mutate_range(10, -1, -1), R({10, 10}));
  EXPECT_EQ(mutate_range(10, 11, 11), R());
  // A start before the first base becomes 1 and an end before it becomes 0, which leaves an empty
  // range rather than none.
  EXPECT_EQ(mutate_range(10, -11, -11), R({1, 0}));
  EXPECT_EQ(mutate_range(10, 3, 100), R({3, 10}));
  // An end one below the start is kept as an empty range; one step lower, 5 to 3, gives none.
  EXPECT_EQ(mutate_range(10, 5, 4), R({5, 4}));
  EXPECT_EQ(mutate_range(10, 5, 3), R());
  EXPECT_EQ(mutate_range(0, 1, 1), R());
}

}  // namespace
}  // namespace orvan::molbench
