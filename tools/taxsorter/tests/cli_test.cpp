#include "orvan/taxsorter/cli.hpp"

#include <gtest/gtest.h>

namespace orvan::taxsorter {
namespace {

CliParse parse(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/taxsorter");
  return parse_cli(args);
}

TEST(Cli, Defaults) {
  const auto r = parse({});
  ASSERT_TRUE(r.cli);
  const Cli& c = *r.cli;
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
    EXPECT_NE(r.err.find("rror"), std::string::npos) << args[0];
  }
  const auto help = parse({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("4096"), std::string::npos);
  EXPECT_NE(help.out.find("Taxsorter port"), std::string::npos);
  const auto version = parse({"-V"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "taxsorter 0.0.0\n");
}

}  // namespace
}  // namespace orvan::taxsorter
