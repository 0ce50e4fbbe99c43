// The programs' command-line parser, behind a light header. The parser's own headers cost each
// unit that includes them seconds of CPU (their parsing and the functions they emit), so they are
// compiled once, in src/cli.cpp, and the programs see only these declarations. Everything is
// forwarded: parsing, conversions, help, usage and error texts and exit codes are the parser's,
// but that a switch (a flag, the help and version flags among them) takes no value: "--quiet=0"
// is refused, where the parser would read it as absent.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
class Option;
class Validator;
}  // namespace CLI

namespace orvan::base::cli {

class App;

// What the parser reported, for programs that answer some kinds in their own way.
enum class ErrorKind {
  help,          // -h/--help
  all_help,      // --help-all
  version,       // the version flag
  extras,        // an argument the program does not know
  required,      // a required option, positional or subcommand is missing
  validation,    // a validator refused a value
  conversion,    // a value is not of the option's type
  switch_value,  // a switch given a value ("--quiet=0")
  other,         // any other refusal
};

// A refusal (or a request for help or the version) of the parser. App::exit prints it as the
// parser does and gives its exit code.
class ParseError : public std::exception {
 public:
  const char* what() const noexcept override { return what_.c_str(); }
  ErrorKind kind() const noexcept { return kind_; }
  // Help and version requests: not failures.
  bool is_success() const noexcept {
    return kind_ == ErrorKind::help || kind_ == ErrorKind::all_help || kind_ == ErrorKind::version;
  }
  int exit_code() const noexcept { return exit_code_; }

  // The parser's own exception, which App::exit hands back to it.
  ParseError(std::exception_ptr original, std::string what, ErrorKind kind, int exit_code)
      : original_(std::move(original)), what_(std::move(what)), kind_(kind), exit_code_(exit_code) {}
  const std::exception_ptr& original() const noexcept { return original_; }

 private:
  std::exception_ptr original_;
  std::string what_;
  ErrorKind kind_;
  int exit_code_;
};

// The refusals programs raise themselves after parsing, with the parser's texts.
ParseError extras_error(const std::vector<std::string>& extras);
ParseError required_error(const std::string& name);
ParseError validation_error(const std::string& name, const std::string& message);

// A check of an option's value: returns an empty text when the value is accepted, the reason
// otherwise; it may rewrite the value. The description, if any, follows the value's name in help.
class Validator {
 public:
  Validator(std::function<std::string(std::string&)> check, std::string description = "", std::string name = "");
  ~Validator();
  Validator(const Validator&);
  Validator& operator=(const Validator&);

  const CLI::Validator& get() const { return *impl_; }

 private:
  explicit Validator(std::unique_ptr<CLI::Validator> impl);
  friend Validator range(int, int);
  friend Validator positive_number();
  std::unique_ptr<CLI::Validator> impl_;
};

// Reads a number as the parser reads an option's value of that type.
bool to_number(const std::string& text, double& value);

// The parser's own validators (made anew on each call, so usable in namespace-scope objects).
Validator range(int min, int max);
Validator positive_number();

// How an option given several times is read.
enum class MultiOptionPolicy { throw_error, take_last, take_first, join, take_all };

class Option {
 public:
  explicit Option(CLI::Option* impl) : impl_(impl) {}
  Option* required(bool value = true);
  Option* check(const Validator& validator);
  Option* type_name(const std::string& name);
  Option* option_text(const std::string& text);
  Option* default_str(const std::string& text);
  Option* default_val(const std::string& value);
  Option* capture_default_str();
  Option* group(const std::string& name);
  Option* multi_option_policy(MultiOptionPolicy policy);
  Option* expected(int min, int max);
  // Times the option was given.
  std::size_t count() const;
  // The long names, without their dashes.
  std::vector<std::string> get_lnames() const;

  CLI::Option* get() const { return impl_; }

 private:
  CLI::Option* impl_;
};

class App {
 public:
  explicit App(const std::string& description = "", const std::string& name = "");
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Options bound to a variable, converted as the parser converts that type.
  Option* add_option(const std::string& names, std::string& value, const std::string& help = "");
  Option* add_option(const std::string& names, std::vector<std::string>& value, const std::string& help = "");
  Option* add_option(const std::string& names, unsigned char& value, const std::string& help = "");
  Option* add_option(const std::string& names, short& value, const std::string& help = "");
  Option* add_option(const std::string& names, int& value, const std::string& help = "");
  Option* add_option(const std::string& names, unsigned& value, const std::string& help = "");
  Option* add_option(const std::string& names, long& value, const std::string& help = "");
  Option* add_option(const std::string& names, unsigned long& value, const std::string& help = "");
  Option* add_option(const std::string& names, double& value, const std::string& help = "");
  // Left empty unless given.
  Option* add_option(const std::string& names, std::optional<std::string>& value, const std::string& help = "");
  Option* add_option(const std::string& names, std::optional<int>& value, const std::string& help = "");
  Option* add_option(const std::string& names, std::optional<unsigned long>& value, const std::string& help = "");
  Option* add_option(const std::string& names, std::optional<double>& value, const std::string& help = "");
  Option* add_option(const std::string& names, std::optional<std::filesystem::path>& value,
                     const std::string& help = "");
  // An option whose text goes to a function instead of a variable.
  Option* add_option_function(const std::string& names, std::function<void(const std::string&)> set,
                              const std::string& help = "");
  Option* add_flag(const std::string& names, bool& value, const std::string& help = "");
  // Counts the times the flag is given.
  Option* add_flag(const std::string& names, long& count, const std::string& help = "");

  void set_version_flag(const std::string& names, const std::string& version);
  void set_version_flag(const std::string& names, const std::string& version, const std::string& help);
  void set_help_flag(const std::string& names, const std::string& help);
  void footer(const std::string& text);
  void allow_extras(bool allow = true);
  void require_subcommand(int count);
  void require_subcommand(int min, int max);
  App* add_subcommand(const std::string& name, const std::string& description = "");
  // Replaces the text printed for a refusal; the function is given the refusal's text.
  void failure_message(std::function<std::string(const std::string& what)> message);

  // Parse and throw ParseError on a refusal or a help or version request.
  void parse(int argc, const char* const* argv);
  // Words in reverse order, as the parser takes them (the program's name left out).
  void parse(std::vector<std::string>& reversed_words);
  // As parse, but an unknown argument is named before a missing required one (cli_order.hpp).
  void parse_unknown_first(int argc, const char* const* argv);

  // Prints what the parser prints for e (help, version, or the refusal) and gives its exit code.
  int exit(const ParseError& e) const;
  int exit(const ParseError& e, std::ostream& out, std::ostream& err) const;

  std::string help() const;
  std::string get_name() const;
  std::size_t count(const std::string& name) const;
  Option* get_option(const std::string& name);
  // Every option of the application, the help and version flags included.
  std::vector<const Option*> get_options() const;
  std::vector<std::string> remaining() const;
  bool parsed() const;

 private:
  explicit App(CLI::App* borrowed);
  struct Owned;
  std::unique_ptr<CLI::App> owned_;
  CLI::App* impl_;
  std::unique_ptr<Owned> held_;
};

}  // namespace orvan::base::cli
