// Small selections and checks of the database set-up and pack import: build programs not in
// place, comparison of two database inventories, presence of configured database folders,
// and a guard that removes a staging folder.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

struct Configuration;
struct Database;
struct DatabaseRecipe;
struct Source;

// One (database, source) pair per distinct source digest, the first occurrence of each in
// recipe order: an archive that two databases download is fetched, and counted, once.
std::vector<std::pair<const DatabaseRecipe*, const Source*>> filter_recipe_entries(
    const std::vector<DatabaseRecipe>& databases);

// {"name", "version"} of each database of the recipe, in recipe order.
std::vector<nlohmann::json> recipe_database_summaries(const std::vector<DatabaseRecipe>& databases);

// The names (ascending, each once) whose program is absent from the map or is not an
// existing regular file (links followed).
std::vector<std::string> select_missing_entries(const std::set<std::string>& names,
                                                const std::map<std::string, std::filesystem::path>& programs);

// Same version and the same files (path, digest) in any order; folders not compared.
bool pack_inventory_matches(const Database& a, const Database& b);

// Every ready-pipeline database folder and the marker finder's database folder exist.
bool bundle_entries_present(const Configuration& configuration);

// Removes its folder, with everything in it, when released; failures are ignored.
class FolderRemovalGuard {
 public:
  explicit FolderRemovalGuard(std::filesystem::path folder) : folder_(std::move(folder)) {}
  FolderRemovalGuard(const FolderRemovalGuard&) = delete;
  FolderRemovalGuard& operator=(const FolderRemovalGuard&) = delete;
  ~FolderRemovalGuard();

 private:
  std::filesystem::path folder_;
};

}  // namespace orvan::engine
