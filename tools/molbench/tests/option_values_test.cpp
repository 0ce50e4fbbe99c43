// Every option value the command line refuses (a number of any kind, a switch's attached true or
// false) is refused in one form, whatever the option and its type: found over the options of every
// command and of the root, not listed by hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../src/cli.hpp"
#include "../src/command_table.hpp"
#include "entry_run.hpp"
#include "program_run.hpp"

namespace {

using EntryRun = orvan::molbench::testing::ProgramResult;
using orvan::molbench::testing::run_entry;

class OptionValues : public orvan::molbench::testing::ProgramFolder {
 protected:
  OptionValues() : ProgramFolder("molbench_optval_") {}

  // One value refused: the same line on standard output and, after "Error: ", on standard error.
  void expect_refused(const std::vector<std::string>& args, const std::string& value, const std::string& name,
                      const std::string& word, bool out_of_range) {
    const std::string line = "invalid argument \"" + value + "\" for \"" + name + "\" flag: strconv." + word +
                             ": parsing \"" + value + "\": " + (out_of_range ? "value out of range" : "invalid syntax");
    const EntryRun r = run_entry(dir_, args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(r.code, 255) << shown;
    EXPECT_EQ(r.out, line + "\n") << shown;
    EXPECT_NE(r.err.find("Error: " + line + "\n"), std::string::npos) << shown << r.err;
    ++checked_;
  }
  int checked_ = 0;
};

// The values each kind refuses, and whether each is beyond the type's range.
struct Bad {
  std::string value;
  bool out_of_range;
};
std::vector<Bad> bad_values(const orvan::molbench::Opt& o) {
  using Target = orvan::molbench::Opt::Target;
  const Target& t = o.target;
  if (std::holds_alternative<std::int64_t*>(t) || std::holds_alternative<std::optional<std::int64_t>*>(t))
    return {{"zz", false}, {"", false}, {"1.5", false}, {"9223372036854775808", true}};
  if (std::holds_alternative<std::int32_t*>(t)) return {{"zz", false}, {"", false}, {"2147483648", true}};
  if (std::holds_alternative<std::optional<std::uint64_t>*>(t))
    return {{"zz", false}, {"", false}, {"-1", false}, {"+", false}, {"18446744073709551616", true}};
  if (std::holds_alternative<double*>(t)) return {{"zz", false}, {"", false}};
  // A switch that takes an attached true or false (one that takes no value at all is refused
  // otherwise).
  if (const auto* b = std::get_if<bool*>(&t); b && *b && o.value_name.empty() && !o.refuses_value)
    return {{"zz", false}, {"", false}, {"TRUE", false}};
  return {};
}

TEST_F(OptionValues, EveryRefusedValueIsWordedAlike) {
  // The root's options, as its help lists them: the numbers take "<int>", the switches nothing.
  const EntryRun help = run_entry(dir_, {"--help"});
  ASSERT_EQ(help.code, 0);
  std::set<std::string> globals;
  std::set<char> global_letters;
  const std::regex line(R"(^  (?:-(\S), |    )--([\w.-]+)( <int>)?(?: <\w+>)?)");
  std::istringstream lines(help.out.substr(help.out.find("Options:")));
  int numbers = 0, switches = 0;
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (!std::regex_search(l, m, line)) continue;
    const std::string long_name = m[2];
    globals.insert(long_name);
    if (m[1].matched) global_letters.insert(m[1].str()[0]);
    if (long_name == "help" || long_name == "out-file") continue;
    const std::string name = m[1].matched ? "-" + m[1].str() + ", --" + long_name : "--" + long_name;
    const bool number = m[3].matched;
    if (!number && l.find(" <") != std::string::npos) continue;  // a text value
    ++(number ? numbers : switches);
    if (!number) {
      // The root's switches take no value at all: refused as such, not as a number.
      for (const std::string v : {"zz", "1", "true"}) {
        const EntryRun r = run_entry(dir_, {"seq", "--" + long_name + "=" + v});
        const std::string refused = "unexpected value \"" + v + "\" for \"" + name + "\" flag: it takes no value";
        EXPECT_EQ(r.code, 255) << long_name << "=" << v;
        EXPECT_EQ(r.out, "") << long_name << "=" << v;
        EXPECT_NE(r.err.find("Error: " + refused + "\n"), std::string::npos) << r.err;
      }
      continue;
    }
    for (const std::string& v : std::vector<std::string>{"zz", ""})
      expect_refused({"seq", "--" + long_name + "=" + v}, v, name, "ParseInt", false);
    expect_refused({"seq", "--" + long_name + "=9223372036854775808"}, "9223372036854775808", name, "ParseInt", true);
  }
  EXPECT_GE(numbers, 4);
  EXPECT_GE(switches, 3);

  // Every command's own options, given both attached and as a separate word where they take one.
  std::set<int> kinds;
  for (const auto& c : orvan::molbench::command_table()) {
    if (!c.make) continue;
    for (const auto& o : c.make()->options()) {
      if (globals.count(o.long_name)) continue;  // the root's option of that name is the one read
      const std::string name =
          o.short_name ? "-" + std::string(1, o.short_name) + ", --" + o.long_name : "--" + o.long_name;
      const std::string word = o.long_name == "proportion" ? "ParseFloat" : "ParseInt";
      for (const Bad& b : bad_values(o)) {
        kinds.insert(static_cast<int>(o.target.index()));
        expect_refused({c.name, "--" + o.long_name + "=" + b.value}, b.value, name, word, b.out_of_range);
        if (o.short_name && !global_letters.count(o.short_name) && !o.value_name.empty() && !b.value.empty() &&
            b.value[0] != '-')
          expect_refused({c.name, std::string("-") + o.short_name, b.value}, b.value, name, word, b.out_of_range);
      }
    }
  }
  // Signed, 32-bit, unsigned and float values and switches all met.
  EXPECT_GE(kinds.size(), 5u);
  EXPECT_GT(checked_, 100);
}

}  // namespace
