/*
 * Checks that parse_unknown_first refuses an unknown argument before it complains of a missing
 * required one, and leaves the required marks set. The refusal helper builds a new parser for each
 * command line and folds the exception into one string, its kind and then its text, which a table
 * compares. The second test asks the same of a required subcommand, with one parser serving both
 * lines.
 */
#include "orvan/base/cli_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What parse_unknown_first makes of one command line of a small program with a required
// positional, a required option and a subcommand with its own required option: the kind and
// text of the refusal, empty when accepted.
std::string refusal(std::vector<const char*> words) {
  CLI::App app("test", "prog");
  std::string reference, out, db;
  int threads = 0;
  app.add_option("reference", reference)->required();
  app.add_option("-o", out)->required();
  app.add_option("-t", threads);
  CLI::App* sub = app.add_subcommand("build");
  sub->add_option("--db", db)->required();
  // The parser skips the first word as the program's name, so without this one the first real
  // argument would be lost.
  words.insert(words.begin(), "prog");
  std::string result;
  try {
    orvan::base::parse_unknown_first(app, static_cast<int>(words.size()), words.data());
  } catch (const CLI::ExtrasError& e) {
    result = std::string("extras: ") + e.what();
  } catch (const CLI::RequiredError& e) {
    result = std::string("required: ") + e.what();
  } catch (const CLI::ParseError& e) {
    // Takes only the remaining kinds because it comes last: both types above derive from
    // ParseError and would be caught here if this handler stood first.
    result = std::string("other: ") + e.what();
  }
  // The requirements are back in place for whoever reads the definition afterwards.
  EXPECT_TRUE(app.get_option("reference")->get_required());
  EXPECT_TRUE(sub->get_option("--db")->get_required());
  return result;
}

}  // namespace

// With "--bogus ref.fa" the option -o is missing as well, yet the answer must be the extras text;
// "ref.fa" alone gives "required: -o is required".
TEST(ParseUnknownFirst, AnUnknownArgumentComesBeforeAMissingOne) {
  const struct {
    std::vector<const char*> words;
    std::string expected;
  } cases[] = {
      {{}, "required: reference is required"},
      {{"--version"}, "extras: The following argument was not expected: --version"},
      {{"--bogus", "ref.fa"}, "extras: The following argument was not expected: --bogus"},
      {{"-Z"}, "extras: The following argument was not expected: -Z"},
      {{"ref.fa"}, "required: -o is required"},
      {{"ref.fa", "-o", "x", "-t", "abc"}, "other: Could not convert: -t = abc"},
      {{"ref.fa", "-o", "x"}, ""},
      {{"ref.fa", "-o", "x", "build"}, "required: --db is required"},
      {{"ref.fa", "-o", "x", "build", "--bogus"}, "extras: The following argument was not expected: --bogus"},
      {{"ref.fa", "-o", "x", "build", "--db", "d"}, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* w : c.words) shown += std::string(w) + " ";
    EXPECT_EQ(refusal(c.words), c.expected) << shown;
  }
}

TEST(ParseUnknownFirst, ARequiredSubcommandIsAskedForAfterUnknownArguments) {
  CLI::App app("test", "prog");
  app.require_subcommand(1);
  app.add_subcommand("main");
  for (const auto& [word, expected] : std::vector<std::pair<const char*, std::string>>{
           {"--bogus", "The following argument was not expected: --bogus"}, {nullptr, "A subcommand is required"}}) {
    std::vector<const char*> argv{"prog"};
    if (word) argv.push_back(word);
    try {
      orvan::base::parse_unknown_first(app, static_cast<int>(argv.size()), argv.data());
      ADD_FAILURE() << "accepted";
    } catch (const CLI::ParseError& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    // The same parser takes the next line, so what the refused one left in it is dropped.
    app.clear();
  }
  EXPECT_EQ(app.get_require_subcommand_min(), 1u);
}
