// The process memory limit and the process's private memory use, sizes in bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvan::graphasm::core_types::memoire {

// The limit set from the command line; 0 when there is none.
std::uint64_t limite();
void fixer_limite(std::uint64_t octets);
// Caps the process's data segment at the limit so that allocations beyond it fail instead of
// swapping the machine; false when the system refuses.
bool plafonner_processus(std::uint64_t octets);
// Private (anonymous resident plus swapped) memory of the process; absent when unreadable.
std::optional<std::uint64_t> virtuel();
// Limit minus private use minus min(limit/16, 512 MiB), stopping at 0; 0 when the counters
// cannot be read; the largest value without a limit.
std::uint64_t marge();
std::uint64_t travail(std::uint64_t fils);
std::uint64_t tampon_par_fil_pour(std::uint64_t fils);

// Parses the private figure out of the text of /proc/self/status (kB lines RssAnon and VmSwap).
std::optional<std::uint64_t> prive_depuis_status(std::string_view texte);
// Peak resident size of the process (VmHWM), 0 when unreadable.
std::uint64_t pic_residant();

}  // namespace orvan::graphasm::core_types::memoire
