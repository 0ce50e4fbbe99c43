/*
 * Writes one-line progress marks to stderr: resident memory now and at its peak, time since the
 * process started, and notes on the global allocator. The figures are read afresh from /proc at
 * each mark, while the GASM_RSS switch is read from the environment and then remembered. An
 * allocator name declared beforehand decides which wording the allocator marks use. A reading that
 * fails shows as a zero or a question mark, but a failed write to stderr goes to abandon.
 */
#include "orvan/graphasm/core_types/sonde_memoire.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "orvan/base/utf8.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::core_types::sonde_memoire {

namespace {
enum Etat : int { NON_LU = 0, ACTIF = 1, INACTIF = 2 };
std::atomic<int> ETAT{NON_LU};

// Built on first call, so a declaration made during another file's static initialisation still
// finds it ready. Held for every access to allocateur().
std::mutex& verrou_allocateur() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& allocateur() {
  static std::optional<std::string> nom;
  return nom;
}

// An unopenable file gives an empty string, which the callers treat as no reading.
std::string lire(const char* chemin) {
  std::ifstream f(chemin);
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::optional<std::uint64_t> champ_ko(const std::string& texte, std::string_view nom) {
  std::istringstream lignes(texte);
  std::string ligne;
  while (std::getline(lignes, ligne)) {
    // The colon must follow the name at once, so a longer field with the same beginning does not
    // match. The number parse skips the blanks and stops at the unit: "VmHWM:  2048 kB" gives
    // 2048.
    if (ligne.size() > nom.size() && ligne.compare(0, nom.size(), nom) == 0 && ligne[nom.size()] == ':')
      return std::strtoull(ligne.c_str() + nom.size() + 1, nullptr, 10);
  }
  return std::nullopt;
}

void ecrire(const std::string& ligne) {
  if (std::fwrite(ligne.data(), 1, ligne.size(), stderr) != ligne.size() || std::fflush(stderr) != 0)
    abandon(fmt::format("failed printing to stderr: {}", std::strerror(errno)));
}
}  // namespace

// On when GASM_RSS is valid UTF-8 other than "0", the empty string included. Threads racing on the
// first call each read the variable and store their own answer.
bool active() {
  const int e = ETAT.load();
  if (e != NON_LU) return e == ACTIF;
  const char* v = std::getenv("GASM_RSS");
  const bool on = v != nullptr && base::utf8::is_valid(v) && std::string_view(v) != "0";
  ETAT.store(on ? ACTIF : INACTIF);
  return on;
}

// The first name declared stays; later calls change nothing.
void declarer_allocateur_global(std::string_view nom) {
  std::lock_guard l(verrou_allocateur());
  if (!allocateur()) allocateur() = std::string(nom);
}

// Empty both when nothing was declared and when the name is "glibc", so callers cannot tell these
// apart.
std::optional<std::string> allocateur_hors_glibc() {
  std::lock_guard l(verrou_allocateur());
  if (!allocateur() || *allocateur() == "glibc") return std::nullopt;
  return allocateur();
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> rss_ko() {
  const std::string s = lire("/proc/self/status");
  const auto courant = champ_ko(s, "VmRSS"), pic = champ_ko(s, "VmHWM");
  if (!courant || !pic) return std::nullopt;
  return std::pair{*courant, *pic};
}

std::optional<double> secondes_depuis_le_lancement() {
  // Field 22 of the process status is its start in clock ticks after boot; the command name in
  // parentheses may hold blanks, so fields are counted after its closing parenthesis.
  const std::string stat = lire("/proc/self/stat");
  const std::string uptime = lire("/proc/uptime");
  const auto fin_nom = stat.rfind(')');
  if (fin_nom == std::string::npos || uptime.empty()) return std::nullopt;
  // Skips the parenthesis and the blank after it, so the first word read is field 3.
  std::istringstream champs(stat.substr(fin_nom + 2));
  std::string champ;
  for (int i = 3; i <= 22 && champs >> champ; ++i) {
    if (i != 22) continue;
    const long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return std::nullopt;
    // With 100 ticks a second, a start of 250000 is 2500 s after boot; an uptime of 2600.5 then
    // gives 100.5 s.
    const double debut = std::strtod(champ.c_str(), nullptr) / static_cast<double>(ticks);
    const double maintenant = std::strtod(uptime.c_str(), nullptr);
    return std::max(0.0, maintenant - debut);
  }
  return std::nullopt;
}

std::string ligne_jalon(std::uint64_t courant_ko, std::uint64_t pic_ko, std::optional<double> secondes,
                        std::string_view label) {
  // Rounded first because the format alone takes exact halves to the even digit: 2.5 would print
  // as 2, not 3.
  const std::string t = secondes ? fmt::format("{:.0f}", std::round(*secondes)) : "?";
  // The inputs are in KiB, so 1572864 prints as 1.50 GiB.
  return fmt::format("  [RSS] {:.2f} GiB / {:.2f} GiB pic / swap et majflt indisponibles / t+{} s \u2014 {}\n",
                     static_cast<double>(courant_ko) / 1048576.0, static_cast<double>(pic_ko) / 1048576.0, t, label);
}

void jalon(std::string_view label) {
  if (!active()) return;
  const auto rss = rss_ko().value_or(std::pair<std::uint64_t, std::uint64_t>{0, 0});
  ecrire(ligne_jalon(rss.first, rss.second, secondes_depuis_le_lancement(), label));
}

void jalon_allocateur(std::string_view label) {
  if (!active()) return;
  if (const auto nom = allocateur_hors_glibc()) {
    ecrire(fmt::format("  [MALLOC] allocateur global {} : bilan de la glibc sans objet \u2014 {}\n", *nom, label));
  } else {
    ecrire(fmt::format("  [MALLOC] illisible \u2014 {}\n", label));
  }
}

// Depends on GASM_MALLOC_TRIM being exactly "1", not on active(), and only prints: no memory is
// released here.
void jalon_trim_allocateur(std::string_view label) {
  const char* v = std::getenv("GASM_MALLOC_TRIM");
  if (v == nullptr || std::string_view(v) != "1") return;
  if (const auto nom = allocateur_hors_glibc()) {
    ecrire(fmt::format("  [TRIM] sans objet : l'allocateur global est {} \u2014 {}\n", *nom, label));
  } else {
    ecrire(fmt::format("  [TRIM] indisponible hors glibc/Linux \u2014 {}\n", label));
  }
}

}  // namespace orvan::graphasm::core_types::sonde_memoire
