/*
 * Checks how a request's threads, k, taxa and budgets become buffer sizes and limits, and which
 * requests are refused. The requests start from `request` and change one or two fields, leaving
 * the other budgets at their defaults. The expected numbers are exact, so a change to a per-worker
 * cost or a default size shows up here.
 */
#include "orvan/taxsorter/plan.hpp"

#include <gtest/gtest.h>

#include "orvan/taxsorter/pipeline_types.hpp"

namespace orvan::taxsorter {
namespace {

PlanRequest request(std::uint64_t threads, bool paired = false) {
  PlanRequest r;
  r.threads = threads;
  r.k = 35;
  r.taxa = 60000;
  r.paired = paired;
  return r;
}

TEST(Plan, SmallRecordSizeHalvesUntilItFits) {
  struct Case {
    std::uint64_t threads;
    std::uint64_t small;
    std::uint64_t worker_taxa;
    std::uint64_t worker_spool_limit;
  };
  // With 32 threads the record size is halved eleven times, 8388608 to 4096, and the worker taxon
  // budget comes down with it.
  const Case cases[] = {
      {1, 8388608, 60000, 17179869184ULL},
      {4, 8388608, 60000, 4294967296ULL},
      {32, 4096, 4096, 536870912ULL},
  };
  for (const auto& c : cases) {
    const Plan p = Plan::make(request(c.threads));
    EXPECT_EQ(p.small_record_bytes, c.small) << c.threads;
    EXPECT_EQ(p.worker_taxa, c.worker_taxa) << c.threads;
    EXPECT_EQ(p.long_taxa, 60000u);
    EXPECT_EQ(p.long_spool_limit, 17179869184ULL);
    EXPECT_EQ(p.worker_spool_limit, c.worker_spool_limit) << c.threads;
    EXPECT_LE(p.memory_bytes, 67108864u);
    EXPECT_GE(p.arena_bytes, 4 * p.small_record_bytes);
    EXPECT_EQ(p.max_records, (67108864 - p.fixed_bytes) / 432);
  }
  const Plan one = Plan::make(request(1)), four = Plan::make(request(4));
  EXPECT_GE(one.memory_bytes + 8, 67108864u);
  // Both plans have the same record size and taxon budgets, so their difference is the cost of
  // three more workers.
  const std::uint64_t per_worker = 64 * 60000 + 35 + 262144 + 1122303;
  EXPECT_EQ(four.fixed_bytes - one.fixed_bytes, 3 * per_worker);
  EXPECT_EQ(Plan::make(request(4, true)).fixed_bytes - four.fixed_bytes, 147456u);
}

TEST(Plan, Refusals) {
  const auto debug_of = [](const PlanRequest& r) {
    try {
      Plan::make(r);
    } catch (const PipelineError& e) {
      return e.debug();
    }
    // An accepted request gives an empty string, which matches none of the expected errors.
    return std::string();
  };
  EXPECT_EQ(debug_of(request(64)), "Limit(\"memory budget too small for this thread count\")");
  PlanRequest huge_taxonomy = request(1);
  // One more than the budget divided by 128, which is 524289 taxa.
  huge_taxonomy.taxa = 67108864 / 128 + 1;
  EXPECT_EQ(debug_of(huge_taxonomy), "Limit(\"memory budget too small for this thread count\")");
  PlanRequest zero = request(1);
  zero.k = 0;
  EXPECT_EQ(debug_of(zero), "State(\"invalid budget request\")");
  PlanRequest tiny = request(1);
  tiny.max_small_record = 1000;
  // Less than the 262144 bytes of a single worker's stack, so no smaller record size can help.
  tiny.memory_budget = 100000;
  EXPECT_EQ(debug_of(tiny), "Limit(\"memory budget too small for this thread count\")");
  // A disk budget that does not divide evenly loses the remainders.
  PlanRequest odd = request(3);
  odd.disk_budget = 1000;
  const Plan p = Plan::make(odd);
  EXPECT_EQ(p.long_spool_limit, 250u);
  EXPECT_EQ(p.worker_spool_limit, 83u);
  // 1000 / 4 = 250 and 250 / 3 = 83, so 2 * (250 + 3 * 83) = 998.
  EXPECT_EQ(p.disk_bytes, 998u);
}

TEST(Plan, DebugForm) {
  const std::string d = Plan::make(request(1)).debug();
  EXPECT_EQ(d.rfind("Plan { threads: 1, arena_bytes: ", 0), 0u) << d;
  EXPECT_NE(d.find(", small_record_bytes: 8388608, block_bytes: 4096, name_buffer: 4096, hit_buffer: 65536, "
                   "out_buffer: 1048576, worker_taxa: 60000, long_taxa: 60000, worker_stack: 262144, "),
            std::string::npos)
      << d;
  EXPECT_EQ(d.substr(d.size() - 2), " }");
}

}  // namespace
}  // namespace orvan::taxsorter
