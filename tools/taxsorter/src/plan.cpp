/*
 * Divides a memory and a disk budget among threads, buffers, arena and record index. Plan::make
 * adds up the fixed costs first, then gives the spare memory to arena and index, and retries with
 * a smaller small-record size until the plan fits or the size gets too low.
 */
#include "orvan/taxsorter/plan.hpp"

#include <fmt/format.h>

#include "orvan/taxsorter/pipeline_types.hpp"

namespace orvan::taxsorter {
namespace {

// a * b, a + b with a flag on overflow: a request that overflows simply does not fit.
bool mul(std::uint64_t a, std::uint64_t b, std::uint64_t& out) { return !__builtin_mul_overflow(a, b, &out); }
bool add(std::uint64_t a, std::uint64_t b, std::uint64_t& out) { return !__builtin_add_overflow(a, b, &out); }

}  // namespace

Plan Plan::make(const PlanRequest& r) {
  if (r.threads == 0 || r.k == 0 || r.taxa == 0 || r.max_small_record == 0)
    throw PipelineError::state("invalid budget request");
  std::uint64_t s = r.max_small_record;
  for (;;) {
    // Halving s helps in two ways: it lowers the arena needed and, once s is below the taxon
    // count, the memory of each worker.
    const std::uint64_t w = std::min(s, r.taxa);
    std::uint64_t per_worker = 0, workers = 0, f = 0, taxa_bytes = 0, inputs = 0, t = 0;
    bool fits = mul(64, w, t) && add(t, r.k, per_worker) && add(per_worker, r.worker_stack, per_worker) &&
                add(per_worker, 1122303, per_worker) && mul(r.threads, per_worker, workers);
    if (fits) {
      // The chain stops at the first overflow, so f is meaningful only if fits stays true. The
      // final comparison keeps the subtraction below from wrapping.
      fits = add(r.input_reserve, 16384, inputs) && (!r.paired || mul(inputs, 2, inputs)) &&
             mul(128, r.taxa, taxa_bytes) && add(workers, inputs, f) && add(f, r.k, f) && add(f, taxa_bytes, f) &&
             add(f, r.fixed_reserve, f) && add(f, 77823, f) && f <= r.memory_budget;
    }
    if (fits) {
      const std::uint64_t spare = r.memory_budget - f;
      // The arena gets eight ninths of the spare, so this bounds s to a quarter of it. A spare of
      // 73728 gives an index of 8192, an arena of 65536, 170 records and s up to 16384.
      if (spare >= 73728 && 2 * (spare / 9) >= s) {
        Plan p;
        p.threads = r.threads;
        p.index_bytes = spare / 9;
        p.arena_bytes = 8 * p.index_bytes;
        p.max_records = spare / 432;
        p.small_record_bytes = s;
        p.block_bytes = 4096;
        p.name_buffer = 4096;
        p.hit_buffer = 65536;
        p.out_buffer = 1048576;
        p.worker_taxa = w;
        p.long_taxa = r.taxa;
        p.worker_stack = r.worker_stack;
        p.long_spool_limit = r.disk_budget / 4;
        p.worker_spool_limit = (r.disk_budget / 4) / r.threads;
        p.fixed_bytes = f;
        p.memory_bytes = f + 9 * p.index_bytes;
        // Each limit applies to two spools. A disk budget of 800 with 4 threads gives 200 and 50,
        // hence 2 * (200 + 200) = 800.
        p.disk_bytes = 2 * (p.long_spool_limit + r.threads * p.worker_spool_limit);
        return p;
      }
    }
    // A size of 1025 is still halved and tried as 512, while 1024 is the last attempt.
    if (s < 1025) throw PipelineError::limit("memory budget too small for this thread count");
    s /= 2;
  }
}

std::string Plan::debug() const {
  return fmt::format(
      "Plan {{ threads: {}, arena_bytes: {}, max_records: {}, small_record_bytes: {}, block_bytes: {}, "
      "name_buffer: {}, hit_buffer: {}, out_buffer: {}, worker_taxa: {}, long_taxa: {}, worker_stack: {}, "
      "long_spool_limit: {}, worker_spool_limit: {}, fixed_bytes: {}, index_bytes: {}, memory_bytes: {}, "
      "disk_bytes: {} }}",
      threads, arena_bytes, max_records, small_record_bytes, block_bytes, name_buffer, hit_buffer, out_buffer,
      worker_taxa, long_taxa, worker_stack, long_spool_limit, worker_spool_limit, fixed_bytes, index_bytes,
      memory_bytes, disk_bytes);
}

}  // namespace orvan::taxsorter
