/*
 * Pins down how the driver's helpers write and read values the Python way: floats, strings and
 * lists as text, numbers parsed from text, and paths made absolute or relative. Most tests compare
 * a call's result with a literal, and the larger sets sit in tables walked by one loop. The tests
 * share no state, but the one for absolute paths changes the process's environment and puts it
 * back at its end.
 */
#include "orvan/graphasm/driver/python.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace py = orvan::graphasm::driver::python;

TEST(ReprFloat, WritesTheShortestFormWithItsBoundaries) {
  // Plain notation holds from 0.0001 up to just under 1e16; outside that range the exponent form
  // takes over, with at least two exponent digits (0.00001 gives 1e-05). Whole values keep a
  // trailing .0 in plain notation only.
  const std::pair<double, const char*> cas[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {2.5, "2.5"},
      {1.0, "1.0"},
      {123.0, "123.0"},
      {100.0, "100.0"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {-1.25e-7, "-1.25e-07"},
      {0.1, "0.1"},
      {5.0, "5.0"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
  };
  // Comparing texts lets -0.0 and nan sit in the table, which comparing doubles would not tell
  // apart or match.
  for (const auto& [x, attendu] : cas) EXPECT_EQ(py::repr_float(x), attendu) << attendu;
}

TEST(ReprStr, ChoosesTheQuoteAndEscapes) {
  EXPECT_EQ(py::repr_str(""), "''");
  EXPECT_EQ(py::repr_str("abc"), "'abc'");
  EXPECT_EQ(py::repr_str("it's"), "\"it's\"");
  // With both kinds of quote present, single quotes enclose the text and only the inner single
  // quote is escaped.
  EXPECT_EQ(py::repr_str("a'b\"c"), "'a\\'b\"c'");
  EXPECT_EQ(py::repr_str("a\tb\n\\"), "'a\\tb\\n\\\\'");
  EXPECT_EQ(py::repr_str("\x07\x7f"), "'\\x07\\x7f'");
  EXPECT_EQ(py::repr_str("é"), "'é'");
  EXPECT_EQ(py::repr_liste_str({"a.fq", "b.fq"}), "['a.fq', 'b.fq']");
  EXPECT_EQ(py::repr_liste_str({}), "[]");
  EXPECT_EQ(py::repr_liste_int({21, 33, 55}), "[21, 33, 55]");
  EXPECT_EQ(py::repr_liste_int({}), "[]");
}

TEST(ProcessSpaces, QuotesOnlyTextsWithASpace) {
  EXPECT_EQ(py::process_spaces("/a b/c"), "\"/a b/c\"");
  // A tab does not count as a space, so this text stays unquoted.
  EXPECT_EQ(py::process_spaces("/a\tb"), "/a\tb");
  EXPECT_EQ(py::process_spaces(""), "");
}

TEST(IntEtFloat, ReadTheScriptSyntax) {
  struct Cas {
    const char* texte;
    std::optional<std::int64_t> entier;
    std::optional<double> flottant;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // An underscore is accepted only between two digits, in the exponent too (1e1_0 is 1e10). An
  // integer past 64 bits gives nothing, while a float too large becomes infinity.
  const Cas cas[] = {
      {"  42  ", 42, 42.0},
      {"+7", 7, 7.0},
      {"007", 7, 7.0},
      {"1_000", 1000, 1000.0},
      {"1__000", {}, {}},
      {"_1", {}, {}},
      {"1_", {}, {}},
      {"4.0", {}, 4.0},
      {"0x1f", {}, {}},
      {"+", {}, {}},
      {"", {}, {}},
      {"9223372036854775807", 9223372036854775807LL, 9.223372036854776e18},
      {"9223372036854775808", {}, 9.223372036854776e18},
      {"-9223372036854775808", {}, -9.223372036854776e18},
      {"1_000.5", {}, 1000.5},
      {"1e1_0", {}, 1e10},
      {"1_.5", {}, {}},
      {"1e500", {}, inf},
      {"-Infinity", {}, -inf},
      {".5", {}, 0.5},
      {"5.", {}, 5.0},
      {".", {}, {}},
      {"+-1", {}, {}},
      {"1e", {}, {}},
      {"e5", {}, {}},
      {"+-inf", {}, {}},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(py::int_(c.texte), c.entier) << "'" << c.texte << "'";
    EXPECT_EQ(py::float_(c.texte), c.flottant) << "'" << c.texte << "'";
  }
  EXPECT_EQ(py::int_("-0"), 0);
  // Since -0.0 == 0.0, only the sign bit shows that the sign was kept.
  const auto zero = py::float_("-0");
  ASSERT_TRUE(zero);
  EXPECT_TRUE(std::signbit(*zero));
  // NaN differs from itself, so it cannot go through the table's equality check.
  const auto nan = py::float_("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
  // Underflow gives zero, not a failed parse.
  const auto petit = py::float_("1e-400");
  ASSERT_TRUE(petit);
  EXPECT_EQ(*petit, 0.0);
}

TEST(Abspath, JoinsExpandsAndResolves) {
  EXPECT_EQ(py::abspath("", ""), "");
  EXPECT_EQ(py::abspath("out", "/w"), "/w/out");
  EXPECT_EQ(py::abspath("/x/./y/../z", "/w"), "/x/z");
  // The parent step drops v from /w/v, then the doubled and trailing slashes vanish, leaving
  // /w/a/b.
  EXPECT_EQ(py::abspath("../a//b/", "/w/v"), "/w/a/b");
  EXPECT_EQ(py::abspath("..", "/"), "/");
  // The home is USERPROFILE's, trailing slashes removed; HOME is never read.
  const char* ancien = std::getenv("USERPROFILE");
  // Copied because a later setenv may invalidate the pointer getenv returned.
  const std::string sauve = ancien ? ancien : "";
  const char* ancien_home = std::getenv("HOME");
  const std::string sauve_home = ancien_home ? ancien_home : "";
  ::setenv("HOME", "/autre", 1);
  ::setenv("USERPROFILE", "/home/x/", 1);
  EXPECT_EQ(py::abspath("~", "/w"), "/home/x");
  EXPECT_EQ(py::abspath("~/r.fq", "/w"), "/home/x/r.fq");
  EXPECT_EQ(py::abspath("~bob/r.fq", "/w"), "/w/~bob/r.fq");
  ::setenv("USERPROFILE", "/", 1);
  EXPECT_EQ(py::abspath("~", "/w"), "/");
  ::unsetenv("USERPROFILE");
  // Without USERPROFILE the tilde is an ordinary folder name, even though HOME is set here.
  EXPECT_EQ(py::abspath("~/r.fq", "/w"), "/w/~/r.fq");
  // USERPROFILE is unset by now, so only a former value needs restoring; HOME was overwritten and
  // is either restored or removed.
  if (ancien) ::setenv("USERPROFILE", sauve.c_str(), 1);
  if (ancien_home) {
    ::setenv("HOME", sauve_home.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST(Relpath, StepsUpAndDown) {
  EXPECT_EQ(py::relpath("/o/tmp/graphasm_ab", "/o"), "tmp/graphasm_ab");
  EXPECT_EQ(py::relpath("/a", "/a/b/c"), "../..");
  EXPECT_EQ(py::relpath("/a/b", "/a/b/"), ".");
  // Backslashes and slashes both separate, so the two spellings share the prefix C:/a.
  EXPECT_EQ(py::relpath("C:\\a\\b\\c", "C:/a"), "b/c");
  EXPECT_EQ(py::relpath("/x/y", "/a/b"), "../../x/y");
}
