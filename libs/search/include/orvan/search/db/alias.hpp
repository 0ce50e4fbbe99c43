// Alias files (".nal" nucleotide, ".pal" protein): keyword lines that list the volumes of a
// database (DBLIST) and where to look for them (DBPATH), with a title and informative
// totals. Volume names are resolved against DBPATH, the alias file's folder and the folders
// of the LSEARCHDB environment variable, in that order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/search/db/db_error.hpp"

namespace orvan::search::db {

inline constexpr const char* kDbPathEnv = "LSEARCHDB";

struct AliasDb {
  std::filesystem::path path;  // the alias file's own path ("." for text parsed from memory)
  std::vector<std::string> dblist;
  std::optional<std::filesystem::path> dbpath;
  std::optional<std::string> title;
  std::optional<std::uint64_t> nseq;
  std::optional<std::uint64_t> length;
  std::map<std::string, std::string> values;  // every key of the file, known or not

  // Reads and parses the alias file; Io when it cannot be read or is not UTF-8.
  static DbResult<AliasDb> parse(const std::filesystem::path& path);
  // Parses alias text held in memory; relative volumes then resolve against ".".
  static AliasDb parse_str(std::string_view text);
  // The key/value map of alias text by the line rules.
  static std::map<std::string, std::string> parse_content(std::string_view text);
  // Reads the known keys of `values`.
  static AliasDb from_values(std::filesystem::path path, std::map<std::string, std::string> values);

  // One path per DBLIST entry, in order, found or not.
  std::vector<std::filesystem::path> resolve_volumes() const;
};

// The path of volume `name`: as given when absolute; else the first of DBPATH/name,
// base/name and each LSEARCHDB folder/name where a database seems to exist; else base/name.
std::filesystem::path resolve_db_path(std::string_view name, const std::filesystem::path& base,
                                      const std::optional<std::filesystem::path>& dbpath);

// True when something exists at `path` itself or at `path` with ".pin", ".nin", ".pal" or
// ".nal" appended.
bool path_exists_as_db(const std::filesystem::path& path);

}  // namespace orvan::search::db
