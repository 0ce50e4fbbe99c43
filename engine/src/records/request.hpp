// The analysis request ("request.json", the exchange file) and its samples. Read strictly
// (unknown and repeated keys refused) with json::read_json_file<Request>(path); written in
// the direct form with to_json(Layout) (pretty in the run folder, compact for the exchange
// file) or as a tree with to_value().
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/configuration.hpp"
#include "records/json.hpp"
#include "records/tool.hpp"

namespace orvan::engine {

struct Sample {
  std::string sample_id;
  std::string input_kind;  // "fasta", "fastq_single" or "fastq_paired"
  std::vector<std::filesystem::path> files;

  ORVAN_JSON_RECORD(Sample)
  bool operator==(const Sample&) const = default;
};

struct Request {
  std::string request_version;
  std::string batch_name;
  std::string profile;
  std::string context;
  std::optional<std::string> expected_species;
  std::uint64_t threads = 0;
  std::uint64_t memory_gib = 0;
  bool allow_taxsorter_skip = false;
  std::optional<std::uint32_t> readscrub_min_length;
  bool allow_mixed_sample = false;
  std::filesystem::path output_parent;
  std::vector<Sample> samples;
  Tools tools;
  std::optional<Database> amr_database;
  std::optional<ReadyPipeline> ready_pipeline;

  ORVAN_JSON_RECORD(Request)
  bool operator==(const Request&) const = default;
};

}  // namespace orvan::engine
