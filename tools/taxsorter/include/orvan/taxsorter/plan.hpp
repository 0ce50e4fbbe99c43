// The memory plan: every buffer size and limit of the streaming pipeline, fixed from a memory
// budget, a disk budget and a few facts about the run before anything is allocated.
#pragma once

#include <cstdint>
#include <string>

namespace orvan::taxsorter {

struct PlanRequest {
  std::uint64_t memory_budget = 67108864;
  std::uint64_t disk_budget = 68719476736ULL;
  std::uint64_t threads = 1;
  std::uint64_t k = 0;
  std::uint64_t taxa = 0;
  std::uint64_t max_small_record = 16777216;
  std::uint64_t fixed_reserve = 65536;
  std::uint64_t input_reserve = 131072;
  std::uint64_t worker_stack = 262144;
  bool paired = false;
};

struct Plan {
  std::uint64_t threads = 0;
  std::uint64_t arena_bytes = 0;
  std::uint64_t max_records = 0;
  std::uint64_t small_record_bytes = 0;
  std::uint64_t block_bytes = 0;
  std::uint64_t name_buffer = 0;
  std::uint64_t hit_buffer = 0;
  std::uint64_t out_buffer = 0;
  std::uint64_t worker_taxa = 0;
  std::uint64_t long_taxa = 0;
  std::uint64_t worker_stack = 0;
  std::uint64_t long_spool_limit = 0;
  std::uint64_t worker_spool_limit = 0;
  std::uint64_t fixed_bytes = 0;
  std::uint64_t index_bytes = 0;
  std::uint64_t memory_bytes = 0;
  std::uint64_t disk_bytes = 0;

  // Throws PipelineError State "invalid budget request" or Limit "memory budget too small for
  // this thread count".
  static Plan make(const PlanRequest& request);
  // "Plan { threads: 1, arena_bytes: ... }"
  std::string debug() const;
};

}  // namespace orvan::taxsorter
