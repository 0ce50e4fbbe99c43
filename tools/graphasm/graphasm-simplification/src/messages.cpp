/*
 * Writes messages to stderr, flushing each one and stopping the run if that fails, and reads the
 * environment variables that select variants and traces.
 */
#include "orvan/graphasm/simplification/messages.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "orvan/base/utf8.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::simplification {

void ecrire_erreur(std::string_view texte) {
  if (std::fwrite(texte.data(), 1, texte.size(), stderr) != texte.size() || std::fflush(stderr) != 0)
    core_types::abandon(fmt::format("failed printing to stderr: {}", std::strerror(errno)));
}

// A value that is not valid UTF-8 counts as unset, so variable_vaut and variable_presente both
// answer false for it.
std::optional<std::string> variable(const char* nom) {
  const char* v = std::getenv(nom);
  if (v == nullptr || !base::utf8::is_valid(v)) return std::nullopt;
  return std::string(v);
}

bool variable_vaut(const char* nom, std::string_view valeur) {
  const auto v = variable(nom);
  return v && *v == valeur;
}

bool variable_presente(const char* nom) { return variable(nom).has_value(); }

}  // namespace orvan::graphasm::simplification
