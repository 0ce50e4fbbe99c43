// Name rules of the file search: shell-style patterns, anchored expressions, extensions and types,
// speed groups and the naming of reports.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reportfold/config/json.hpp"
#include "reportfold/core/pipeline.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/core/search.hpp"

namespace orvan::reportfold::core {
namespace {

// The whole name has to fit the pattern: "x.log\n" fails "*.log" because the final line feed is
// left over. Case counts as well, so "A.TXT" is no "*.txt".
TEST(ReportfoldFnmatch, TableOfPatterns) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // What cannot be read as a class stands for itself: "a[" matches only that text, and the
  // reversed range "[z-a]" matches the name "[z-a]" but not "b". A backslash and a "+" are plain
  // characters too. "*" crosses a "/", and "?" takes one character, not one byte, since "é" is two
  // bytes in UTF-8.
  const Case cases[] = {
      {"a.txt", "*.txt", true},    {"A.TXT", "*.txt", false},
      {"bx", "[!a]x", true},       {"ax", "[!a]x", false},
      {"a[", "a[", true},          {"ab", "a[", false},
      {"]", "[]]", true},          {"[z-a]", "[z-a]", true},
      {"b", "[z-a]", false},       {"d/e.log", "*.log", true},
      {"x.log\n", "*.log", false}, {"a+b", "a+b", true},
      {"aab", "a+b", false},       {"line\nfeed", "line?feed", true},
      {"c", "[a-c]", true},        {"-", "[a-c]", false},
      {"é.txt", "?.txt", true},    {"a.b", "a\\.b", false},
      {"a\\.b", "a\\.b", true},    {"x_rfz.png", "*_rfz.png", true},
  };
  for (const auto& c : cases) EXPECT_EQ(fnmatch(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(ReportfoldReMatch, AnchoredAtStartOnly) {
  // Text left over after the match is allowed, which is where this differs from the name patterns
  // above.
  EXPECT_TRUE(re_match("abc", "abcdef"));
  EXPECT_FALSE(re_match("bc", "abc"));
  EXPECT_TRUE(re_match("a|b", "bz"));  // the alternation is grouped before anchoring
  EXPECT_FALSE(re_match("(", "("));    // an expression that does not compile never matches
  // "\w" has to take the two-byte "é" as a letter, leaving the "9" for "\d".
  EXPECT_TRUE(re_match("\\w+\\d", "é9"));
}

// The yes-or-no search runs in a linear-time engine where the expression has an equivalent there:
// it must answer as the capturing search (the backtracking engine) does, Unicode classes, a final
// "$" before a line feed, and the expressions that stay with the backtracking engine included.
TEST(ReportfoldRegexSearch, AgreesWithTheCapturingSearch) {
  // No expected answers are listed, because the capturing search supplies them. Some texts are
  // split into two adjacent literals since a hex escape takes all the hex digits that follow it:
  // "\xA0a" would be read as one escape, not as a byte and an "a".
  const struct {
    const char* expression;
    std::vector<const char*> texts;
  } cases[] = {
      {"^(feature\tcount|\\w+.*\t\\d+)$",
       {"feature\tcount\n", "feature\tcount", "g1\t10\n", "g1\t10\n\n", "g1\t10x\n", "\xC3\xA9t\xC3\xA9\t\xD9\xA3\n",
        "\tx\t1\n", "a b\t12"}},
      {"\\s+total\\s",
       {"a\xC2\xA0total\xE2\x80\x83", "a total\n", "atotal ", "a\x0Btotal\x0C", "a\xE1\xA0\x8Etotal\xC2\x85",
        "a\xE2\x80\xA8total\xE2\x80\x8B", "a\xE3\x80\x80total\xE2\x80\xA9"}},
      {"[\\w.]+\\.log", {"\xC3\xA9.log", "-.log", "a b.log"}},
      {"\\W\\D\\S",
       {"-x-", "a1b", " 1 ",
        "\xC2\xA0"
        "a\xC3\xA9"}},
      {"[^\\d]x", {"1x", "ax", "\xD9\xA3x"}},
      {"(?i)Filtering LONG", {"filtering long reads", "Filter long"}},
      {"^\\s{0,2}(\\d{1,3}\\.\\d{1,2})\\t(\\d+)\\t(\\d+)\\t([URDKPCOFGS-]\\d{0,2})\\t(\\d+)(\\s+)(unclassified|root)",
       {" 99.38\t100\t100\tU\t0\t  unclassified\n", "100.00\t5\t5\tR\t1\troot", "1.0\t5\t5\tX\t1\troot"}},
      // Left to the backtracking engine: word boundaries, back-references, look-arounds, a "$"
      // inside, POSIX classes.
      {"\\bab\\b", {"x ab y", "xab"}},
      {"(a)\\1", {"aa", "ab"}},
      {"a(?=b)", {"ab", "ac"}},
      {"a$|b", {"a\n", "b", "ac"}},
      {"[[:alpha:]]1",
       {"\xC3\xA9"
        "1",
        "11"}},
      {"(?m)^b$", {"a\nb\nc", "abc"}},
  };
  for (const auto& c : cases) {
    auto re = Regex::compile(c.expression);
    // Stops the test here, as the loop below goes through the compiled expression.
    ASSERT_TRUE(re) << c.expression;
    for (const char* text : c.texts)
      EXPECT_EQ(re->search(text), re->captures(text).has_value()) << c.expression << " on " << text;
  }
  // Text that is not UTF-8 never matches.
  EXPECT_FALSE(Regex::compile("a")->search("a\xFF"));
}

// The same agreement on expressions and texts drawn at random (a fixed seed) from the pieces the
// two engines could read differently: Unicode classes, anchors, line feeds, flags, repeats.
TEST(ReportfoldRegexSearch, AgreesOnDrawnExpressions) {
  // The doubled backslashes hand an escape such as "\t" to the expression compiler, while the
  // pieces below hold the real tab and line feed that such an escape has to match.
  const std::vector<std::string> atoms = {"a",   "b",      "\xC3\xA9", "1",      "\xD9\xA3", " ",        "\\t",
                                          "\\n", ".",      "\\w",      "\\W",    "\\d",      "\\D",      "\\s",
                                          "\\S", "[a\\d]", "[^\\s]",   "[\\w-]", "\\.",      "[\\s\\w]", "\xC2\xA0"};
  // The empty entry stands twice, so an atom stays unrepeated in two draws of eight.
  const std::vector<std::string> repeats = {"", "", "*", "+", "?", "{0,2}", "*?", "{2}"};
  const std::vector<std::string> pieces = {"a",  "b", "\xC3\xA9", "1", "\xD9\xA3", " ", "\t",
                                           "\n", "-", ".",        "_", "\xC2\xA0", "A", "\xE2\x80\x83"};
  // The starting value must not be zero: shifts and exclusive-ors of zero give zero, and the same
  // first choices would be drawn forever.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  // Gives a number from 0 to n - 1, so n must not be zero. All choices share this one state:
  // adding, removing or reordering a draw changes the expressions and texts that come after it.
  const auto next = [&](std::size_t n) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return static_cast<std::size_t>(state % n);
  };
  std::size_t linear = 0;
  for (int e = 0; e < 3000; ++e) {
    std::string expression = next(4) == 0 ? "^" : "";
    if (next(6) == 0) expression += "(?i)";
    // One to four atoms, so that an expression is never empty.
    const std::size_t count = 1 + next(4);
    for (std::size_t k = 0; k < count; ++k) {
      std::string atom = atoms[next(atoms.size())];
      // The parentheses make the repeat added next apply to the whole alternation: "(a|b)*" rather
      // than "a|b*". They also add a capture group.
      if (next(5) == 0) atom = "(" + atom + "|" + atoms[next(atoms.size())] + ")";
      expression += atom + repeats[next(repeats.size())];
    }
    if (next(3) == 0) expression += "$";
    auto re = Regex::compile(expression);
    ASSERT_TRUE(re) << expression;
    for (int t = 0; t < 12; ++t) {
      std::string text;
      // The length is drawn once, from 0 to 6 pieces, so empty texts are tried too.
      for (std::size_t k = next(7); k > 0; --k) text += pieces[next(pieces.size())];
      ASSERT_EQ(re->search(text), re->captures(text).has_value()) << expression << " on [" << text << "]";
    }
    // Adds one when both searches agree on the empty text; it does not tell which engine answered.
    linear += re->search("") == re->captures("").has_value();
  }
  // Must equal the number of rounds of the loop above, so the two change together.
  EXPECT_EQ(linear, 3000u);
}

// Only the last extension is split off, and in these cases root and extension joined give the name
// back. Dots that open the last path component start no extension ("..x" has none, "d/.a.b" has
// ".b"), nor does a dot in a folder's name.
TEST(ReportfoldSplitext, TableOfNames) {
  struct Case {
    const char* name;
    const char* root;
    const char* ext;
  };
  const Case cases[] = {{".bashrc", ".bashrc", ""},   {"a.tar.gz", "a.tar", ".gz"}, {"..x", "..x", ""},
                        {"d.x/file", "d.x/file", ""}, {"d/.a.b", "d/.a", ".b"},     {"plain", "plain", ""}};
  for (const auto& c : cases) {
    auto [root, ext] = splitext(c.name);
    EXPECT_EQ(root, c.root) << c.name;
    EXPECT_EQ(ext, c.ext) << c.name;
  }
}

// The two answers are independent: "u.jpg.xz" is an image by what remains once ".xz" is taken off,
// and encoded by ".xz" itself.
TEST(ReportfoldGuessType, ImagesAndEncodings) {
  struct Case {
    const char* name;
    bool image;
    bool encoded;
  };
  // Case is ignored for the image type but not for the encoding: "p.PNG" is an image, while "a.GZ"
  // is not encoded.
  const Case cases[] = {{"x.tgz", false, true},  {"a.svgz", true, true},    {"p.PNG", true, false},
                        {"a.GZ", false, false},  {"r.txt.gz", false, true}, {"s.fastq.bz2", false, true},
                        {"t.log", false, false}, {"u.jpg.xz", true, true}};
  for (const auto& c : cases) {
    auto t = guess_type(c.name);
    EXPECT_EQ(t.image, c.image) << c.name;
    EXPECT_EQ(t.encoded, c.encoded) << c.name;
  }
}

// The group depends on which keys occur anywhere in the list, not on one pattern holding them
// together. In the case for group 4, "contents_re" comes from the first pattern and "num_lines"
// from the second.
TEST(ReportfoldSpeedGroup, ConditionsLookAcrossTheList) {
  auto j = [](const char* text) { return Json::parse(text); };
  struct Case {
    std::vector<Json> patterns;
    int group;
  };
  // "contents_re" outranks "contents", moving the result from 1 to 3 up to 4 to 6. A key counts by
  // being present, even when null: a null "max_filesize" gives 2 rather than 3, and a null
  // "contents_re" gives 6.
  const Case cases[] = {
      {{j(R"({"fn": "*.txt"})")}, 0},
      {{j(R"({"contents": "x", "num_lines": 1})")}, 1},
      {{j(R"({"contents": "x"})"), j(R"({"max_filesize": null})")}, 2},
      {{j(R"({"contents": "x"})")}, 3},
      {{j(R"({"contents_re": "x"})"), j(R"({"contents": "y", "num_lines": 3})")}, 4},
      {{j(R"({"contents_re": "x", "max_filesize": 9})")}, 5},
      {{j(R"({"contents_re": null})")}, 6},
  };
  for (const auto& c : cases) EXPECT_EQ(speed_group(c.patterns), c.group) << Json(c.patterns).dump();
}

// A given file name wins over the title, and the title only shapes the names when there is none.
TEST(ReportfoldOutputNames, TitleFileNameAndReportFlag) {
  struct Case {
    std::optional<std::string> title, filename;
    bool make_report;
    const char* report;
    const char* data;
  };
  // In a title, spaces become dashes while ":" and "/" are dropped, so "run 1/2" ends as "run-12";
  // letters such as "É" stay. Only a final ".html" is taken off a file name, so "out.htm" becomes
  // "out.htm.html". Without a report the name is left bare, as "out".
  const Case cases[] = {
      {"My QC: run 1/2", std::nullopt, true, "My-QC-run-12_reportfold_report.html",
       "My-QC-run-12_reportfold_report_data"},
      {std::nullopt, "out.html", true, "out.html", "out_data"},
      {std::nullopt, "out", true, "out.html", "out_data"},
      {std::nullopt, "out.htm", true, "out.htm.html", "out.htm_data"},
      {std::nullopt, "out.html", false, "out", "out_data"},
      {std::nullopt, std::nullopt, true, "reportfold_report.html", "reportfold_data"},
      {"!!!", std::nullopt, true, "_reportfold_report.html", "_reportfold_report_data"},
      {"Titre ümlaut", "given", true, "given.html", "given_data"},
      {"Échantillon été", std::nullopt, true, "Échantillon-été_reportfold_report.html",
       "Échantillon-été_reportfold_report_data"},
      {std::nullopt, ".html", true, ".html", "_data"},
  };
  for (const auto& c : cases) {
    // The two default names are used together only when neither title nor file name is given;
    // otherwise the data name is the report's stem plus "_data".
    auto [report, data] = output_names(c.title, c.filename, "reportfold_report.html", "reportfold_data", c.make_report);
    EXPECT_EQ(report, c.report) << c.title.value_or("-") << " / " << c.filename.value_or("-");
    EXPECT_EQ(data, c.data);
  }
}

}  // namespace
}  // namespace orvan::reportfold::core
