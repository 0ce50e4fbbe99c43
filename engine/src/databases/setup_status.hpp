// Whether the reference databases of an installation were prepared, from its build record.
#pragma once

#include <filesystem>
#include <optional>

namespace orvan::engine {

struct BuildManifest;
struct Configuration;

// "database-build.json" of the databases folder; nothing when it is absent. Throws
// base::Error with the reader's text after the file's path, or "Journal de construction des
// bases : format non pris en charge".
std::optional<BuildManifest> read_build_manifest(const std::filesystem::path& databases_folder);

// True when <root>/databases holds a build record that matches the carried recipe and the
// configuration; false when there is no record. Throws base::Error with the first mismatch.
bool database_setup_status(const std::filesystem::path& root, const Configuration* configuration);

// Every database of <root>/databases' build record, as the configuration places it, against the
// record's inventory: each file present, regular, not a link and of its recorded SHA-256, no
// file more, and the configuration's inventory (read from `configuration_file`) the record's.
// Nothing to check without a record. Throws base::Error naming the database and the file.
void verify_prepared_databases(const std::filesystem::path& root, const Configuration& configuration,
                               const std::filesystem::path& configuration_file);

}  // namespace orvan::engine
