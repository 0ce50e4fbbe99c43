/*
 * Checks how recorded stages and taxon shares become JSON entries, and how JSON detections become
 * determinants, all in memory with no run folder. Comparing dump() text pins the set of keys as
 * well as the values, since nlohmann::json sorts object keys by name.
 */
#include "diagnostic/stage_import.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <orvan/base/json.hpp>

#include "diagnostic/determinants.hpp"
#include "records/run.hpp"
#include "taxonomy/taxonomy_call.hpp"

using namespace orvan::engine;

namespace {
Stage stage(std::string sample, std::string name, std::string status) {
  Stage s;
  s.sample_id = std::move(sample);
  s.name = std::move(name);
  s.status = std::move(status);
  return s;
}
}  // namespace

TEST(StageImport, EntriesOfOneSampleInRunOrder) {
  // Five stages give four entries: the one of sample B is left out. markerhuntplusx shows that a
  // stage name must match whole, since it ends up not imported.
  std::vector<Stage> stages = {stage("A", "readscrub", "completed"), stage("B", "readscrub", "completed"),
                               stage("A", "taxsorter", "skipped"), stage("A", "markerhuntplus", "failed"),
                               stage("A", "markerhuntplusx", "completed")};
  auto entries = stage_import_entries(stages, "A", nlohmann::json::array());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(
      entries[0].dump(),
      R"({"detection_count":null,"execution_status":"completed","file_ids":["readscrub-source"],"id":"readscrub","result_status":"parsed"})");
  EXPECT_EQ(entries[1]["execution_status"], "not_run");
  EXPECT_EQ(entries[1]["result_status"], "not_imported");
  // This stage was skipped without an error text, so there is no reason to carry.
  EXPECT_FALSE(entries[1].contains("skip_reason"));
  // The count is 0 and not null because the array of detections passed in is empty; this holds
  // even though the stage failed.
  EXPECT_EQ(
      entries[2].dump(),
      R"({"detection_count":0,"execution_status":"failed","file_ids":["amr-source"],"id":"markerhuntplus","result_status":"parsed"})");
  EXPECT_EQ(entries[3]["result_status"], "not_imported");
  EXPECT_TRUE(entries[3]["detection_count"].is_null());
}

// A stage left out keeps its reason in its entry.
TEST(StageImport, SkippedStageCarriesItsReason) {
  Stage skipped = stage("A", "mutscan", "skipped");
  skipped.error = "Espèce non prise en charge par MutScan : Klebsiella variicola";
  auto entries = stage_import_entries({skipped, stage("A", "cardmatch", "completed")}, "A", nlohmann::json::array());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["execution_status"], "not_run");
  EXPECT_EQ(entries[0]["skip_reason"], "Espèce non prise en charge par MutScan : Klebsiella variicola");
  EXPECT_FALSE(entries[1].contains("skip_reason"));
}

TEST(StageImport, TaxaAndDeterminants) {
  TaxonShare taxon;
  taxon.name = "Escherichia coli";
  taxon.taxon_id = "562";
  taxon.percent = 97.5;
  TaxonShare odd = taxon;
  // JSON has no NaN, so this share must come out as null.
  odd.percent = std::nan("");
  auto list = taxa_to_json({taxon, odd});
  EXPECT_EQ(
      list[0].dump(),
      R"({"clade_percent":97.5,"name":"Escherichia coli","provenance":{"field":null,"file_id":"taxsorter-output-source","line":null},"taxon_id":"562"})");
  EXPECT_TRUE(list[1]["clade_percent"].is_null());

  // The second detection has no name and a numeric id: it is kept, with both fields empty, rather
  // than dropped or refused.
  auto determinants =
      determinants_from_detections(nlohmann::json::array({{{"id", "amr-2"}, {"name", "blaTEM-1"}}, {{"id", 3}}}));
  ASSERT_EQ(determinants.size(), 2u);
  EXPECT_EQ(determinants[0].gene, "blaTEM-1");
  EXPECT_EQ(determinants[0].evidence_id, "amr-2");
  EXPECT_EQ(determinants[1].gene, "");
  EXPECT_EQ(determinants[1].evidence_id, "");
  EXPECT_FALSE(determinants[0].complete);
}
