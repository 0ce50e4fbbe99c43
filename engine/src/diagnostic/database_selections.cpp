/*
 * Answers separate questions for the database set-up and pack import: which archives are distinct,
 * which programs are missing, whether two inventories agree, whether configured folders exist. The
 * functions keep no state between calls, and file system errors are read as "not there" instead of
 * being thrown. Inventory comparison rests on the two path helpers, so that file order does not
 * matter.
 */
#include "diagnostic/database_selections.hpp"

#include <algorithm>
#include <orvan/base/json.hpp>
#include <system_error>

#include "records/configuration.hpp"
#include "records/recipe.hpp"
#include "records/tool.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

// The error_code overload keeps an unreadable or absent path from throwing; it then counts as no
// folder.
bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Component-wise ordering of relative paths.
bool path_less(const fs::path& a, const fs::path& b) {
  // Comparing components differs from comparing texts: "a/b" sorts before "a-b" here because "a"
  // is a prefix of "a-b", while as plain text "-" comes before "/".
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](const fs::path& x, const fs::path& y) { return x.native() < y.native(); });
}

bool path_equal(const fs::path& a, const fs::path& b) { return !path_less(a, b) && !path_less(b, a); }

}  // namespace

// The pairs point into the vector given, so it must outlive the result and not be resized
// meanwhile.
std::vector<std::pair<const DatabaseRecipe*, const Source*>> filter_recipe_entries(
    const std::vector<DatabaseRecipe>& databases) {
  std::set<std::string> digests;
  std::vector<std::pair<const DatabaseRecipe*, const Source*>> entries;
  for (const DatabaseRecipe& database : databases) {
    for (const Source& source : database.sources) {
      // insert reports true only for a digest not met before: sources with digests A, B, A give
      // two pairs, the second A being dropped even under another database.
      if (digests.insert(source.sha256).second) entries.emplace_back(&database, &source);
    }
  }
  return entries;
}

std::vector<nlohmann::json> recipe_database_summaries(const std::vector<DatabaseRecipe>& databases) {
  std::vector<nlohmann::json> summaries;
  for (const DatabaseRecipe& database : databases) {
    summaries.push_back({{"name", database.name}, {"version", database.version}});
  }
  return summaries;
}

std::vector<std::string> select_missing_entries(const std::set<std::string>& names,
                                                const std::map<std::string, fs::path>& programs) {
  std::vector<std::string> missing;
  for (const std::string& name : names) {
    auto it = programs.find(name);
    std::error_code ec;
    if (it == programs.end() || !fs::is_regular_file(it->second, ec)) missing.push_back(name);
  }
  return missing;
}

bool pack_inventory_matches(const Database& a, const Database& b) {
  if (a.version != b.version) return false;
  auto sorted = [](std::vector<DatabaseFile> files) {
    std::stable_sort(files.begin(), files.end(),
                     [](const DatabaseFile& x, const DatabaseFile& y) { return path_less(x.relative_path, y.relative_path); });
    return files;
  };
  // Sorted copies are compared, which leaves the callers' inventories in their own order.
  auto fa = sorted(a.files);
  auto fb = sorted(b.files);
  // Equal sizes must be settled first, as the loop indexes both lists with one counter.
  if (fa.size() != fb.size()) return false;
  for (size_t i = 0; i < fa.size(); ++i) {
    if (!path_equal(fa[i].relative_path, fb[i].relative_path) || fa[i].sha256 != fb[i].sha256) return false;
  }
  return true;
}

bool bundle_entries_present(const Configuration& configuration) {
  if (!configuration.ready_pipeline) return false;
  // An empty map passes this loop; the marker database below is still required.
  for (const auto& [name, database] : configuration.ready_pipeline->databases) {
    if (!is_folder(database.directory)) return false;
  }
  if (!configuration.amr_database) return false;
  return is_folder(configuration.amr_database->directory);
}

FolderRemovalGuard::~FolderRemovalGuard() {
  // Errors go to ec because an exception leaving a destructor would end the program.
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

}  // namespace orvan::engine
