/*
 * Runs the command-line parser over argument lists held in memory and checks what comes back. A
 * list that parses yields a filled set of options; a refused one yields no options, exit code 2
 * and a reason in the error text. Help and version requests yield code 0 and text in the output
 * member. The tests go from an empty command line, through accepted spellings and values, to
 * refusals at the edges of the number ranges.
 */
#include "orvan/taxsorter/cli.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace orvan::taxsorter {
namespace {

// The list is taken by value because the program path is inserted in front of it: parse_cli wants
// that path as its first element, so a test lists just what follows it. Usage lines take their
// name from this path's last part.
CliParse parse(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/taxsorter");
  return parse_cli(args);
}

TEST(Cli, Defaults) {
  const auto r = parse({});
  ASSERT_TRUE(r.cli);
  const Cli& c = *r.cli;
  // These members are optional, and the test is for absence, not emptiness: an option given with
  // an empty text is present and holds "", as checked further down.
  EXPECT_FALSE(c.db || c.output || c.report || c.threads || c.input2);
  EXPECT_EQ(c.confidence, 0.0);
  EXPECT_EQ(c.minimum_hit_groups, 2);
  EXPECT_EQ(c.batch_size, 4096u);
  EXPECT_FALSE(c.paired || c.quick || c.gzip);
  EXPECT_TRUE(c.inputs.empty());
}

TEST(Cli, ValuesAndInterleaving) {
  for (const auto& form :
       std::vector<std::vector<std::string>>{{"-o", "x.out"}, {"--output=x.out"}, {"--output", "x.out"}}) {
    const auto r = parse(form);
    ASSERT_TRUE(r.cli);
    EXPECT_EQ(r.cli->output, "x.out");
  }
  // The inputs stand between options, and neither may be swallowed by the other. "-0.5" and "-3"
  // are values despite their hyphen, while the "-2" after them is the short form of --input2 and
  // takes m.fq, which therefore must not show up among the inputs.
  const auto r = parse({"--db", "/d", "r1.fq", "r2.fq", "--paired", "-t", "4", "--confidence", "-0.5",
                        "--minimum-hit-groups", "-3", "-2", "m.fq", "--report", "s.report", "--use-names"});
  ASSERT_TRUE(r.cli) << r.err;
  const Cli& c = *r.cli;
  EXPECT_EQ(c.db, "/d");
  EXPECT_EQ(c.inputs, (std::vector<std::string>{"r1.fq", "r2.fq"}));
  EXPECT_TRUE(c.paired);
  EXPECT_EQ(c.threads, 4u);
  EXPECT_EQ(c.confidence, -0.5);
  EXPECT_EQ(c.minimum_hit_groups, -3);
  EXPECT_EQ(c.input2, "m.fq");
  EXPECT_EQ(c.report, "s.report");
  EXPECT_TRUE(c.use_names);
  // An empty argument of its own counts as a value for --db and -o, whereas --report refuses one,
  // as the list of bad arguments shows.
  const auto empty_text = parse({"--db", "", "-o", ""});
  ASSERT_TRUE(empty_text.cli);
  EXPECT_EQ(empty_text.cli->db, "");
  // An empty value after "=" is that value: the next argument stays an input or an option.
  const auto empty_after_equals = parse({"--db=", "r.fq", "--output=", "--quick"});
  ASSERT_TRUE(empty_after_equals.cli) << empty_after_equals.err;
  EXPECT_EQ(empty_after_equals.cli->db, "");
  EXPECT_EQ(empty_after_equals.cli->output, "");
  EXPECT_TRUE(empty_after_equals.cli->quick);
  EXPECT_EQ(empty_after_equals.cli->inputs, std::vector<std::string>{"r.fq"});
  // After "--" the same text is an input.
  const auto after_end = parse({"--", "--db="});
  ASSERT_TRUE(after_end.cli) << after_end.err;
  EXPECT_EQ(after_end.cli->inputs, std::vector<std::string>{"--db="});
}

TEST(Cli, UsageErrorsAndInformation) {
  // The rows fail for different reasons: not a number, negative where unsigned, given twice,
  // empty, unknown, or lacking a value. In the last row the empty text after "=" must be refused,
  // not replaced by the r.fq that follows.
  const std::vector<std::vector<std::string>> bad = {
      {"--confidence", "high"}, {"-t", "-1"},           {"--batch-size", "-1"},
      {"--quick", "--quick"},   {"--report", ""},       {"r.fq", ""},
      {"--no-such-option"},     {"-o", "a", "-o", "b"}, {"--db"},
      {"--report=", "r.fq"},    {"--input2=", "r.fq"},  {"--report-mpa=", "r.fq"},
  };
  for (const auto& args : bad) {
    const auto r = parse(args);
    EXPECT_FALSE(r.cli) << args[0];
    EXPECT_EQ(r.exit_code, 2) << args[0];
    // Leaving out the first letter lets the check match both "Error" and "error".
    EXPECT_NE(r.err.find("rror"), std::string::npos) << args[0];
  }
  // A word beginning with a hyphen after an option that wants a value is an option of its own,
  // so that value is missing; the thresholds take negative numbers, and a lone hyphen is a value.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--output", "--x", "r.fq"},
                                                                 {"-o", "-x", "r.fq"},
                                                                 {"--db", "-x", "r.fq"},
                                                                 {"--report", "--use-names", "r.fq"},
                                                                 {"-t", "-2", "m.fq", "r.fq"},
                                                                 {"--input2", "-m.fq", "r.fq"}}) {
    const auto r = parse(args);
    EXPECT_FALSE(r.cli) << args[0] << " " << args[1];
    EXPECT_EQ(r.exit_code, 2) << args[0];
    // The message has to name the long form even when the short one was typed, as with -o and -t.
    EXPECT_NE(r.err.find("error: --"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("a value is required"), std::string::npos) << r.err;
  }
  // Joined with "=", a value may start with a hyphen: "--db=-x" gives "-x", while "--db", "-x" is
  // refused above.
  const auto lone = parse({"--output", "-", "--report", "-", "--db=-x", "--minimum-base-quality", "-5", "r.fq"});
  ASSERT_TRUE(lone.cli) << lone.err;
  EXPECT_EQ(lone.cli->output, "-");
  EXPECT_EQ(lone.cli->report, "-");
  EXPECT_EQ(lone.cli->db, "-x");
  EXPECT_EQ(lone.cli->minimum_base_quality, "-5");

  // Numbers as their types write them, whole: no blank, no other base, nothing past the range.
  struct Number {
    std::vector<std::string> args;
    bool accepted;
  };
  // The limits come in pairs: 9223372036854775807 is 2^63 - 1 and passes, one more is refused;
  // 18446744073709551615 is 2^64 - 1 and passes for --threads, one more is refused.
  const std::vector<Number> numbers = {
      {{"--minimum-hit-groups", "9223372036854775807"}, true},
      {{"--minimum-hit-groups", "-9223372036854775808"}, true},
      {{"--minimum-hit-groups", "+3"}, true},
      {{"--minimum-hit-groups", "9223372036854775808"}, false},
      {{"--minimum-hit-groups", "-9223372036854775809"}, false},
      {{"--minimum-hit-groups", "0x10"}, false},
      {{"--minimum-hit-groups", " 3"}, false},
      {{"--threads", "+2"}, true},
      {{"--threads", "18446744073709551615"}, true},
      {{"--threads", "18446744073709551616"}, false},
      {{"--threads", "0x2"}, false},
      {{"--batch-size", " 3"}, false},
      {{"--batch-size", "3 "}, false},
      {{"--confidence", ".5"}, true},
      {{"--confidence", "1e-1"}, true},
      {{"--confidence", "-inf"}, true},
      {{"--confidence", "0x0.8"}, false},
      {{"--confidence", " 0.5"}, false},
  };
  for (const auto& n : numbers) {
    const auto r = parse(n.args);
    EXPECT_EQ(r.cli.has_value(), n.accepted) << n.args[0] << " " << n.args[1] << ": " << r.err;
    if (!n.accepted) {
      EXPECT_EQ(r.exit_code, 2) << n.args[1];
    }
  }
  // The lowest value is compared as well as accepted, since its magnitude does not fit a signed
  // 64-bit number and reading the digits first and negating afterwards would overflow.
  EXPECT_EQ(parse({"--minimum-hit-groups", "-9223372036854775808"}).cli->minimum_hit_groups, INT64_MIN);
  EXPECT_EQ(parse({"--threads", "+2"}).cli->threads, 2u);

  const auto help = parse({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // 4096 is the default batch size checked in the Defaults test, so a change of that default
  // touches both places.
  EXPECT_NE(help.out.find("4096"), std::string::npos);
  EXPECT_NE(help.out.find("Taxsorter port"), std::string::npos);
  // Usage lines name the program by the last part of the path it was started as.
  const auto renamed = parse_cli({"/opt/x/classify-reads", "--confidence", "high"});
  EXPECT_NE(renamed.err.find("Usage: classify-reads [OPTIONS] [INPUTS]..."), std::string::npos) << renamed.err;
  EXPECT_NE(parse_cli({"/opt/x/classify-reads", "--help"}).out.find("classify-reads"), std::string::npos);
  EXPECT_NE(parse({"--batch-size", "x"}).err.find("Usage: taxsorter [OPTIONS]"), std::string::npos);
  const auto version = parse({"-V"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "taxsorter 0.0.0\n");
}

}  // namespace
}  // namespace orvan::taxsorter
