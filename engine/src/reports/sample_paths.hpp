// Path checks of the desktop's commands on finished analyses: a sample folder named by run
// and sample identifiers, and export destinations kept outside the results root.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvan::engine {

// The canonical folder <root>/<run>/<sample>, strictly inside the canonical root. Throws
// base::Error "Identifiant analyse ou échantillon invalide", "Résultat hors dossier
// autorisé" or the system's text.
std::filesystem::path resolve_sample_dir(const std::filesystem::path& results_root, std::string_view run_id,
                                         std::string_view sample_id);

// Refuses a destination inside the results root (the root included). Throws base::Error
// "Choisissez un dossier d’export extérieur aux analyses pour préserver les sources",
// "Destination invalide", "Nom absent" or the system's text.
void check_export_destination(const std::filesystem::path& results_root, const std::filesystem::path& destination);

}  // namespace orvan::engine
