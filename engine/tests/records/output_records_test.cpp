// Records the engine only writes (resources, plan, predictions) and map ordering of the
// ready-made pipeline.
#include <gtest/gtest.h>

#include <orvan/base/json.hpp>
#include <string>

#include "records/configuration.hpp"
#include "records/json.hpp"
#include "records/prediction.hpp"
#include "records/resources.hpp"

namespace orvan::engine {
namespace {

using json::Layout;

TEST(OutputRecords, ResourcesAndPlanPrintSortedWithNulls) {
  // Filled by position, so the values follow the field order: total memory, available memory,
  // CPUs, recommended GiB, recommended threads. They all differ, so two swapped fields would show
  // in the output.
  Resources r{17179869184ULL, 8589934592ULL, 8, 6, 5};
  EXPECT_EQ(json::print_json(r.to_value(), Layout::compact),
            R"({"available_memory_bytes":8589934592,"logical_cpus":8,"recommended_memory_gib":6,)"
            R"("recommended_threads":5,"total_memory_bytes":17179869184})");
  ResourcePlan plan;
  plan.resources = r;
  plan.note = "n";
  auto tree = plan.to_value();
  std::string keys;
  // Each key is followed by a blank, hence the one at the end of the expected text.
  for (auto it = tree.begin(); it != tree.end(); ++it) keys += it.key() + " ";
  EXPECT_EQ(keys,
            "blocking_message estimated_memory_gib input_bytes note readscrub_estimated_memory_gib resources "
            "skip_taxsorter taxsorter_index_bytes taxsorter_skip_reason ");
  // Unset optional values stay in the output as null; a reader of the plan finds the same nine
  // keys each time.
  EXPECT_TRUE(tree["blocking_message"].is_null());
  EXPECT_TRUE(tree["taxsorter_skip_reason"].is_null());
  // The JSON library keeps signed and unsigned integers apart, so this pins the stored kind and
  // not just the value.
  EXPECT_TRUE(tree["input_bytes"].is_number_unsigned());
}

TEST(OutputRecords, PredictionKeepsEveryKey) {
  // The unset rule_id must print as null and the empty evidence list as [], not vanish.
  Prediction p{"ampicillin", "UN", "research_only", std::nullopt, "pilot-adapter-0.1.0", "UN", {}, "r"};
  EXPECT_EQ(json::print_json(p.to_value(), Layout::compact),
            R"({"category":"UN","confidence":"UN","drug":"ampicillin","evidence_ids":[],"mode":"research_only",)"
            R"("reason":"r","rule_id":null,"rule_version":"pilot-adapter-0.1.0"})");
  auto all = predictions_to_value({p, p});
  ASSERT_TRUE(all.is_array());
  EXPECT_EQ(all.size(), 2u);
}

TEST(OutputRecords, ReadyPipelineMapsInByteOrder) {
  // reportfold comes first and twice. A repeated map key is accepted and its last value wins, so
  // the path is r2.
  auto rp = json::read_json_text<ReadyPipeline>(
      R"({"tools":{"reportfold":{"path":"r","version":"1","sha256":"a"},"annotwell":{"path":"a","version":"1","sha256":"b"},)"
      R"("reportfold":{"path":"r2","version":"2","sha256":"c"}},"databases":{},"mlst_lsearchdb":"m"})");
  EXPECT_EQ(rp.tools.begin()->first, "annotwell");
  EXPECT_EQ(rp.tools.at("reportfold").path, "r2");
  std::string direct = rp.to_json(Layout::compact);
  EXPECT_LT(direct.find("annotwell"), direct.find("reportfold"));
  // rfind from position 0 is a prefix test: tools leads as declared, where sorted keys would put
  // databases first.
  EXPECT_EQ(direct.rfind(R"({"tools":)", 0), 0u);
  EXPECT_EQ(json::print_json(Tools{}.to_value(), Layout::compact),
            R"({"graphasm":null,"graphasm_bin":null,"lsearch_directory":null,"markerhunt":null,"readscrub":null})");
}

}  // namespace
}  // namespace orvan::engine
