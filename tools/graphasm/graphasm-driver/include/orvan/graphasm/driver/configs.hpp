// The configuration folders of the output layout: the whole set under "configs", its "debruijn"
// part in every K<k>/configs, and the rewriting of named keys with the run's values.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan::graphasm::driver::configs {

// Number of texts in the set.
std::size_t nombre_textes();
// Writes the set under `dossier`, replacing what was there (a link at its name or at a name of the
// set is removed, never followed). Throws std::exception.
void copier_configs(const std::filesystem::path& dossier);
// Copies the files of configs/debruijn side by side into `dest`, replacing what was there as
// copier_configs does. Throws std::exception.
void copier_debruijn(const std::filesystem::path& configs, const std::filesystem::path& dest);
// Rewrites the line of each key with its value; an error text when reading, a key or writing fails.
std::optional<std::string> substituer(const std::filesystem::path& fichier,
                                      const std::vector<std::pair<std::string, std::string>>& paires);

}  // namespace orvan::graphasm::driver::configs
