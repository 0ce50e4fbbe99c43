/*
 * Holds the cli facade to the behaviour of the CLI11 parser: values taken, help, printed refusals
 * and exit codes. declare_cli binds a shared set of options to a CliFields, cli_parse runs words
 * through a new parser and folds an exception into a CliOutcome, and tables compare the results.
 * The help test declares the same options on CLI::App directly and compares both outputs, so the
 * two declaring functions must change together. The later tests cover errors raised by the
 * program, the order of refusals, and switches, where the facade is stricter than the parser.
 */
#include "orvan/base/cli.hpp"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace cli = orvan::base::cli;

// Every kind of option the programs declare, bound to these fields.
struct CliFields {
  std::string text;
  std::vector<std::string> words;
  // The initial values matter: they are what a line without the option must leave behind, and 3 is
  // also the default captured for the help.
  int number = 3;
  unsigned count = 0;
  long big = 0;  // std::int64_t
  double real = 0.5;
  std::optional<int> maybe;
  bool flag = false;
  std::string through_function;
  std::string positional;
};

// An empty string accepts the value; any other is the reason for refusal, shown after the option's
// name, as in "--text: digits are refused". The second argument is the name the help prints.
const cli::Validator kNoDigits(
    [](std::string& s) {
      return s.find_first_of("0123456789") == std::string::npos ? std::string() : std::string("digits are refused");
    },
    "LETTERS");

// The options write into f while parsing, so f must outlive the parse. Any change to a name,
// description, default or check here needs its twin in declare_cli_directly, or the help
// comparison fails.
void declare_cli(cli::App& app, CliFields& f) {
  app.add_option("-s,--text", f.text, "a text")->check(kNoDigits);
  // One word or more, with no upper limit; in "-w x y -n 7" the list ends at -n.
  app.add_option("-w", f.words, "words")->expected(1, -1);
  // The default is read from the field at this point, so f.number must already hold its initial
  // value.
  app.add_option("-n", f.number, "a number")->capture_default_str()->check(cli::range(1, 10));
  app.add_option("-c", f.count, "a count")->type_name("COUNT");
  app.add_option("--big", f.big, "a big number")->multi_option_policy(cli::MultiOptionPolicy::throw_error);
  // The string is only what the help shows; the value used when --real is absent comes from the
  // field itself, so the two have to agree.
  app.add_option("--real", f.real, "a real")->check(cli::positive_number())->default_str("0.5");
  app.add_option("--maybe", f.maybe, "an optional number")->group("Other");
  app.add_flag("-f,--flag", f.flag, "a flag");
  app.add_option_function(
      "--fn", [&f](const std::string& v) { f.through_function = v; }, "through a function");
  app.add_option("input", f.positional, "the input")->required();
  app.set_version_flag("-V,--version", "prog 1.0");
}

// Acceptance is told by the empty error alone: kind "other" is also what a real refusal can carry,
// as when --big is given twice (code 114).
struct CliOutcome {
  std::string error;  // empty when accepted
  cli::ErrorKind kind = cli::ErrorKind::other;
  int code = 0;
};

CliOutcome cli_parse(std::vector<std::string> words, CliFields& f) {
  cli::App app("a test program", "prog");
  declare_cli(app, f);
  std::vector<const char*> argv{"prog"};
  // argv points into the strings of words, which must stay unchanged until the parse is over.
  for (const std::string& w : words) argv.push_back(w.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const cli::ParseError& e) {
    return {e.what(), e.kind(), e.exit_code()};
  }
  return {};
}

TEST(CliFacade, OptionsOfEachKindTakeTheirValues) {
  CliFields f;
  // The value of --big does not fit in 32 bits and begins with a dash, so this also shows that a
  // negative number is taken as a value and not as an option.
  ASSERT_EQ(cli_parse({"in.fa", "-s", "abc", "-w", "x", "y", "-n", "7", "-c", "12", "--big", "-5000000000", "--real",
                       "2.5", "--maybe", "4", "-f", "--fn", "called"},
                      f)
                .error,
            "");
  EXPECT_EQ(f.positional, "in.fa");
  EXPECT_EQ(f.text, "abc");
  EXPECT_EQ(f.words, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(f.number, 7);
  EXPECT_EQ(f.count, 12u);
  EXPECT_EQ(f.big, -5000000000L);
  EXPECT_EQ(f.real, 2.5);
  EXPECT_EQ(f.maybe, 4);
  EXPECT_TRUE(f.flag);
  EXPECT_EQ(f.through_function, "called");

  CliFields untouched;
  ASSERT_EQ(cli_parse({"in.fa"}, untouched).error, "");
  EXPECT_EQ(untouched.number, 3);
  EXPECT_FALSE(untouched.maybe.has_value());
  EXPECT_FALSE(untouched.flag);
}

// With "-n 11" the check range(1, 10) fails, giving the text "-n: Value 11 not in range 1 to 10",
// kind validation and code 105. Help and version arrive as exceptions too, but with code 0.
TEST(CliFacade, RefusalsKeepTheParsersKindTextAndCode) {
  const struct {
    std::vector<std::string> words;
    std::string error;  // the whole text, or its start where it goes on with a long number
    bool starts_only;
    cli::ErrorKind kind;
    int code;
  } cases[] = {
      {{}, "input is required", false, cli::ErrorKind::required, 106},
      {{"in.fa", "--bogus"}, "The following argument was not expected: --bogus", false, cli::ErrorKind::extras, 109},
      {{"in.fa", "-s", "a1"}, "--text: digits are refused", false, cli::ErrorKind::validation, 105},
      {{"in.fa", "-n", "11"}, "-n: Value 11 not in range 1 to 10", false, cli::ErrorKind::validation, 105},
      {{"in.fa", "--real", "0"},
       "--real: Value 0 not in range 0.000000 to 1797693134862315708",
       true,
       cli::ErrorKind::validation,
       105},
      {{"in.fa", "-c", "many"}, "Could not convert: -c = many", false, cli::ErrorKind::conversion, 104},
      {{"in.fa", "--big", "1", "--big", "2"},
       "--big: At Most 1 required but received 2",
       false,
       cli::ErrorKind::other,
       114},
      {{"--help"}, "This should be caught in your main function, see examples", false, cli::ErrorKind::help, 0},
      {{"-V"}, "prog 1.0", false, cli::ErrorKind::version, 0},
  };
  for (const auto& c : cases) {
    CliFields f;
    const CliOutcome o = cli_parse(c.words, f);
    std::string shown;
    for (const std::string& w : c.words) shown += w + " ";
    // Where only the start is given, the message is cut to that length before comparing, so the
    // remaining digits of the upper limit need not be spelled out.
    EXPECT_EQ(c.starts_only ? o.error.substr(0, c.error.size()) : o.error, c.error) << shown;
    EXPECT_EQ(o.kind, c.kind) << shown;
    EXPECT_EQ(o.code, c.code) << shown;
  }
}

// The same declarations made on the parser directly, for its own texts.
void declare_cli_directly(CLI::App& app, CliFields& f) {
  // This check accepts everything, which is enough because no line compared below gives -s; only
  // its name has to match, since the help prints it.
  app.add_option("-s,--text", f.text, "a text")
      ->check(CLI::Validator([](std::string&) { return std::string(); }, "LETTERS"));
  app.add_option("-w", f.words, "words")->expected(1, -1);
  app.add_option("-n", f.number, "a number")->capture_default_str()->check(CLI::Range(1, 10));
  app.add_option("-c", f.count, "a count")->type_name("COUNT");
  app.add_option("--big", f.big, "a big number")->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  app.add_option("--real", f.real, "a real")->check(CLI::PositiveNumber)->default_str("0.5");
  app.add_option("--maybe", f.maybe, "an optional number")->group("Other");
  app.add_flag("-f,--flag", f.flag, "a flag");
  app.add_option_function<std::string>(
      "--fn", [&f](const std::string& v) { f.through_function = v; }, "through a function");
  app.add_option("input", f.positional, "the input")->required();
  app.set_version_flag("-V,--version", "prog 1.0");
}

// Runs the same lines through the facade and the bare parser, and compares the exit code and both
// output streams for each.
TEST(CliFacade, HelpAndPrintedRefusalsAreTheParsers) {
  CliFields a, b;
  cli::App app("a test program", "prog");
  declare_cli(app, a);
  app.footer("A footer.");
  cli::App* sub = app.add_subcommand("build", "build something");
  std::string db;
  sub->add_option("--db", db, "the database");
  CLI::App direct("a test program", "prog");
  declare_cli_directly(direct, b);
  direct.footer("A footer.");
  direct.add_subcommand("build", "build something")->add_option("--db", db, "the database");
  EXPECT_EQ(app.help(), direct.help());
  // Equal help texts would not show a check's name missing from both, so it is looked for by
  // itself.
  EXPECT_NE(app.help().find("LETTERS"), std::string::npos);

  const std::vector<std::vector<const char*>> lines = {
      {"prog", "--help"}, {"prog", "-V"}, {"prog"}, {"prog", "in.fa", "-n", "0"}, {"prog", "in.fa", "-x"}};
  for (const auto& words : lines) {
    std::ostringstream out, err, direct_out, direct_err;
    // The starting codes differ on purpose of the comparison below: if neither parser throws, -1
    // against -2 still fails.
    int code = -1, direct_code = -2;
    try {
      app.parse(static_cast<int>(words.size()), words.data());
    } catch (const cli::ParseError& e) {
      code = app.exit(e, out, err);
    }
    try {
      direct.parse(static_cast<int>(words.size()), words.data());
    } catch (const CLI::ParseError& e) {
      direct_code = direct.exit(e, direct_out, direct_err);
    }
    EXPECT_EQ(code, direct_code) << words.back();
    EXPECT_EQ(out.str(), direct_out.str()) << words.back();
    EXPECT_EQ(err.str(), direct_err.str()) << words.back();
  }
}

// The extras are printed last to first: {"a", "b"} comes out as "b a", so a caller who wants them
// in line order has to pass them reversed.
TEST(CliFacade, ErrorsRaisedByTheProgramPrintAsTheParsersOwn) {
  cli::App app("a test program", "prog");
  // The function's result is printed as it stands, so it has to supply the line end itself.
  app.failure_message([](const std::string& what) { return "error: " + what + "\n"; });
  const struct {
    cli::ParseError error;
    std::string printed;
    cli::ErrorKind kind;
  } cases[] = {
      {cli::extras_error({"a", "b"}), "error: The following arguments were not expected: b a\n",
       cli::ErrorKind::extras},
      {cli::required_error("DIRS"), "error: DIRS is required\n", cli::ErrorKind::required},
      {cli::validation_error("text", "bad text"), "error: text: bad text\n", cli::ErrorKind::validation},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_NE(app.exit(c.error, out, err), 0);
    EXPECT_EQ(err.str(), c.printed);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(c.error.kind(), c.kind);
  }
}

TEST(CliFacade, UnknownArgumentsComeBeforeMissingOnesAndCountsAreKept) {
  cli::App app("a test program", "prog");
  std::string input;
  bool verbose = false;
  app.add_option("input", input)->required();
  cli::Option* v = app.add_flag("-v", verbose);
  const char* unknown[] = {"prog", "--what"};
  try {
    // Both problems are present, an unknown --what and no input; kind extras shows which one is
    // reported. The count includes the program's name.
    app.parse_unknown_first(2, unknown);
    ADD_FAILURE() << "accepted";
  } catch (const cli::ParseError& e) {
    EXPECT_EQ(e.kind(), cli::ErrorKind::extras);
  }
  cli::App again("a test program", "prog");
  again.add_option("input", input)->required();
  cli::Option* w = again.add_flag("-v", verbose);
  const char* fine[] = {"prog", "x", "-v"};
  // No handler is needed: an exception here would fail the test, as the line is valid.
  again.parse_unknown_first(3, fine);
  EXPECT_EQ(w->count(), 1u);
  EXPECT_EQ(again.count("-v"), 1u);
  // Looking an option up must give the very handle that add_flag returned, not another object for
  // the same option.
  EXPECT_EQ(again.get_option("-v"), w);
  // This handle belongs to the first parser, whose line held no -v, so the count made by the
  // second must not reach it.
  EXPECT_EQ(v->count(), 0u);
  EXPECT_TRUE(again.parsed());
}

// A switch is present or absent: a value given to one with '=' is refused, whatever it reads,
// where the parser took "--flag=0" for absent and "--flag=1" for given; the words an option
// takes as its values stay values, and a subcommand's switches are its own.
TEST(CliFacade, SwitchesTakeNoValue) {
  // Each call builds its own parser and fields. The two out-parameters are written only when the
  // line is accepted; after a refusal they keep what the caller had in them.
  const auto outcome = [](std::vector<std::string> words, bool* flag_seen = nullptr, std::string* text = nullptr) {
    CliFields f;
    cli::App app("a test program", "prog");
    declare_cli(app, f);
    bool deep = false;
    cli::App* sub = app.add_subcommand("build", "build something");
    sub->add_flag("--deep", deep, "a switch of the subcommand");
    std::vector<const char*> argv{"prog"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    try {
      app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const cli::ParseError& e) {
      return std::pair(e.kind(), std::string(e.what()));
    }
    // Either switch sets the one result, so a caller learns that a switch was given but not
    // whether it was --flag or --deep.
    if (flag_seen) *flag_seen = f.flag || deep;
    if (text) *text = f.text;
    return std::pair(cli::ErrorKind::other, std::string("accepted"));
  };
  // For "-f=1" this expects "unexpected value '1' for '-f' found; no more were expected": the name
  // is the one typed, not the option's long form.
  const auto refused = [](const std::string& value, const std::string& name) {
    return std::pair(cli::ErrorKind::switch_value,
                     "unexpected value '" + value + "' for '" + name + "' found; no more were expected");
  };
  const struct {
    std::vector<std::string> words;
    std::pair<cli::ErrorKind, std::string> expected;
  } cases[] = {
      {{"in.fa", "--flag=0"}, refused("0", "--flag")},
      {{"in.fa", "--flag=1"}, refused("1", "--flag")},
      {{"in.fa", "--flag=true"}, refused("true", "--flag")},
      {{"in.fa", "--flag=false"}, refused("false", "--flag")},
      {{"in.fa", "--flag=abc"}, refused("abc", "--flag")},
      {{"in.fa", "-f=1"}, refused("1", "-f")},
      {{"in.fa", "--flag="}, refused("", "--flag")},
      {{"--version=1"}, refused("1", "--version")},
      {{"--help=0"}, refused("0", "--help")},
      {{"in.fa", "build", "--deep=1"}, refused("1", "--deep")},
      // The first problem of the line, before a missing positional.
      {{"--flag=1"}, refused("1", "--flag")},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& w : c.words) shown += w + " ";
    EXPECT_EQ(outcome(c.words), c.expected) << shown;
  }
  // The valid twins: a switch alone, an option's value that reads like a switch given a value,
  // a switch's word after "--" (a positional), a subcommand's switch alone.
  bool seen = false;
  std::string text;
  EXPECT_EQ(outcome({"in.fa", "--flag"}, &seen).second, "accepted");
  EXPECT_TRUE(seen);
  EXPECT_EQ(outcome({"in.fa", "-f"}, &seen).second, "accepted");
  EXPECT_TRUE(seen);
  // --text takes the next word even though it looks like a switch. The value has no digits because
  // the check on --text would refuse one such as "--flag=1".
  EXPECT_EQ(outcome({"in.fa", "--text", "--flag=yes"}, &seen, &text).second, "accepted");
  EXPECT_EQ(text, "--flag=yes");
  EXPECT_FALSE(seen);
  // Only the first '=' separates name from value; the second stays in the text.
  EXPECT_EQ(outcome({"in.fa", "--text=--flag=yes"}, &seen, &text).second, "accepted");
  EXPECT_EQ(text, "--flag=yes");
  // In the cluster -fs, f is a switch and s takes the following word, so both the flag and the
  // text are set.
  EXPECT_EQ(outcome({"-fs", "--flag=yes", "in.fa"}, &seen, &text).second, "accepted");
  EXPECT_EQ(text, "--flag=yes");
  EXPECT_TRUE(seen);
  // After "--" the word fills the required input, so the line is accepted and the flag stays
  // unset.
  EXPECT_EQ(outcome({"--", "--flag=yes"}, &seen).second, "accepted");
  EXPECT_FALSE(seen);
  EXPECT_EQ(outcome({"in.fa", "build", "--deep"}, &seen).second, "accepted");
  EXPECT_TRUE(seen);
}

}  // namespace
