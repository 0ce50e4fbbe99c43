// The configuration of an installation without a bundle file ("auto-config"): the
// programs in the build folder below a root, the outside tools and databases below the
// user's home folder, each program fingerprinted and each database inventoried.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvan::engine {

struct Configuration;
struct Database;
struct DatabaseFile;
struct Tool;

// Fixed places of the installation layout.
inline constexpr const char* kRootProgramFolder = "build/bin";
inline constexpr const char* kHomeSearchTools = ".local/share/orvan/lsearch";
inline constexpr const char* kHomeAnnotationTools = ".local/share/orvan/annotation-tools";
inline constexpr const char* kHomeDatabases = ".local/share/orvan/databases";

// Throws base::Error with the first failure ("Répertoire utilisateur Linux introuvable",
// "Outil absent <path> : <text>", "Base absente <path> : <text>", "Lien ou fichier spécial
// dans une base automatiquement détectée", or a system or digest text).
Configuration locate_tools(const std::filesystem::path& root);

// The program at its canonical path with the fixed version text and its SHA-256.
Tool tool_from_path(const std::filesystem::path& program);

// The folder at its canonical path with the given version and a full inventory.
Database database_from_folder(const std::filesystem::path& folder, const std::string& version);

// Appends the files below folder/relative, names in byte order, folders walked where they
// sort; links and special files are refused without being followed.
void inventory_database_folder(const std::filesystem::path& folder, const std::filesystem::path& relative,
                               std::vector<DatabaseFile>& files);

}  // namespace orvan::engine
