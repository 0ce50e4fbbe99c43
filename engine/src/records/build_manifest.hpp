// "database-build.json", read only: `BuildManifest` (recipe followed, accepted terms,
// downloads, prepared databases) and `SourceRecord` (one downloaded file). Every field is
// required and unknown keys are refused. Read with json::read_json_file<BuildManifest>(path).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "records/recipe.hpp"
#include "records/tool.hpp"

namespace orvan::engine {

struct SourceRecord {
  std::string database;
  std::string id;
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;

  bool operator==(const SourceRecord&) const = default;
};

struct BuildManifest {
  std::string format_version;
  std::string recipe_id;
  std::string created_at;
  std::vector<Acceptance> accepted_licences;
  std::vector<SourceRecord> sources;
  std::map<std::string, std::string> tools;
  std::map<std::string, Database> databases;

  bool operator==(const BuildManifest&) const = default;
};

}  // namespace orvan::engine
