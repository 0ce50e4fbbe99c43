#include "databases/pack_import.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <orvan/base/json.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "databases/recipe_checks.hpp"
#include "diagnostic/database_selections.hpp"
#include "orvan/base/error.hpp"
#include "platform/file_lock.hpp"
#include "platform/folders.hpp"
#include "platform/process_table.hpp"
#include "platform/system_error.hpp"
#include "ready/child_environment.hpp"
#include "records/database_inventory.hpp"
#include "records/json.hpp"
#include "runner/activity.hpp"
#include "runner/display_path.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

struct PackEntry {
  std::string name;
  Database database;  // directory resolved inside the pack
};

// `missing` says what the folder is ("Pack de bases absent"); the path follows it.
fs::path canonical_or_throw(const fs::path& path, const std::string& missing) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  if (ec) throw base::Error(missing + " " + display_path(path) + " : " + platform::system_text(ec.value()));
  return resolved;
}

bool entry_exists(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::vector<PackEntry> pack_entries(const Pack& pack, const fs::path& pack_folder) {
  std::vector<PackEntry> entries;
  auto add = [&](const std::string& name, const Database& database) {
    if (!is_recipe_identifier(name)) throw base::Error("Nom de base invalide dans le pack : " + name);
    fs::path folder = database.directory.is_absolute() ? database.directory : pack_folder / database.directory;
    fs::path resolved = canonical_or_throw(folder, "Base " + name + " du pack absente");
    if (!path_inside(resolved, pack_folder)) throw base::Error("Base hors du dossier du pack : " + name);
    PackEntry entry{name, database};
    entry.database.directory = resolved;
    entries.push_back(std::move(entry));
  };
  for (const auto& [name, database] : pack.databases) add(name, database);
  if (pack.databases.count("markerhunt")) throw base::Error("Nom de base invalide dans le pack : markerhunt");
  add("markerhunt", pack.amr_database);
  return entries;
}

constexpr std::string_view kStagingPrefix = "databases.import-";

// The process whose staging folder `name` is ("databases.import-" + its id), or 0 for any other name.
pid_t staging_owner(const std::string& name) {
  if (!name.starts_with(kStagingPrefix)) return 0;
  const std::string digits = name.substr(kStagingPrefix.size());
  if (digits.empty() || digits.size() > 9 || digits.front() == '0' ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return static_cast<pid_t>(std::stol(digits));
}

// The staging folders that imports of this installation left when they were stopped before their
// end (a kill, a power loss) go: only folders of that name whose process has ended, or whose id is
// ours (we have made none yet, so an ended process had it). Called under the import lock, so no
// other import is making one meanwhile. Best effort: what cannot be removed stays for the next.
void remove_ended_imports_staging(const fs::path& target_folder) {
  std::error_code ec;
  std::vector<fs::path> ended;
  for (fs::directory_iterator it(target_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const pid_t owner = staging_owner(it->path().filename().string());
    if (owner == 0) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    platform::ProcessInfo process;
    if (owner == ::getpid() || !platform::read_process_info(owner, process) || process.zombie)
      ended.push_back(it->path());
  }
  for (const fs::path& folder : ended) fs::remove_all(folder, ec);
}

}  // namespace

nlohmann::json import_database_pack(const fs::path& target, const fs::path& pack) {
  fs::path target_folder = canonical_or_throw(target, "Dossier d'installation absent");
  fs::path pack_folder = canonical_or_throw(pack, "Pack de bases absent");

  // One import at a time per installation; the lock file stays, the lock goes with us.
  fs::path lock_path = target_folder / "database-import.lock";
  if (!entry_exists(lock_path)) {
    try {
      platform::FileLock::create_and_lock(lock_path).close();
    } catch (const base::Error&) {
      // Created by a concurrent import in the meantime; the lock below decides.
    }
  }
  platform::FileLock lock = platform::FileLock::open_existing(lock_path);
  if (!lock.try_lock()) throw base::Error("Un import de bases est déjà en cours");
  remove_ended_imports_staging(target_folder);

  const fs::path record_file = pack_folder / "database-pack.json";
  Pack record;
  try {
    record = json::read_json_file<Pack>(record_file);
  } catch (const base::Error& e) {
    throw base::Error("Description du pack de bases illisible " + display_path(record_file) + " : " + e.what());
  }
  if (record.format_version != "1.0.0") throw base::Error("Pack de bases : format non pris en charge");
  std::vector<PackEntry> entries = pack_entries(record, pack_folder);
  for (const PackEntry& entry : entries) verify_database_inventory(entry.database, entry.name);

  if (platform::free_disk_bytes(target_folder) < record.total_bytes) {
    throw base::Error("Espace disque insuffisant pour importer les bases");
  }
  fs::path databases = target_folder / "databases";
  platform::create_folders(databases);
  fs::path staging = target_folder / ("databases.import-" + std::to_string(::getpid()));
  if (entry_exists(staging)) throw base::Error("Dossier de préparation déjà présent : " + display_path(staging));
  // Made anew (no folder or link there taken over between the check and now), then guarded.
  if (::mkdir(staging.c_str(), 0755) != 0)
    throw base::Error(display_path(staging) + ": " + platform::system_text(errno));
  FolderRemovalGuard guard(staging);

  nlohmann::json imported = nlohmann::json::array();
  std::vector<std::pair<fs::path, fs::path>> moves;
  for (const PackEntry& entry : entries) {
    fs::path destination = databases / entry.name;
    Database installed = entry.database;
    installed.directory = destination;
    std::string status = "imported";
    if (entry_exists(destination)) {
      // An installed database is never replaced: it must already be the pack's one.
      try {
        verify_database_inventory(installed);
      } catch (const base::Error&) {
        throw base::Error("Base déjà installée et différente : " + entry.name);
      }
      status = "already_present";
    } else {
      Database staged = entry.database;
      staged.directory = staging / entry.name;
      // Links were already refused by the inventory check, and the copy is checked again
      // afterwards; each file is copied whole (a failed import removes the staging folder).
      copy_dir_recursive(entry.database.directory, staged.directory);
      verify_database_inventory(staged, entry.name);
      moves.emplace_back(staged.directory, destination);
    }
    imported.push_back({{"name", entry.name},
                        {"version", entry.database.version},
                        {"directory", display_path(destination)},
                        {"status", status}});
  }
  for (const auto& [from, to] : moves) {
    if (::rename(from.c_str(), to.c_str()) != 0) platform::throw_system(errno);
  }
  return nlohmann::json{{"pack_id", record.pack_id}, {"databases", std::move(imported)}};
}

}  // namespace orvan::engine
