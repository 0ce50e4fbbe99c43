// The one unit that compiles the command-line parser for every program (see cli.hpp).
#include "orvan/base/cli.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <limits>
#include <utility>

#include "orvan/base/cli_order.hpp"

namespace orvan::base::cli {

namespace {

// Goes by the dynamic type, so e must refer to the exception as thrown, not to a copy sliced to
// CLI::Error. A class not listed, such as CLI::ArgumentMismatch, becomes other.
ErrorKind kind_of(const CLI::Error& e) {
  if (dynamic_cast<const CLI::CallForHelp*>(&e)) return ErrorKind::help;
  if (dynamic_cast<const CLI::CallForAllHelp*>(&e)) return ErrorKind::all_help;
  if (dynamic_cast<const CLI::CallForVersion*>(&e)) return ErrorKind::version;
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) return ErrorKind::extras;
  if (dynamic_cast<const CLI::RequiredError*>(&e)) return ErrorKind::required;
  if (dynamic_cast<const CLI::ValidationError*>(&e)) return ErrorKind::validation;
  if (dynamic_cast<const CLI::ConversionError*>(&e)) return ErrorKind::conversion;
  return ErrorKind::other;
}

// Called inside a catch of e: keeps the parser's exception for App::exit.
ParseError wrap(const CLI::Error& e) {
  // Outside a handler current_exception() is null, and App::exit would then have nothing to
  // rethrow.
  return ParseError(std::current_exception(), e.what(), kind_of(e), e.get_exit_code());
}

// Throws the error and catches it at once, because wrap needs an exception in flight. E keeps the
// concrete class, so a CLI::ExtrasError caught as CLI::Error is still classified as extras.
template <typename E>
ParseError raise_and_wrap(E error) {
  try {
    throw std::move(error);
  } catch (const CLI::Error& e) {
    return wrap(e);
  }
}

// The option a name gives where the parser looks for it: the application's own, then those of
// the applications it falls through to.
CLI::Option* named_option(CLI::App* app, const std::string& name, bool is_long) {
  // Climbs to the parent only while the application at hand allows fallthrough; the nearest match
  // wins.
  for (CLI::App* a = app; a != nullptr; a = a->get_fallthrough() ? a->get_parent() : nullptr) {
    for (CLI::Option* o : a->get_options()) {
      if (o->nonpositional() && (is_long ? o->check_lname(name) : o->check_sname(name))) return o;
    }
  }
  return nullptr;
}

// Unlike named_option, climbs through every parent whatever the fallthrough setting, so a sibling
// subcommand is found too. The filter that accepts everything asks for all the defined
// subcommands; without one the parser lists only those already parsed. Nameless ones are option
// groups and match no word.
CLI::App* named_subcommand(CLI::App* app, const std::string& word) {
  for (CLI::App* a = app; a != nullptr; a = a->get_parent()) {
    for (CLI::App* sub : a->get_subcommands([](CLI::App*) { return true; })) {
      if (!sub->get_name().empty() && sub->check_name(word)) return sub;
    }
  }
  return nullptr;
}

// A switch is present or absent: the parser would read "--quiet=0" as absent and "--svg=1" as
// given (and refuse "--svg=abc" as no boolean), so a value given to one with '=' is refused,
// empty or not. The words are walked as the parser walks them: an option's own values (a
// separate word after "--out", even "--out --quiet=0") are values, "--" ends the options, and a
// subcommand's name moves to its options.
void refuse_switch_values(CLI::App& app, const std::vector<std::string>& words) {
  CLI::App* current = &app;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--") return;
    std::string name, value;
    // The value comes out empty both for "--quiet" and for "--quiet=", so the tests below look for
    // '=' in the word itself.
    if (CLI::detail::split_long(w, name, value)) {
      CLI::Option* o = named_option(current, name, true);
      // An unknown name is left for the real parse to report.
      if (o == nullptr) continue;
      // An option that can take no item at all is a switch.
      if (o->get_items_expected_max() == 0) {
        if (w.find('=') != std::string::npos) {
          throw CLI::ArgumentMismatch("unexpected value '" + value + "' for '--" + name +
                                      "' found; no more were expected");
        }
        continue;
      }
      // Steps over the values that must follow, even those that look like options. With "--out=x"
      // the value is inside the word, so nothing is skipped; an option whose minimum is 0 skips
      // nothing either.
      if (w.find('=') == std::string::npos) i += static_cast<std::size_t>(o->get_items_expected_min());
      continue;
    }
    if (CLI::detail::split_short(w, name, value)) {
      // A cluster of short switches ends at the first letter that takes a value: the rest of the
      // word is that value, or the next words are.
      for (std::size_t k = 1; k < w.size(); ++k) {
        CLI::Option* o = named_option(current, std::string(1, w[k]), false);
        // The rest of a word after an unknown letter cannot be interpreted; the real parse deals
        // with it.
        if (o == nullptr) break;
        if (o->get_items_expected_max() == 0) {
          // "-q=0": the parser would take '=' for a letter of its own.
          if (k + 1 < w.size() && w[k + 1] == '=') {
            // For "-q=" k is 1 and k + 2 equals the size 3, which substr accepts, giving an empty
            // value.
            throw CLI::ArgumentMismatch("unexpected value '" + w.substr(k + 2) + "' for '-" + w[k] +
                                        "' found; no more were expected");
          }
          continue;
        }
        // With v a switch and o taking one value, "-vo out.txt" reaches o at k = 2 in a word of
        // size 3, so the next word is skipped. In "-voout.txt" the value is the rest of the word
        // and no further word is skipped.
        if (k + 1 == w.size()) i += static_cast<std::size_t>(o->get_items_expected_min());
        break;
      }
      continue;
    }
    // A word that names no subcommand is a positional and leaves the current application as it is.
    if (CLI::App* sub = named_subcommand(current, w)) current = sub;
  }
}

// Runs a parse, turning the parser's refusals into ParseError.
template <typename F>
void parsing(CLI::App& app, const std::vector<std::string>& words, F&& run) {
  // The switch check has its own try block so that its refusals get the kind switch_value; through
  // kind_of they would be other. It also runs before the parse, so a refused command line has set
  // no bound variable.
  try {
    refuse_switch_values(app, words);
  } catch (const CLI::ParseError& e) {
    throw ParseError(std::current_exception(), e.what(), ErrorKind::switch_value, e.get_exit_code());
  }
  try {
    // Only CLI::ParseError is converted; other exceptions, such as one thrown by a program's own
    // callback, pass through unchanged.
    run();
  } catch (const CLI::ParseError& e) {
    throw wrap(e);
  }
}

std::vector<std::string> words_of(int argc, const char* const* argv) {
  std::vector<std::string> words;
  // Starts at 1 because argv[0] is the program's name, not a word to check.
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return words;
}

CLI::MultiOptionPolicy policy_of(MultiOptionPolicy p) {
  switch (p) {
    case MultiOptionPolicy::throw_error:
      return CLI::MultiOptionPolicy::Throw;
    case MultiOptionPolicy::take_last:
      return CLI::MultiOptionPolicy::TakeLast;
    case MultiOptionPolicy::take_first:
      return CLI::MultiOptionPolicy::TakeFirst;
    case MultiOptionPolicy::join:
      return CLI::MultiOptionPolicy::Join;
    case MultiOptionPolicy::take_all:
      // Shares the final return, which also gives the function a result for a value outside the
      // enumerators.
      break;
  }
  return CLI::MultiOptionPolicy::TakeAll;
}

}  // namespace

// This and the next two return the error without throwing it; the caller throws it. Each carries a
// real parser exception, so App::exit treats it like one from a parse.
ParseError extras_error(const std::vector<std::string>& extras) { return raise_and_wrap(CLI::ExtrasError(extras)); }
ParseError required_error(const std::string& name) { return raise_and_wrap(CLI::RequiredError(name)); }
ParseError validation_error(const std::string& name, const std::string& message) {
  return raise_and_wrap(CLI::ValidationError(name, message));
}

Validator::Validator(std::function<std::string(std::string&)> check, std::string description, std::string name)
    : impl_(std::make_unique<CLI::Validator>(std::move(check), std::move(description), std::move(name))) {}
Validator::Validator(std::unique_ptr<CLI::Validator> impl) : impl_(std::move(impl)) {}
Validator::~Validator() = default;
// Copies the parser's validator itself, so the two wrappers share nothing and either may be
// destroyed first.
Validator::Validator(const Validator& other) : impl_(std::make_unique<CLI::Validator>(*other.impl_)) {}
Validator& Validator::operator=(const Validator& other) {
  // The copy is complete before the old validator is released, so a copy that throws leaves this
  // one unchanged.
  if (this != &other) impl_ = std::make_unique<CLI::Validator>(*other.impl_);
  return *this;
}

// Uses the parser's own conversion, so text is read here as it is for an option bound to a double.
// False when it is no number.
bool to_number(const std::string& text, double& value) { return CLI::detail::lexical_cast(text, value); }

Validator range(int min, int max) { return Validator(std::make_unique<CLI::Range>(min, max)); }
// As the parser's PositiveNumber, built here rather than copied: a namespace-scope validator of
// another unit may be made before the parser's own objects.
Validator positive_number() {
  // For double, min() is the smallest positive normal value, not the most negative one, so 0 and
  // negative numbers fall outside the range. The parentheses keep a min or max macro from
  // expanding.
  return Validator(std::make_unique<CLI::Range>((std::numeric_limits<double>::min)(),
                                                (std::numeric_limits<double>::max)(), "POSITIVE"));
}

// Like the setters below, returns this wrapper and not the parser's option, so that calls can be
// chained.
Option* Option::required(bool value) {
  impl_->required(value);
  return this;
}
Option* Option::check(const Validator& validator) {
  impl_->check(validator.get());
  return this;
}
Option* Option::type_name(const std::string& name) {
  impl_->type_name(name);
  return this;
}
Option* Option::option_text(const std::string& text) {
  impl_->option_text(text);
  return this;
}
Option* Option::default_str(const std::string& text) {
  // Changes only the default shown in the help; the bound variable keeps its value.
  impl_->default_str(text);
  return this;
}
Option* Option::default_val(const std::string& value) {
  // Unlike default_str, also converts the text and stores it in the bound variable.
  impl_->default_val(value);
  return this;
}
Option* Option::capture_default_str() {
  // Takes the bound variable's value at this moment, so the variable must hold its default before
  // the call.
  impl_->capture_default_str();
  return this;
}
Option* Option::group(const std::string& name) {
  impl_->group(name);
  return this;
}
Option* Option::multi_option_policy(MultiOptionPolicy policy) {
  impl_->multi_option_policy(policy_of(policy));
  return this;
}
Option* Option::expected(int min, int max) {
  impl_->expected(min, max);
  return this;
}
std::size_t Option::count() const { return impl_->count(); }
std::vector<std::string> Option::get_lnames() const { return impl_->get_lnames(); }

// The wrappers an application hands out, kept as long as it lives.
struct App::Owned {
  // Held by pointer so that wrappers already handed out stay at their address when the vectors
  // grow.
  std::vector<std::unique_ptr<Option>> options;
  std::vector<std::unique_ptr<App>> subcommands;

  // Gives one wrapper per parser option: add_option and a later get_option for the same name
  // return the same pointer. The search is linear.
  Option* hold(CLI::Option* o) {
    for (const auto& held : options) {
      if (held->get() == o) return held.get();
    }
    options.push_back(std::make_unique<Option>(o));
    return options.back().get();
  }
};

// A root application owns its parser. impl_ is initialised from owned_, so owned_ must be declared
// before it in the class.
App::App(const std::string& description, const std::string& name)
    : owned_(std::make_unique<CLI::App>(description, name)), impl_(owned_.get()), held_(std::make_unique<Owned>()) {}
// For a subcommand: owned_ stays null, since the parent's CLI::App owns the parser object, and
// this wrapper must not outlive it.
App::App(CLI::App* borrowed) : impl_(borrowed), held_(std::make_unique<Owned>()) {}
App::~App() = default;

// Defines one add_option overload per bound type, which keeps the parser's templates inside this
// unit. A new type needs a line in the list below and a declaration in the class. The parser keeps
// a reference to value, so the variable must live until parsing is done.
#define ORVAN_CLI_OPTION(T)                                                              \
  Option* App::add_option(const std::string& names, T& value, const std::string& help) { \
    return held_->hold(impl_->add_option(names, value, help));                           \
  }
ORVAN_CLI_OPTION(std::string)
ORVAN_CLI_OPTION(std::vector<std::string>)
ORVAN_CLI_OPTION(unsigned char)
ORVAN_CLI_OPTION(short)
ORVAN_CLI_OPTION(int)
ORVAN_CLI_OPTION(unsigned)
ORVAN_CLI_OPTION(long)
ORVAN_CLI_OPTION(unsigned long)
ORVAN_CLI_OPTION(double)
ORVAN_CLI_OPTION(std::optional<std::string>)
ORVAN_CLI_OPTION(std::optional<int>)
ORVAN_CLI_OPTION(std::optional<unsigned long>)
ORVAN_CLI_OPTION(std::optional<double>)
ORVAN_CLI_OPTION(std::optional<std::filesystem::path>)
#undef ORVAN_CLI_OPTION

Option* App::add_option_function(const std::string& names, std::function<void(const std::string&)> set,
                                 const std::string& help) {
  // Asking for std::string hands the word to set as text, leaving any conversion to it.
  return held_->hold(impl_->add_option_function<std::string>(names, set, help));
}
Option* App::add_flag(const std::string& names, bool& value, const std::string& help) {
  return held_->hold(impl_->add_flag(names, value, help));
}

Option* App::add_flag(const std::string& names, long& count, const std::string& help) {
  // Counts occurrences: "-v -v" stores 2.
  return held_->hold(impl_->add_flag(names, count, help));
}

void App::set_version_flag(const std::string& names, const std::string& version) {
  impl_->set_version_flag(names, version);
}
void App::set_version_flag(const std::string& names, const std::string& version, const std::string& help) {
  impl_->set_version_flag(names, version, help);
}
void App::set_help_flag(const std::string& names, const std::string& help) { impl_->set_help_flag(names, help); }
void App::footer(const std::string& text) { impl_->footer(text); }
void App::allow_extras(bool allow) { impl_->allow_extras(allow); }
void App::require_subcommand(int count) { impl_->require_subcommand(count); }
void App::require_subcommand(int min, int max) { impl_->require_subcommand(min, max); }
App* App::add_subcommand(const std::string& name, const std::string& description) {
  // The returned pointer is valid as long as this App, which holds the wrapper.
  held_->subcommands.push_back(std::unique_ptr<App>(new App(impl_->add_subcommand(name, description))));
  return held_->subcommands.back().get();
}
void App::failure_message(std::function<std::string(const std::string& what)> message) {
  impl_->failure_message(
      [message = std::move(message)](const CLI::App*, const CLI::Error& e) { return message(e.what()); });
}

void App::parse(int argc, const char* const* argv) {
  // The check gets the words without the program's name, while the parser takes argv whole and
  // skips the name itself.
  parsing(*impl_, words_of(argc, argv), [&] { impl_->parse(argc, argv); });
}
void App::parse(std::vector<std::string>& reversed_words) {
  // The parser expects the last word first, but the switch check walks in command-line order, so
  // it gets a copy turned round. The parser then changes the caller's vector, leaving in it the
  // words it did not use.
  parsing(*impl_, std::vector<std::string>(reversed_words.rbegin(), reversed_words.rend()),
          [&] { impl_->parse(reversed_words); });
}
void App::parse_unknown_first(int argc, const char* const* argv) {
  parsing(*impl_, words_of(argc, argv), [&] { base::parse_unknown_first(*impl_, argc, argv); });
}

int App::exit(const ParseError& e) const { return exit(e, std::cout, std::cerr); }
int App::exit(const ParseError& e, std::ostream& out, std::ostream& err) const {
  // Rethrowing recovers the parser's exception with its concrete class, by which the parser
  // chooses between printing help or the version and reporting an error. The result is the exit
  // code for the program to return.
  try {
    std::rethrow_exception(e.original());
  } catch (const CLI::Error& original) {
    return impl_->exit(original, out, err);
  }
}

std::string App::help() const { return impl_->help(); }
std::string App::get_name() const { return impl_->get_name(); }
std::size_t App::count(const std::string& name) const { return impl_->count(name); }
Option* App::get_option(const std::string& name) { return held_->hold(impl_->get_option(name)); }
std::vector<const Option*> App::get_options() const {
  std::vector<const Option*> out;
  // May add wrappers although the method is const, for example for the help flag that the parser
  // made itself: const covers the pointer held_, not the Owned it points to.
  for (CLI::Option* o : impl_->get_options()) out.push_back(held_->hold(o));
  return out;
}
std::vector<std::string> App::remaining() const { return impl_->remaining(); }
bool App::parsed() const { return impl_->parsed(); }

}  // namespace orvan::base::cli
