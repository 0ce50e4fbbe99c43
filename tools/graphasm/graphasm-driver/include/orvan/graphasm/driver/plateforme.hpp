// What the driver asks of the system: its own path, the working folder, the machine's memory,
// and a child process whose two output streams share one pipe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan::graphasm::driver::plateforme {

// The running program's own path, when the system can tell it.
std::optional<std::string> chemin_programme();
// The working folder; empty when it cannot be read.
std::string dossier_courant();
// Total physical memory in bytes, when the system can tell it.
std::optional<std::uint64_t> memoire_physique();

// A started child: its pid and the read end of the pipe carrying its standard output and error.
struct Enfant {
  int pid = -1;
  int sortie = -1;
};

// Starts `programme` (no PATH search) with `args` and exactly the environment `env`
// ("NAME=value" texts). The child dies with the driver. Throws base::Error with the system's
// message when the pipe or the process cannot be made or the program cannot be executed.
Enfant lancer(const std::string& programme, const std::vector<std::string>& args, const std::vector<std::string>& env);
// Waits for the child; its status as a signed number: the exit code, or minus the signal that
// ended it. Throws base::Error when waiting fails.
int attendre(const Enfant& e);

}  // namespace orvan::graphasm::driver::plateforme
