// Command-line parsing that names an argument the program does not know before it asks for a
// required one. The option parser checks the required options and subcommands before it
// looks for unknown arguments, so "--verbose" or a "--version" the program lacks was answered
// with "reference is required". Included only by the command-line sources that use the parser.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <utility>
#include <vector>

namespace orvan::base {

// Parses like app.parse(argc, argv), throwing the same CLI::ParseError kinds and texts, except
// that an unknown argument (CLI::ExtrasError) comes before a missing required option,
// positional or subcommand (CLI::RequiredError). Requirements are checked for the application
// and for every subcommand that was given, in declaration order, as the parser does.
inline void parse_unknown_first(CLI::App& app, int argc, const char* const* argv) {
  struct Held {
    CLI::App* app;
    std::vector<CLI::Option*> options;
    std::size_t min_subcommands, max_subcommands;
  };
  std::vector<Held> held;
  std::vector<CLI::App*> pending{&app};
  while (!pending.empty()) {
    CLI::App* a = pending.back();
    pending.pop_back();
    Held h{a, {}, a->get_require_subcommand_min(), a->get_require_subcommand_max()};
    for (CLI::Option* o : a->get_options()) {
      if (o->get_required()) {
        h.options.push_back(o);
        o->required(false);
      }
    }
    a->require_subcommand(0, h.max_subcommands);
    for (CLI::App* sub : a->get_subcommands([](CLI::App*) { return true; })) pending.push_back(sub);
    held.push_back(std::move(h));
  }
  auto restore = [&] {
    for (Held& h : held) {
      for (CLI::Option* o : h.options) o->required(true);
      h.app->require_subcommand(h.min_subcommands, h.max_subcommands);
    }
  };
  try {
    app.parse(argc, argv);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  for (const Held& h : held) {
    // A subcommand not given; option groups (nameless) count with the application.
    if (h.app != &app && !h.app->get_name().empty() && h.app->count() == 0) continue;
    for (const CLI::Option* o : h.options) {
      if (o->count() == 0) throw CLI::RequiredError(o->get_name());
    }
    if (h.app->get_subcommands().size() < h.min_subcommands) throw CLI::RequiredError::Subcommand(h.min_subcommands);
  }
}

}  // namespace orvan::base
