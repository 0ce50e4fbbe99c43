// `Resources` (the machine's memory and processors, with the engine's recommendation) and
// `ResourcePlan` (the memory plan of one request). Written as trees only; never read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

struct Resources {
  std::uint64_t total_memory_bytes = 0;
  std::uint64_t available_memory_bytes = 0;
  std::uint64_t logical_cpus = 0;
  std::uint64_t recommended_memory_gib = 0;
  std::uint64_t recommended_threads = 0;

  nlohmann::json to_value() const;
  bool operator==(const Resources&) const = default;
};

struct ResourcePlan {
  Resources resources;
  std::uint64_t input_bytes = 0;
  std::uint64_t estimated_memory_gib = 0;
  std::uint64_t taxsorter_index_bytes = 0;
  std::uint64_t readscrub_estimated_memory_gib = 0;
  bool skip_taxsorter = false;
  std::optional<std::string> taxsorter_skip_reason;
  std::optional<std::string> blocking_message;
  std::string note;

  nlohmann::json to_value() const;
  bool operator==(const ResourcePlan&) const = default;
};

}  // namespace orvan::engine
