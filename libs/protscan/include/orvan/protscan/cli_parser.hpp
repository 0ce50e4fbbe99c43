// A small command-line parser over declared option tables: a command definition holds its
// options, argument groups and subcommands; parsing gives the values found for each option
// (defaults included) and the chosen subcommand with its own result.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"

namespace orvan::protscan::cli {

enum class ValueKind { Flag, Text, F64, I32, U32, U64, U8, TextList, TextListNonEmpty };

struct OptionDef {
  std::string id;         // the record's field name
  std::string long_name;  // without the two hyphens
  char short_name = 0;
  ValueKind kind = ValueKind::Text;
  std::optional<std::string> default_text;
  std::string help;
  bool required = false;
  std::string placeholder() const;  // the identifier in capitals
};

struct GroupDef {
  std::string name;
  std::vector<std::string> members;
};

struct CommandDef {
  std::string name, about, long_about, version;
  std::vector<GroupDef> groups;
  std::vector<OptionDef> options;
  std::vector<CommandDef> subcommands;
  bool subcommand_required = false;
  bool help_on_empty = false;

  CommandDef& add(OptionDef option);
  std::string render_help(const std::string& path) const;
  std::string render_usage(const std::string& path) const;
};

enum class ErrorKind {
  MissingRequiredArgument,
  InvalidValue,
  UnknownArgument,
  MissingSubcommand,
  InvalidSubcommand,
  DisplayHelp,
  DisplayVersion,
};

class ParseError : public base::Error {
 public:
  ParseError(ErrorKind kind, std::string text) : base::Error(std::move(text)), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

struct ParseResult {
  std::map<std::string, std::vector<std::string>> values;  // by identifier, defaults included
  std::set<std::string> given;                             // the identifiers the arguments named
  std::optional<std::string> subcommand;
  std::shared_ptr<ParseResult> sub;

  bool contains(const std::string& id) const { return values.count(id) != 0; }
  // Typed reads; a missing value fails with "the following required argument was not provided: <id>".
  std::string text(const std::string& id) const;
  std::optional<std::string> optional_text(const std::string& id) const;
  std::vector<std::string> list(const std::string& id) const;
  bool flag(const std::string& id) const;
  double f64(const std::string& id) const;
  std::optional<double> optional_f64(const std::string& id) const;
  std::int32_t i32(const std::string& id) const;
  std::uint32_t u32(const std::string& id) const;
  std::uint64_t u64(const std::string& id) const;
  std::uint8_t u8(const std::string& id) const;
};

// Matches args (the first one is the program name) against the definition.
ParseResult parse(const CommandDef& command, const std::vector<std::string>& args);

// The shortest decimal text of a default value (20.0 gives "20").
std::string default_text(double value);

}  // namespace orvan::protscan::cli
