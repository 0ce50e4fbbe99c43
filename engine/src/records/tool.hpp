// Records that name what the engine runs and reads by content: `Tool` (a program file with
// its version and SHA-256), `Database` (a folder, its version and file inventory) and
// `DatabaseFile` (one inventory entry). All keys required; unknown keys refused.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "records/json.hpp"

namespace orvan::engine {

struct Tool {
  std::filesystem::path path;
  std::string version;
  std::string sha256;

  ORVAN_JSON_RECORD(Tool)
  bool operator==(const Tool&) const = default;
};

struct DatabaseFile {
  std::filesystem::path relative_path;
  std::string sha256;

  ORVAN_JSON_RECORD(DatabaseFile)
  bool operator==(const DatabaseFile&) const = default;
};

struct Database {
  std::filesystem::path directory;
  std::string version;
  std::vector<DatabaseFile> files;

  ORVAN_JSON_RECORD(Database)
  bool operator==(const Database&) const = default;
};

}  // namespace orvan::engine
