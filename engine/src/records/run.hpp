// The run record and its stage records. A `Run` is written in the direct form (pretty) as
// each numbered manifest and as the `run` answer, in the tree form for `history`; read back
// with json::read_json_file<Run>(path) (unknown keys skipped).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/json.hpp"
#include "records/validated_file.hpp"

namespace orvan::engine {

struct Stage {
  std::string sample_id;
  std::string name;
  std::string status;  // running, completed, failed, cancelled, skipped, interrupted
  std::vector<std::string> command;
  std::optional<std::int32_t> return_code;
  std::string started_at;
  std::optional<std::string> finished_at;
  std::vector<std::filesystem::path> expected_outputs;
  std::filesystem::path stdout;
  std::filesystem::path stderr;
  std::optional<std::string> error;

  ORVAN_JSON_RECORD(Stage)
  bool operator==(const Stage&) const = default;
};

struct PlannedStage {
  std::string sample_id;
  std::string name;

  ORVAN_JSON_RECORD(PlannedStage)
  bool operator==(const PlannedStage&) const = default;
};

struct Run {
  std::string id;
  std::string batch_name;
  std::filesystem::path directory;
  std::string status;  // running, completed, failed, cancelled, interrupted
  std::uint32_t engine_pid = 0;
  std::string created_at;
  std::optional<std::string> finished_at;
  std::uint64_t snapshot = 0;
  std::vector<std::vector<ValidatedFile>> inputs;
  std::vector<Stage> stages;
  std::vector<PlannedStage> planned_stages;
  std::optional<std::string> error;

  ORVAN_JSON_RECORD(Run)
  bool operator==(const Run&) const = default;
};

// The manifest reader (stream form, unknown keys skipped).
Run read_run_manifest(const std::filesystem::path& path);

}  // namespace orvan::engine
