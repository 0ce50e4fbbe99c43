// The command entry of orvan-engine: one command word and its arguments, one JSON answer on
// standard output or one error text on standard error, and the exit code.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orvan::engine {

inline constexpr const char* kUsage =
    "Usage : orvan-engine validate|run <requete.json> ; history <dossier> ; hash <fichier> ; cancel "
    "<dossier-analyse>";

// Runs the command named by args[0] (args exclude the program name) and returns the exit
// code. Writes nothing on `out` when the command fails.
int dispatch_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace orvan::engine
