/*
 * Runs import_trimmer_report on small reports written into a temporary sample folder and checks
 * what it adds to three JSON arrays. The cases go from no report, through one that parses as it
 * stands, to one whose command breaks JSON escaping. Errors come back as text, so a test compares
 * a message, or "" for success.
 */
#include <gtest/gtest.h>

#include <orvan/base/json.hpp>

#include "../support/test_support.hpp"
#include "orvan/base/error.hpp"
#include "records/run.hpp"
#include "runner/sample_finalisation.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using orvan::engine::testing::spit;
using orvan::engine::testing::TempDir;

namespace {

struct Lists {
  nlohmann::json files = nlohmann::json::array();
  nlohmann::json warnings = nlohmann::json::array();
  nlohmann::json quality = nlohmann::json::array();
};

std::string import(const fs::path& sample, const std::vector<Stage>& stages, Lists& lists) {
  try {
    import_trimmer_report(stages, "S1", sample, lists.files, lists.warnings, lists.quality);
  } catch (const orvan::base::Error& e) {
    return e.what();
  }
  return "";
}

std::vector<Stage> trimmer_stage() {
  Stage s;
  s.sample_id = "S1";
  s.name = "readscrub";
  s.command = {"readscrub", "--in1", "C:\\r.fq"};
  return {s};
}

}  // namespace

TEST(TrimmerImport, AbsentReportIsSkipped) {
  TempDir dir;
  Lists lists;
  EXPECT_EQ(import(dir.path, {}, lists), "");
  EXPECT_TRUE(lists.files.empty());
  EXPECT_TRUE(lists.quality.empty());
}

TEST(TrimmerImport, FiguresCopiedWhateverTheirType) {
  TempDir dir;
  fs::path folder = dir.path / "01_qc" / "readscrub";
  fs::create_directories(folder);
  spit(folder / "S1_readscrub.json", R"({"summary": {"before_filtering": {"total_reads": 5, "gc_content": "n/a"}}})");
  Lists lists;
  // Once a report exists its stage is required. This refused call adds no quality rows: the same
  // lists hold exactly eight after the next one.
  EXPECT_EQ(import(dir.path, {}, lists), "Étape readscrub absente");
  ASSERT_EQ(import(dir.path, trimmer_stage(), lists), "");
  ASSERT_EQ(lists.quality.size(), 8u);
  EXPECT_EQ(lists.quality[0]["value"], 5);
  EXPECT_EQ(lists.quality[3]["value"], "n/a");
  // The report has no after_filtering part; a missing figure keeps its row, with a null value.
  EXPECT_TRUE(lists.quality[4]["value"].is_null());
  EXPECT_EQ(lists.quality[7]["provenance"]["field"], "summary.after_filtering.gc_content");
  EXPECT_TRUE(lists.warnings.empty());
  EXPECT_FALSE(fs::exists(folder / "report.normalized.json"));
}

TEST(TrimmerImport, RebuiltCommandIsWrittenOnce) {
  TempDir dir;
  fs::path folder = dir.path / "01_qc" / "readscrub";
  fs::create_directories(folder);
  // On disk the command holds C:\data.fq with a single backslash, and \d is no JSON escape, so a
  // strict parse of the report fails.
  spit(folder / "S1_readscrub.json", "{\n\t\"summary\": {},\n\t\"command\": \"readscrub --in1 C:\\data.fq\"\n}");
  Lists lists;
  ASSERT_EQ(import(dir.path, trimmer_stage(), lists), "");
  EXPECT_EQ(lists.warnings[0]["code"], "readscrub_command_json_escaping");
  EXPECT_EQ(lists.files[0]["path"], "01_qc/readscrub/S1_readscrub.json");
  EXPECT_TRUE(fs::exists(folder / "report.normalized.json"));
  Lists again;
  // The first import left report.normalized.json, which a second one refuses to overwrite, even
  // with fresh lists.
  EXPECT_EQ(import(dir.path, trimmer_stage(), again), "Refus d'écraser une preuve existante");
}
