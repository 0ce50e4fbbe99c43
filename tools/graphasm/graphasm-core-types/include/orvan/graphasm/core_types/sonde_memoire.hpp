// The memory probe: checkpoint lines on the error stream with the process's memory use and the
// time since launch, switched on by GASM_RSS (read once per run).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvan::graphasm::core_types::sonde_memoire {

bool active();
// Only the first declaration counts.
void declarer_allocateur_global(std::string_view nom);
// The declared allocator's name, unless none was declared or it is "glibc".
std::optional<std::string> allocateur_hors_glibc();
// (current, peak) resident sizes in KiB; absent when the counters cannot be read.
std::optional<std::pair<std::uint64_t, std::uint64_t>> rss_ko();
std::optional<double> secondes_depuis_le_lancement();

// The checkpoint line itself, from given figures (absent time prints "?").
std::string ligne_jalon(std::uint64_t courant_ko, std::uint64_t pic_ko, std::optional<double> secondes,
                        std::string_view label);
void jalon(std::string_view label);
// The label is built only when the probe is on.
template <class F>
void jalon_avec(F&& construire) {
  if (active()) jalon(construire());
}
void jalon_allocateur(std::string_view label);
void jalon_trim_allocateur(std::string_view label);

}  // namespace orvan::graphasm::core_types::sonde_memoire
