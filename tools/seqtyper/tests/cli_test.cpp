/*
 * Feeds argument vectors to parse and compares the Options, ParseError, Help or Version it
 * returns, then looks for exact entries in the usage text. Two helpers unpack the result, one for
 * command lines that must be accepted and one for those that must be refused. The accepted cases
 * fix the spelling rules and number conversions, the refused ones the full message text.
 */
#include "orvan/seqtyper/cli.hpp"

#include <gtest/gtest.h>

namespace orvan::seqtyper::cli {
namespace {

// ADD_FAILURE records the error without stopping the test, so default Options are returned and the
// caller's own comparison still runs. A Help or Version result also comes back as default Options,
// with no failure recorded.
Options ok(std::vector<std::string> args) {
  auto r = parse(args);
  if (auto* e = std::get_if<ParseError>(&r)) ADD_FAILURE() << e->text;
  return std::holds_alternative<Options>(r) ? std::get<Options>(r) : Options{};
}

// The placeholder text makes a wrongly accepted command line show up as a mismatch against the
// expected message.
std::string error(std::vector<std::string> args) {
  auto r = parse(args);
  auto* e = std::get_if<ParseError>(&r);
  return e ? e->text : "<no error>";
}

TEST(Cli, ValuesFilesAndPrefixes) {
  auto o = ok({"a.fa", "--threads", "4", "b.fa"});
  EXPECT_EQ(o.files, (std::vector<std::string>{"a.fa", "b.fa"}));
  EXPECT_EQ(o.threads, 4u);
  EXPECT_EQ(ok({"-threads=4"}).threads, 4u);
  EXPECT_EQ(ok({"+threads", "4"}).threads, 4u);
  // A prefix is enough when it fits one option, and letter case is ignored: --SCH=x sets scheme.
  EXPECT_EQ(ok({"--thr", "2"}).threads, 2u);
  EXPECT_EQ(ok({"--SCH=x"}).scheme, "x");
  // An option that needs a value takes the next argument even if it looks like an option.
  EXPECT_EQ(ok({"--scheme", "--list"}).scheme, "--list");
  EXPECT_TRUE(ok({"--nop"}).nopath);
  // The later of a switch and its negation wins; --nono is itself a prefix of the negated nopath.
  EXPECT_FALSE(ok({"--nopath", "--nono"}).nopath);
  EXPECT_FALSE(ok({"--quiet", "--noquiet"}).quiet);
  EXPECT_TRUE(ok({"--no-quiet", "--quiet"}).quiet);
  EXPECT_EQ(ok({"--", "--help", "x"}).files, (std::vector<std::string>{"--help", "x"}));
  EXPECT_EQ(ok({"--MLST-ROOT", "R"}).mlst_root, "R");
  // The search database path is derived from the root, while the data folder given explicitly
  // stays D.
  auto root = ok({"--mlst-root", "R", "--datadir", "D"});
  EXPECT_EQ(root.datadir, "D");
  EXPECT_EQ(root.lsearchdb, "R/db/lsearch/mlst.fa");
  auto engine = ok({"--threads", "8", "--datadir", "/d/pubmlst", "--lsearchdb", "/d/mlst", "--lsearch-bin",
                    "/usr/bin/lsearchn", "contigs.fa"});
  EXPECT_EQ(engine.lsearch_bin, "/usr/bin/lsearchn");
  EXPECT_EQ(engine.files, std::vector<std::string>{"contigs.fa"});
  EXPECT_TRUE(ok({"--lsearch-lib"}).lsearch_lib);
}

// Underscores between digits are dropped, so 1_0 is 10. A small negative count becomes 0 and a
// count above 32 bits stops at 4294967295; a negative too long for 64 bits ends at that maximum as
// well, not at 0.
TEST(Cli, NumberConversions) {
  struct Case {
    std::string value;
    std::uint32_t threads;
  } ints[] = {{"1_0", 10},
              {"-3", 0},
              {"99999999999", 4294967295u},
              {"-999999999999999999999999999999999999999999", 4294967295u}};
  for (auto& c : ints) EXPECT_EQ(ok({"--threads", c.value}).threads, c.threads) << c.value;
  struct Real {
    std::string value;
    double v;
  } reals[] = {{".5", 0.5}, {"1e2", 100}, {"9_5", 95}};
  for (auto& c : reals) EXPECT_DOUBLE_EQ(ok({"--minid", c.value}).minid, c.v) << c.value;
}

// Messages name the option in lower case (--Foo gives foo), list ambiguous candidates in sorted
// order, and gather several errors into one text. Underscores alone are no number, and a real
// needs a digit after its point.
TEST(Cli, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"--min", "3"}, "Option min is ambiguous (mincov, minid, minscore)\n"},
      {{"--no-l"}, "Option no-l is ambiguous (no-legacy, no-list, no-longlist)\n"},
      {{"--mlst", "x"}, "Unknown option: mlst\n"},
      {{"--Foo"}, "Unknown option: foo\n"},
      {{"+"}, "Missing option after +\n"},
      {{"--list=1"}, "Option list does not take an argument\n"},
      {{"--scheme"}, "Option scheme requires an argument\n"},
      {{"--scheme="}, "Option scheme requires an argument\n"},
      {{"--threads", "___"}, "Value \"___\" invalid for option threads (number expected)\n"},
      {{"--threads", "4x"}, "Value \"4x\" invalid for option threads (number expected)\n"},
      {{"--minid", "5."}, "Value \"5.\" invalid for option minid (real number expected)\n"},
      {{"--minid", "_5"}, "Value \"_5\" invalid for option minid (real number expected)\n"},
      {{"--bad1", "--bad2"}, "Unknown option: bad1\nUnknown option: bad2\n"},
  };
  for (auto& c : cases) EXPECT_EQ(error(c.args), c.text);
  // Help wins over unknown options on either side of it, so their errors are not returned.
  EXPECT_TRUE(std::holds_alternative<Help>(parse({"--bogus", "--help", "--worse"})));
  EXPECT_TRUE(std::holds_alternative<Version>(parse({"--vers"})));
}

TEST(Cli, Usage) {
  std::string u = usage_text("seqtyper");
  // The leading newline and the padding are part of the match, so a change of column width fails
  // here.
  EXPECT_NE(u.find("\n  --threads INT     Number of LSEARCH threads (suggest GNU Parallel instead) (default '1')\n"),
            std::string::npos);
  EXPECT_NE(u.find("\n  --check           Just check dependencies and exit (default OFF)\n"), std::string::npos);
  EXPECT_NE(u.find("\n  --fofn STR        File of input filenames to use (default '')\n"), std::string::npos);
  // The parser accepts this option, yet the help must not mention it.
  EXPECT_EQ(u.find("lsearch-lib"), std::string::npos);
}

}  // namespace
}  // namespace orvan::seqtyper::cli
