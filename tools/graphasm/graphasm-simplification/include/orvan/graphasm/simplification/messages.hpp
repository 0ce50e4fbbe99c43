// Diagnostics on the error stream and the environment switches of the simplification.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvan::graphasm::simplification {

// Writes the text as it is; a failed write ends the process with "failed printing to stderr".
void ecrire_erreur(std::string_view texte);
// The variable's value when it is set to valid text.
std::optional<std::string> variable(const char* nom);
// Set to valid text equal to `valeur` (a value that is not valid text never matches).
bool variable_vaut(const char* nom, std::string_view valeur);
// Set to valid text, whatever the value.
bool variable_presente(const char* nom);

}  // namespace orvan::graphasm::simplification
