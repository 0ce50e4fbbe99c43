// "database-pack.json" (`Pack`, read with json::read_json_file<Pack>(path); unknown keys
// skipped) and the proof that a database folder holds exactly its declared files with their
// declared SHA-256 (`verify_database_inventory`, which throws base::Error with the first
// failure's text and changes nothing on disk).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "records/tool.hpp"

namespace orvan::engine {

inline constexpr const char* kInventoryAbsent = "Version ou inventaire de base ORVAN absent";
inline constexpr const char* kInventoryBadPath = "Chemin de base ORVAN invalide ou dupliqué";
inline constexpr const char* kInventoryLink = "Lien ou fichier spécial dans une base ORVAN";
inline constexpr const char* kInventoryMismatch = "Inventaire de base ORVAN incomplet ou modifié";
// "Empreinte de base modifiée : {relative_path}"
inline constexpr const char* kInventoryDigestPrefix = "Empreinte de base modifiée : ";

struct Pack {
  std::string format_version;
  std::string pack_id;
  std::map<std::string, Database> databases;
  Database amr_database;
  std::uint64_t total_bytes = 0;

  bool operator==(const Pack&) const = default;
};

// A refusal names the entry concerned (the path declared, the link or special file found, the
// files missing and those not declared) and, when `name` is given, the database as " (base
// <name>)" after it.
void verify_database_inventory(const Database& database, std::string_view name = {});

}  // namespace orvan::engine
