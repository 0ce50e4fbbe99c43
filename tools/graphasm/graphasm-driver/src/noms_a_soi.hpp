// The driver's own names in the output folder it was given (the configuration folders, the stage
// markers): what an earlier run left there, failed or not, is cleared rather than followed, so
// that nothing outside the folder is reached through a link planted at one of them, and a rerun
// works after a failed run as after a successful one.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvan::graphasm::driver::noms {

// Makes `dossier` (whose parent exists) a folder of the run's own: a folder already there is
// kept, a file or a link there (to a folder too) is replaced by a new folder, never followed.
// Throws base::Error "<dossier>: <the system's reason>".
void dossier_a_soi(const std::filesystem::path& dossier);

// Writes `texte` as a new file at `chemin`, made exclusively, after a file or a link at the name
// is removed (the link itself, never what it points to). A folder there, or anything that cannot
// be removed or written, throws base::Error "<chemin>: <the system's reason>".
void ecrire_neuf(const std::filesystem::path& chemin, std::string_view texte);

// A stage marker: a file already at `chemin` is left as it is; anything else there (a link, a
// leftover of another kind) is cleared and an empty file made, as ecrire_neuf does.
void marquer(const std::filesystem::path& chemin);

}  // namespace orvan::graphasm::driver::noms
