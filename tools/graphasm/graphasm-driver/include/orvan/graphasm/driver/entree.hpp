// graphasm-driver's run from its command line to its exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvan::graphasm::driver {

// The help text, without a final line break.
std::string aide();
// The memory limit in GiB when -m is absent: the machine's memory, at most 250.
std::int64_t memoire_par_defaut(std::optional<std::uint64_t> octets);
// The run's thread count: the -t value, else the engine's pool variable, else 16; never above
// the cores the process may use.
std::int64_t threads_retenus(std::optional<std::int64_t> option);
// The whole run; returns the exit status (failures may also end the process on their own).
int principal(int argc, char** argv);

}  // namespace orvan::graphasm::driver
