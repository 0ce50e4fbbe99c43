#include "databases/setup_status.hpp"

#include <sys/stat.h>

#include <set>
#include <system_error>

#include "databases/recipe_checks.hpp"
#include "orvan/base/error.hpp"
#include "ready/database_checks.hpp"
#include "records/build_manifest.hpp"
#include "records/configuration.hpp"
#include "records/json.hpp"
#include "records/recipe.hpp"
#include "runner/display_path.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

// Two folders are the same place once links and relative parts are resolved; when either
// cannot be resolved, the texts must be equal.
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  fs::path ca = fs::weakly_canonical(a, ea);
  fs::path cb = fs::weakly_canonical(b, eb);
  if (ea || eb) return a == b;
  return ca == cb;
}

}  // namespace

std::optional<BuildManifest> read_build_manifest(const fs::path& databases_folder) {
  fs::path path = databases_folder / "database-build.json";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  BuildManifest manifest;
  try {
    manifest = json::read_json_file<BuildManifest>(path);
  } catch (const base::Error& e) {
    // The reader's message names a line, not the file: the person who edited it must find it.
    throw base::Error("Journal de construction des bases illisible " + display_path(path) + " : " + e.what());
  }
  if (manifest.format_version != "1.0.0") {
    throw base::Error("Journal de construction des bases : format non pris en charge");
  }
  return manifest;
}

bool database_setup_status(const fs::path& root, const Configuration* configuration) {
  std::optional<BuildManifest> manifest = read_build_manifest(root / "databases");
  if (!manifest) return false;
  Recipe recipe = embedded_recipe();
  if (manifest->recipe_id != recipe.recipe_id) throw base::Error("Recette de bases inconnue : " + manifest->recipe_id);
  if (!configuration || !configuration->ready_pipeline) throw base::Error("Configuration ORVAN absente");
  if (!configuration->amr_database) throw base::Error("Base MarkerHuntPlus attendue absente");
  std::set<std::string> expected{"markerhunt"};
  for (const auto& [name, database] : configuration->ready_pipeline->databases) expected.insert(name);
  std::set<std::string> prepared;
  for (const auto& [name, database] : manifest->databases) prepared.insert(name);
  if (prepared != expected) throw base::Error("Les bases préparées ne correspondent pas aux bases attendues");
  std::string differing;
  for (const auto& [name, database] : manifest->databases) {
    const Database* configured = nullptr;
    if (name == "markerhunt") {
      configured = &*configuration->amr_database;
    } else {
      configured = &configuration->ready_pipeline->databases.at(name);
    }
    // A folder recorded relative to the installation follows it when it is copied or moved.
    const fs::path recorded = database.directory.is_relative() ? root / database.directory : database.directory;
    if (!same_folder(recorded, configured->directory)) {
      differing += (differing.empty() ? "" : ", ") + name + " (préparée dans " + display_path(recorded) +
                   ", configurée dans " + display_path(configured->directory) + ")";
    }
  }
  if (!differing.empty()) throw base::Error("Emplacement de base préparée incompatible : " + differing);
  return true;
}

void verify_prepared_databases(const fs::path& root, const Configuration& configuration,
                               const fs::path& configuration_file) {
  std::optional<BuildManifest> manifest = read_build_manifest(root / "databases");
  if (!manifest) return;
  for (const auto& [name, prepared] : manifest->databases) {
    const Database* configured = nullptr;
    if (name == "markerhunt") {
      if (configuration.amr_database) configured = &*configuration.amr_database;
    } else if (configuration.ready_pipeline) {
      auto found = configuration.ready_pipeline->databases.find(name);
      if (found != configuration.ready_pipeline->databases.end()) configured = &found->second;
    }
    if (!configured) throw base::Error("Les bases préparées ne correspondent pas aux bases attendues");
    // The configuration handed on carries the inventory: it must be the one the files were
    // checked against. Either document may be the one changed, so both are named.
    if (configured->version != prepared.version || configured->files != prepared.files) {
      throw base::Error("Inventaire de la base " + name + " différent entre " + display_path(configuration_file) +
                        " et le journal de construction " + display_path(root / "databases" / "database-build.json"));
    }
    verify_database(*configured, name);
  }
}

}  // namespace orvan::engine
