// The database recipe read from its JSON text (json::read_json_text<Recipe>(text)):
// `Recipe`, `DatabaseRecipe`, `Source`, `Step`, the `Archive` kind, and the data-provider
// terms `Licence` with the record of their acceptance, `Acceptance`. Every record refuses
// unknown keys; defaulted fields take an empty value when absent and refuse null.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records/tool.hpp"

namespace orvan::engine {

struct Licence {
  std::string id;
  std::string title;
  std::string url;
  std::string text_version;

  nlohmann::json to_value() const;
  bool operator==(const Licence&) const = default;
};

struct Acceptance {
  std::string id;
  std::string text_version;
  std::string accepted_at;

  bool operator==(const Acceptance&) const = default;
};

enum class Archive { file, tar_gz, tar_bz2 };

struct Source {
  std::string id;
  std::string url;
  std::vector<std::string> mirrors;
  std::string sha256;
  std::uint64_t size = 0;
  Archive archive = Archive::file;
  std::uint64_t strip_components = 0;
  std::optional<std::filesystem::path> select;
  std::filesystem::path destination;

  bool operator==(const Source&) const = default;
};

struct Step {
  std::string tool;
  std::vector<std::string> args;
  std::optional<std::filesystem::path> workdir;

  bool operator==(const Step&) const = default;
};

struct DatabaseRecipe {
  std::string name;
  std::string version;
  std::vector<std::string> licences;
  std::vector<Source> sources;
  std::vector<Step> steps;
  std::vector<DatabaseFile> expected;
  std::vector<std::filesystem::path> remove;
  std::uint64_t estimated_bytes = 0;

  bool operator==(const DatabaseRecipe&) const = default;
};

struct Recipe {
  std::string format_version;
  std::string recipe_id;
  std::vector<Licence> licences;
  std::vector<DatabaseRecipe> databases;

  bool operator==(const Recipe&) const = default;
};

}  // namespace orvan::engine
