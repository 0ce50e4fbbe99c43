// Proof, before a run of the ready-made chain, that its tools and reference databases are
// present, unchanged and complete. Every check stops at the first failure with one French
// sentence.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::engine {

struct Database;
struct ReadyPipeline;
struct Request;

// All checks of an "orvan_ready" request, in their fixed order. Throws base::Error.
void check_databases(const Request& request);

// One database folder against its declared version and inventory (paths and SHA-256). A
// refusal names the file, and the database by `name` when one is given, as " (base <name>)";
// checked for a stage of a run, " (base <name>, étape <stage>)".
void verify_database(const Database& database, std::string_view name = {}, std::string_view stage = {});
// Checks the copy of `declared` made in `copy` (its files at the same relative paths) against the
// inventory the database was verified by: a database changed between its check and its copy is
// refused before the stage reads the copy, which is then removed. Throws base::Error
// "<kDatabaseCopyDiffers> <copy> : <why>", the why naming the file and the database as above.
void verify_database_copy(const Database& declared, const std::filesystem::path& copy, std::string_view name,
                          std::string_view stage);
inline constexpr const char* kDatabaseCopyDiffers = "Copie de base différente de la base vérifiée :";

// Adds every regular file below root/relative, at any depth, as its "/"-joined path
// relative to `root`. Links and special files fail with "Lien ou fichier spécial dans une
// base ORVAN : <their relative path>"; a folder that cannot be read gives the system's text.
void list_database_files(const std::filesystem::path& root, const std::filesystem::path& relative,
                         std::set<std::string>& found);

// True when <mlst folder>/<mlst_lsearchdb>.<extension> is missing for some extension.
bool lsearchdb_volume_missing(const std::vector<std::string>& extensions, const ReadyPipeline& pipeline);

// Requires the tool's program to begin like a program of the system this engine runs on
// (an ELF file here). Throws base::Error with the system's text when its first bytes
// cannot be read, else "<key> n'est pas un exécutable Linux ; ...".
void check_program_format(const std::string& key, const std::filesystem::path& program);

}  // namespace orvan::engine
