#include <gtest/gtest.h>

#include <orvan/base/json.hpp>

#include "../support/test_support.hpp"
#include "orvan/base/error.hpp"
#include "runner/sample_finalisation.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using orvan::engine::testing::spit;
using orvan::engine::testing::TempDir;

namespace {

// kOld and kNew name the same 13 columns in the same order, so kRow fits under either.
const std::string kOld =
    "Contig id\tStart\tStop\tStrand\tGene symbol\tSequence name\tElement type\tElement subtype\tSubclass\tMethod\t"
    "% Coverage of reference sequence\t% Identity to reference sequence\tAccession of closest sequence";
const std::string kNew =
    "Contig id\tStart\tStop\tStrand\tElement symbol\tElement name\tType\tSubtype\tSubclass\tMethod\t"
    "% Coverage of reference\t% Identity to reference\tClosest reference accession";
// The start carries a plus sign to show that "+5" reads as 5. Coverage and identity differ, so a
// mix-up between them shows.
const std::string kRow = "c1\t+5\t9\t+\tblaX\tbeta-lactamase\tAMR\tAMR\tBETA\tEXACTX\t100.00\t99.5\tWP_1";

// The error stays empty when the import succeeds, so tests check it before they index the records.
struct Imported {
  nlohmann::json files = nlohmann::json::array();
  nlohmann::json detections = nlohmann::json::array();
  std::string error;
};

Imported import(const std::string& text) {
  TempDir dir;
  // The subfolder matters: the recorded path is relative to the sample folder, here "04/t.tsv".
  fs::path table = dir.path / "04" / "t.tsv";
  fs::create_directories(table.parent_path());
  spit(table, text);
  Imported out;
  try {
    import_marker_table(dir.path, table, std::string("v1"), out.files, out.detections);
  } catch (const orvan::base::Error& e) {
    out.error = e.what();
  }
  return out;
}

}  // namespace

TEST(MarkerTable, OldAndNewHeadingsGiveTheSameRecords) {
  Imported old_names = import(kOld + "\n" + kRow + "\n");
  // With CRLF line ends, the carriage return must not stick to the last heading or the last cell.
  Imported new_names = import(kNew + "\r\n" + kRow + "\r\n");
  ASSERT_EQ(old_names.error, "");
  ASSERT_EQ(new_names.error, "");
  ASSERT_EQ(old_names.detections.size(), 1u);
  const auto& d = old_names.detections[0];
  EXPECT_EQ(d["id"], "amr-2");
  EXPECT_EQ(d["location"]["start"], 5);
  EXPECT_EQ(d["product"], "beta-lactamase");
  EXPECT_EQ(d["evidence"]["accession"], "WP_1");
  EXPECT_EQ(old_names.files[0]["path"], "04/t.tsv");
  auto n = new_names.detections[0];
  EXPECT_EQ(n["name"], d["name"]);
  EXPECT_EQ(n["category"], d["category"]);
  EXPECT_EQ(n["evidence"]["metrics"][0]["provenance"]["field"], "% Identity to reference");
  EXPECT_EQ(n["evidence"]["metrics"][0]["value"], 99.5);
  // The coverage comes from its own column under either heading, not from the identity's.
  for (const auto& [record, field] : {std::pair{d, std::string("% Coverage of reference sequence")},
                                      std::pair{n, std::string("% Coverage of reference")}}) {
    EXPECT_EQ(record["evidence"]["metrics"][1]["key"], "reference_coverage");
    EXPECT_EQ(record["evidence"]["metrics"][1]["provenance"]["field"], field);
    EXPECT_EQ(record["evidence"]["metrics"][1]["value"], 100.0);
  }
}

TEST(MarkerTable, Faults) {
  // A missing column is reported under its older heading. A row of 14 cells under 13 headings is
  // refused, not cut short. The 20-digit start exceeds any 64-bit integer, and a single infinite
  // metric fails the import.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Table MarkerHuntPlus vide"},
      {"Contig id\tStart\n", "Colonne MarkerHuntPlus absente : Gene symbol"},
      {kOld + "\n" + kRow + "\textra\n", "Table MarkerHuntPlus invalide"},
      {kOld + "\nc1\t\t9\t+\tg\tn\tAMR\tAMR\tS\tM\t1\t1\tA\n", "cannot parse integer from empty string"},
      {kOld + "\nc1\t5x\t9\t+\tg\tn\tAMR\tAMR\tS\tM\t1\t1\tA\n", "invalid digit found in string"},
      {kOld + "\nc1\t99999999999999999999\t9\t+\tg\tn\tAMR\tAMR\tS\tM\t1\t1\tA\n",
       "number too large to fit in target type"},
      {kOld + "\nc1\t1\t9\t+\tg\tn\tAMR\tAMR\tS\tM\tinf\t1\tA\n", "Métrique non finie"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(import(text).error, error) << text;
}

TEST(MarkerTable, HeaderOnlyBlankLinesNaContigAndDuplicates) {
  Imported header_only = import(kOld + "\n");
  EXPECT_EQ(header_only.error, "");
  // A table without rows still leaves its file entry, so an empty result can be told from a table
  // that was not imported.
  EXPECT_EQ(header_only.files.size(), 1u);
  EXPECT_TRUE(header_only.detections.empty());

  Imported blanks = import(kOld + "\n \t\n\nNA\tjunk\tjunk\t.\tg\tn\tAMR\tpoint\tS\tM\tNA\t\tA\n");
  ASSERT_EQ(blanks.error, "");
  const auto& d = blanks.detections.at(0);
  EXPECT_EQ(d["id"], "amr-4");
  EXPECT_TRUE(d["location"].is_null());
  EXPECT_EQ(d["nature"], "gene");  // only the exact "POINT" marks a mutation
  EXPECT_TRUE(d["evidence"]["metrics"][0]["value"].is_null());
  EXPECT_TRUE(d["evidence"]["metrics"][1]["value"].is_null());

  // Method appears twice in the header, and the later cell replaces EXACTX both in the evidence
  // and in the raw fields.
  Imported twice = import(kOld + "\tMethod\n" + kRow + "\tLATER\n");
  ASSERT_EQ(twice.error, "");
  EXPECT_EQ(twice.detections[0]["evidence"]["method"], "LATER");
  EXPECT_EQ(twice.detections[0]["evidence"]["raw_fields"]["Method"], "LATER");
}

TEST(MarkerTable, TableOutsideTheSampleFolder) {
  TempDir dir, other;
  // The table itself is valid, so its place outside the sample folder is what makes the import
  // fail: no relative path can be recorded for it.
  spit(other.path / "t.tsv", kOld + "\n");
  nlohmann::json files = nlohmann::json::array(), detections = nlohmann::json::array();
  try {
    import_marker_table(dir.path, other.path / "t.tsv", std::nullopt, files, detections);
    FAIL();
  } catch (const orvan::base::Error& e) {
    EXPECT_STREQ(e.what(), "prefix not found");
  }
}
