// Where the engine's programs and databases are: `Tools` (the programs handled one by one),
// `ReadyPipeline` (the ready-made pipeline's programs and databases by name) and
// `Configuration` (the answer of bundle-config/auto-config and the native bundle's top level).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "records/json.hpp"
#include "records/tool.hpp"

namespace orvan::engine {

// All optional; unknown keys refused.
struct Tools {
  std::optional<Tool> readscrub;
  std::optional<Tool> graphasm;
  std::optional<Tool> graphasm_bin;
  std::optional<Tool> markerhunt;
  std::optional<std::filesystem::path> lsearch_directory;

  ORVAN_JSON_RECORD(Tools)
  bool operator==(const Tools&) const = default;
};

// All required; unknown keys refused. Maps are held in ascending byte order of names.
struct ReadyPipeline {
  std::map<std::string, Tool> tools;
  std::map<std::string, Database> databases;
  std::filesystem::path mlst_lsearchdb;

  ORVAN_JSON_RECORD(ReadyPipeline)
  bool operator==(const ReadyPipeline&) const = default;
};

// `tools` required; unknown keys skipped. No direct-form writer is used for it.
struct Configuration {
  Tools tools;
  std::optional<Database> amr_database;
  std::optional<ReadyPipeline> ready_pipeline;

  ORVAN_JSON_RECORD(Configuration)
  bool operator==(const Configuration&) const = default;
};

}  // namespace orvan::engine
