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

// The file that a descriptor path ("/proc/self/fd/<n>", "/dev/fd/<n>": a program handed over
// already opened, its bytes checked by whoever opened it) was opened from, when that path still
// names the very file; nothing for any other path, or when the file has gone or been replaced.
std::optional<std::string> fichier_ouvert(const std::string& chemin);

// Starts `programme` (no PATH search) with `args` and exactly the environment `env`
// ("NAME=value" texts). When `fichier` is given, that file is started instead and `programme`
// is only the child's argv[0]; a descriptor path is started through its descriptor, so the
// bytes that run are those that were opened. The child dies with the driver. Throws
// base::Error with the system's message when the pipe or the process cannot be made or the
// program cannot be executed.
Enfant lancer(const std::string& programme, const std::vector<std::string>& args, const std::vector<std::string>& env,
              const std::string& fichier = {});
// Waits for the child; its status as a signed number: the exit code, or minus the signal that
// ended it. Throws base::Error when waiting fails.
int attendre(const Enfant& e);

}  // namespace orvan::graphasm::driver::plateforme
