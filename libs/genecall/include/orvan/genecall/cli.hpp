// The command line of the genecall program: one option per field of Args.
#pragma once

#include <memory>

#include "orvan/genecall/genecall.hpp"

namespace orvan::base::cli {
class App;
}

namespace orvan::genecall {

// The command with every option bound to `args`, which holds the defaults shown in the help
// (format gbk, table 11, mode single, progress text on).
std::unique_ptr<base::cli::App> command(Args& args);
// Defaults of the command line (they differ from Args::for_lib_call in format and quiet).
Args command_line_defaults();
// Parses a whole command line. Throws base::cli::ParseError (including help and version requests).
// The thread count is the engine's pool variable when it holds a positive count, else 1, at most
// the cores the process may use.
Args from_arg_matches(int argc, const char* const* argv);
// Changes only the fields whose options are present on the command line.
void update_from_arg_matches(Args& args, int argc, const char* const* argv);

}  // namespace orvan::genecall
