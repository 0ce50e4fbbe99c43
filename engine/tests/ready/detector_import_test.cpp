/*
 * Checks how detector result tables become records in a JSON result document. A test writes tables
 * where the pipeline would leave them, imports them into a small document, then looks at four
 * places that must agree: the file list, the detections, the stage entries and the summary. Rows
 * that a detector would not call are kept apart from detections, with the rule they missed.
 * Malformed tables and document members of the wrong kind stop the import with an error.
 */
#include "ready/detector_import.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <orvan/base/json.hpp>
#include <vector>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "ready/result_file_entry.hpp"
#include "ready_support.hpp"

namespace orvan::engine {
namespace {

using nlohmann::json;
using ready_testing::fixture;
using ready_testing::slurp;
using ready_testing::spit;
using ready_testing::TempDir;

// The smallest document the import accepts: the arrays it appends to, and one completed stage per
// detector whose results are still to be imported. There is no uncalled_rows member yet.
json empty_document() {
  json stages = json::array();
  // The paired-reads kind yields all eight stages, including refhits, so any table a test writes
  // has its stage.
  for (const auto& name : screening_stage_names("fastq_paired")) {
    stages.push_back({{"id", name}, {"execution_status", "completed"}, {"result_status", "not_imported"}});
  }
  return json{{"files", json::array()}, {"detections", json::array()}, {"stages", stages}, {"summary", json::object()}};
}

// Turns a base::Error into its text and success into an empty string. Exceptions of other types
// pass through and fail the test. The document is changed in place, so callers can inspect what a
// failed import left behind.
std::string import_error(const std::filesystem::path& folder, json& document) {
  try {
    import_detector_tables(folder, "S1", document);
  } catch (const base::Error& e) {
    return e.what();
  }
  return "";
}

// Every row of the import, called or not, in the order of the document's two arrays.
std::vector<json> all_rows(const json& document) {
  // Rows are copied, so sorting leaves the document as it was. Each one must carry evidence,
  // provenance and line. The order is meaningful for a single table, since line numbers from
  // several tables would interleave.
  std::vector<json> rows(document["detections"].begin(), document["detections"].end());
  if (document.contains("uncalled_rows"))
    rows.insert(rows.end(), document["uncalled_rows"].begin(), document["uncalled_rows"].end());
  std::stable_sort(rows.begin(), rows.end(), [](const json& a, const json& b) {
    return a["evidence"]["provenance"]["line"].get<std::uint64_t>() <
           b["evidence"]["provenance"]["line"].get<std::uint64_t>();
  });
  return rows;
}

// A member that does not exist reads as null on a mutable document, and then gives an empty list
// instead of an error.
std::vector<std::string> ids_of(const json& records) {
  std::vector<std::string> ids;
  if (records.is_array())
    for (const auto& r : records) ids.push_back(r["id"]);
  return ids;
}

// The result refers into the document, which must outlive it and not have its stages changed
// meanwhile. An unknown id throws, so a misspelt stage fails the test.
const json& stage(const json& document, const std::string& id) {
  for (const auto& s : document["stages"]) {
    if (s["id"] == id) return s;
  }
  throw std::runtime_error("no stage " + id);
}

TEST(DetectorImport, NoTableLeavesTheDocumentButCountsTheSummary) {
  TempDir dir;
  json document = empty_document();
  json before = document;
  import_detector_tables(dir.path, "S1", document);
  EXPECT_EQ(document["files"], before["files"]);
  EXPECT_EQ(document["stages"], before["stages"]);
  // The summary is written even when there was nothing to import, so a reader finds zeros instead
  // of missing members.
  EXPECT_EQ(document["summary"], (json{{"by_category", json::object()}, {"raw_records", 0}, {"uncalled_rows", 0}}));
}

TEST(DetectorImport, RefhitsRow) {
  TempDir dir;
  auto table = dir.path / "04_arg_detection/reads_based/S1_refhits.res";
  spit(table, slurp(fixture("refhits.res")));
  json document = empty_document();
  import_detector_tables(dir.path, "S1", document);

  ASSERT_EQ(document["detections"].size(), 1u);
  const json& d = document["detections"][0];
  EXPECT_EQ(d["id"], "refhits-2");
  EXPECT_EQ(d["name"], "blaTEM-1B_1_JF910132");
  EXPECT_EQ(d["nature"], "read_mapping");
  EXPECT_EQ(d["category"], "AMR");
  // This table says nothing of position, product or class, so these are null and not empty text.
  for (const char* key : {"location", "product", "associated_class"}) EXPECT_TRUE(d[key].is_null()) << key;
  const json& e = d["evidence"];
  EXPECT_TRUE(e["accession"].is_null());
  EXPECT_TRUE(e["method"].is_null());
  EXPECT_EQ(e["database"], "ResFinder");
  // For the row as a whole no column is named; each metric below names its own.
  EXPECT_EQ(e["provenance"], (json{{"field", nullptr}, {"file_id", "refhits-source"}, {"line", 2}}));
  ASSERT_EQ(e["metrics"].size(), 3u);
  EXPECT_EQ(e["metrics"][0]["key"], "template_identity");
  EXPECT_EQ(e["metrics"][1]["key"], "template_coverage");
  EXPECT_EQ(e["metrics"][2], (json{{"key", "depth"},
                                   {"provenance", {{"field", "Depth"}, {"file_id", "refhits-source"}, {"line", 2}}},
                                   {"unit", "x"},
                                   {"value", 45.2}}));
  // Compared as text because the JSON library treats 100 and 100.0 as equal; the value must stay a
  // floating-point number when written.
  EXPECT_EQ(e["metrics"][0]["value"].dump(), "100.0");
  // The leading # of the header marks the line and is removed from the column's name.
  EXPECT_EQ(e["raw_fields"]["Template"], "blaTEM-1B_1_JF910132");
  // Raw fields keep the text of the cells, even for numbers.
  EXPECT_EQ(e["raw_fields"]["Score"], "12345");
  EXPECT_FALSE(e["raw_fields"].contains("#Template"));

  ASSERT_EQ(document["files"].size(), 1u);
  EXPECT_EQ(document["files"][0]["id"], "refhits-source");
  EXPECT_EQ(document["files"][0]["role"], "detection");
  EXPECT_EQ(document["files"][0]["path"], "04_arg_detection/reads_based/S1_refhits.res");
  EXPECT_EQ(document["files"][0]["sha256"], base::sha256_file(table));
  const json& s = stage(document, "refhits");
  EXPECT_EQ(s["result_status"], "parsed");
  EXPECT_EQ(s["file_ids"], json::array({"refhits-source"}));
  EXPECT_EQ(s["detection_count"], 1);
  // Stages whose table is absent keep the status they had.
  EXPECT_EQ(stage(document, "contigscreen_card")["result_status"], "not_imported");
}

TEST(DetectorImport, ContigscreenRowsNumbersCoordinatesAndMissingValues) {
  TempDir dir;
  spit(dir.path / "04_arg_detection/vfdb/S1_vfdb.tsv", slurp(fixture("contigscreen_vfdb.tsv")));
  json document = empty_document();
  import_detector_tables(dir.path, "S1", document);
  // The row whose coverage cannot be read is kept, but not as a detection.
  EXPECT_EQ(ids_of(document["detections"]), (std::vector<std::string>{"contigscreen-vfdb-3", "contigscreen-vfdb-4"}));
  EXPECT_EQ(ids_of(document["uncalled_rows"]), (std::vector<std::string>{"contigscreen-vfdb-2"}));
  // Joins the two arrays again in table order, so ds[0] is the uncalled row and the other two are
  // detections.
  const auto ds = all_rows(document);
  ASSERT_EQ(ds.size(), 3u);
  // A blank line does not count: the rows are numbered 2, 3, 4.
  EXPECT_EQ(ds[0]["id"], "contigscreen-vfdb-2");
  EXPECT_EQ(ds[1]["id"], "contigscreen-vfdb-3");
  EXPECT_EQ(ds[2]["id"], "contigscreen-vfdb-4");
  EXPECT_EQ(ds[0]["category"], "VIRULENCE");
  // Empty text, not null: the format has a place for the class, but this row gives none.
  EXPECT_EQ(ds[0]["associated_class"], "");
  EXPECT_EQ(ds[0]["evidence"]["accession"], "AF089840");
  const json& coverage = ds[0]["evidence"]["metrics"][1];
  EXPECT_EQ(coverage["key"], "reference_coverage");
  // The number could not be read, so the value is null, while the unit and the source column stay
  // to show what was lost.
  EXPECT_TRUE(coverage["value"].is_null());
  EXPECT_EQ(coverage["unit"], "%");
  EXPECT_EQ(coverage["provenance"]["field"], "%COVERAGE");
  // Coordinates: -5 -> 0, 12.9 -> 12, 1e30 -> max, abc -> 0, empty -> 0.
  EXPECT_EQ(ds[0]["location"]["start"], 0u);
  EXPECT_EQ(ds[0]["location"]["end"], 12u);
  EXPECT_EQ(ds[1]["location"]["start"], std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(ds[1]["location"]["end"], 0u);
  EXPECT_EQ(ds[2]["location"]["start"], 0u);
  // The label warns that coordinates are passed on as the tool wrote them, with no conversion of
  // their origin.
  EXPECT_EQ(ds[2]["location"]["coordinate_system"], "source_native_unverified");
  EXPECT_EQ(ds[1]["location"]["strand"], "-");
  // The three rows are all VIRULENCE, but the count covers the two detections and leaves out the
  // uncalled row.
  EXPECT_EQ(document["summary"]["by_category"], (json{{"VIRULENCE", 2}}));
  EXPECT_EQ(document["summary"]["uncalled_rows"], 1);
  EXPECT_EQ(stage(document, "contigscreen_vfdb")["detection_count"], 2);
  EXPECT_EQ(stage(document, "contigscreen_vfdb")["row_count"], 3);
}

TEST(DetectorImport, MissingColumnsAndUnreadableNumbersAreNotFailures) {
  TempDir dir;
  // Three columns only, and an identity that is not a number: the row can be recorded but cannot
  // satisfy the rule for a call.
  spit(dir.path / "04_arg_detection/ncbi/S1_ncbi.tsv", "SEQUENCE\tGENE\t%IDENTITY\nc1\tmcr-1\tabc\n");
  json document = empty_document();
  import_detector_tables(dir.path, "S1", document);
  EXPECT_TRUE(document["detections"].empty());
  ASSERT_EQ(document["uncalled_rows"].size(), 1u);
  const json& d = document["uncalled_rows"][0];
  EXPECT_EQ(d["name"], "mcr-1");
  // A column that is absent reads as empty text, and as 0 for a coordinate.
  EXPECT_EQ(d["product"], "");
  EXPECT_EQ(d["associated_class"], "");
  EXPECT_EQ(d["location"]["start"], 0u);
  EXPECT_EQ(d["location"]["strand"], "");
  // The first metric is null because abc is not a number, the second because the table has no
  // coverage column.
  EXPECT_TRUE(d["evidence"]["metrics"][0]["value"].is_null());
  EXPECT_TRUE(d["evidence"]["metrics"][1]["value"].is_null());
  // The unreadable text survives here, so nothing from the source is lost.
  EXPECT_EQ(d["evidence"]["raw_fields"]["%IDENTITY"], "abc");
}

TEST(DetectorImport, CardmatchCategoryAndNature) {
  TempDir dir;
  spit(dir.path / "04_arg_detection/cardmatch/S1_cardmatch.txt", slurp(fixture("cardmatch.txt")));
  json document = empty_document();
  import_detector_tables(dir.path, "S1", document);
  const json& ds = document["detections"];
  ASSERT_EQ(ds.size(), 2u);
  EXPECT_EQ(ds[0]["nature"], "gene");
  EXPECT_EQ(ds[0]["category"], "AMR");
  EXPECT_EQ(ds[0]["evidence"]["method"], "Strict");
  EXPECT_EQ(ds[0]["location"]["end"], 300u);
  // The nature follows the row, not the table: one file yields a gene and a mutation, and the
  // mutation gets the UNKNOWN category.
  EXPECT_EQ(ds[1]["nature"], "mutation");
  EXPECT_EQ(ds[1]["category"], "UNKNOWN");
  EXPECT_EQ(ds[1]["associated_class"], "");
  // The carriage return of a CRLF line does not reach the last cell.
  EXPECT_EQ(ds[1]["evidence"]["raw_fields"]["Percentage Length of Reference Sequence"], "100.00");
}

TEST(DetectorImport, CountsCategoriesOverEveryRecord) {
  TempDir dir;
  spit(dir.path / "04_arg_detection/reads_based/S1_refhits.res", slurp(fixture("refhits.res")));
  spit(dir.path / "04_arg_detection/vfdb/S1_vfdb.tsv", slurp(fixture("contigscreen_vfdb.tsv")));
  spit(dir.path / "04_arg_detection/plasmidfinder/S1_plasmidfinder.tsv",
       "#FILE\tSEQUENCE\tSTART\tEND\tSTRAND\tGENE\t%COVERAGE\t%IDENTITY\nc\tc1\t1\t2\t+\tIncFII\t100.00\t99.10\n");
  spit(dir.path / "04_arg_detection/mutscan/MutScan_table.txt", slurp(fixture("mutscan.txt")));
  json document = empty_document();
  // Two records are there before the import. They show that it appends and that the summary counts
  // the whole array; the second has a category that is not text.
  document["detections"].push_back({{"id", "amr-2"}, {"category", "AMR"}});
  document["detections"].push_back({{"id", "odd"}, {"category", 5}});
  import_detector_tables(dir.path, "S1", document);
  // Two earlier records, one from refhits, one from plasmidfinder, two from vfdb and one from
  // mutscan make 7.
  EXPECT_EQ(document["summary"]["raw_records"], 7);
  // AMR 3 is amr-2, the refhits row and the mutscan row. The record with category 5 falls under
  // UNKNOWN.
  EXPECT_EQ(document["summary"]["by_category"], (json{{"AMR", 3}, {"PLASMID", 1}, {"UNKNOWN", 1}, {"VIRULENCE", 2}}));
  std::vector<std::string> ids;
  for (const auto& f : document["files"]) ids.push_back(f["id"]);
  // The files come in catalogue order, not in the order they were written: plasmidfinder precedes
  // vfdb.
  EXPECT_EQ(ids, (std::vector<std::string>{"refhits-source", "contigscreen-plasmidfinder-source",
                                           "contigscreen-vfdb-source", "mutscan-source"}));
  // Mutscan is last in the catalogue, so its row closes the array.
  const json& m = document["detections"].back();
  EXPECT_EQ(m["id"], "mutscan-2");
  EXPECT_EQ(m["product"], "S -> L");
  EXPECT_TRUE(m["evidence"]["metrics"].empty());
  EXPECT_TRUE(m["location"].is_null());
}

// A detection comes only from a row its detector calls at its defaults; the other rows are kept
// with the rule they missed, and count neither as detections nor in the stage's count.
TEST(DetectorImport, OnlyRowsTheDetectorCallsAreDetections) {
  struct Case {
    std::string path, table, stage;
    // Ids expected in each array. Their numbers are table lines, so the first data row ends in 2.
    std::vector<std::string> called, uncalled;
  };
  // The shared header carries the identity and coverage columns of the template, on which the call
  // is decided, as well as those of the query.
  const std::string refhits_header =
      "#Template\tScore\tExpected\tTemplate_length\tTemplate_Identity\tTemplate_Coverage\tQuery_Identity\t"
      "Query_Coverage\tDepth\tq_value\tp_value\n";
  // Query identity and coverage are fixed at 100, so a row that misses the call does so on the
  // template's figures.
  auto refhits_row = [](const std::string& name, const std::string& identity, const std::string& coverage,
                        const std::string& depth) {
    return name + "\t900\t1\t861\t" + identity + "\t" + coverage + "\t100.00\t100.00\t" + depth + "\t9.0\t1.0e-5\n";
  };
  // Coverage stands before identity in this header, so a row reading 79.99 then 100.00 is the one
  // with low coverage.
  const std::string screen_header = "#FILE\tSEQUENCE\tSTART\tEND\tSTRAND\tGENE\t%COVERAGE\t%IDENTITY\n";
  // Cut_Off and Nudged decide the call here; no percentage columns are needed.
  const std::string card_header = "ORF_ID\tContig\tCut_Off\tBest_Hit_ARO\tModel_type\tDrug Class\tNudged\n";
  // Limits are inclusive. In refhits, 90.00 identity with 60.00 coverage is called, while 89.99 or
  // 59.99 is not. In contigscreen, 80.00 for both is called, 79.99 or a blank coverage is not.
  // Cardmatch calls Perfect and Strict but not Loose, nor a Strict row with Nudged set to True;
  // n/a and blank both mean not nudged. Mutscan leaves out a mutation whose resistance is Unknown.
  const Case cases[] = {
      {"04_arg_detection/reads_based/S1_refhits.res",
       refhits_header + refhits_row("whole", "100.00", "100.00", "41.3") +
           refhits_row("sliver", "5.00", "5.00", "0.20") + refhits_row("edge", "90.00", "60.00", "12.0") +
           refhits_row("short_id", "89.99", "100.00", "30.0") + refhits_row("short_cov", "100.00", "59.99", "30.0") +
           refhits_row("allele_b", "58.00", "58.00", "23.1"),
       "refhits",
       {"refhits-2", "refhits-4"},
       {"refhits-3", "refhits-5", "refhits-6", "refhits-7"}},
      {"04_arg_detection/card/S1_card.tsv",
       screen_header + "f\tc1\t1\t9\t+\tedge\t80.00\t80.00\nf\tc1\t1\t9\t+\tlow_id\t100.00\t79.99\n"
                       "f\tc1\t1\t9\t+\tlow_cov\t79.99\t100.00\nf\tc1\t1\t9\t+\tblank\t\t100.00\n",
       "contigscreen_card",
       {"contigscreen-card-2"},
       {"contigscreen-card-3", "contigscreen-card-4", "contigscreen-card-5"}},
      {"04_arg_detection/cardmatch/S1_cardmatch.txt",
       card_header +
           "o1\tc1\tPerfect\tA\tprotein homolog model\tx\tn/a\no2\tc1\tStrict\tB\tprotein homolog model\tx\t\n"
           "o3\tc1\tLoose\tC\tprotein homolog model\tx\tn/a\no4\tc1\tStrict\tD\tprotein homolog model\tx\tTrue\n",
       "cardmatch",
       {"cardmatch-2", "cardmatch-3"},
       {"cardmatch-4", "cardmatch-5"}},
      {"04_arg_detection/mutscan/MutScan_table.txt",
       "Mutation\tNucleotide change\tAmino acid change\tResistance\tPMID\n"
       "gyrA p.S83L\tTCG -> TTG\tS -> L\tCiprofloxacin\t1\nparC p.S80R\tAGC -> AGA\tS -> R\tUnknown\t\n",
       "mutscan",
       {"mutscan-2"},
       {"mutscan-3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    TempDir dir;
    spit(dir.path / c.path, c.table);
    json document = empty_document();
    import_detector_tables(dir.path, "S1", document);
    EXPECT_EQ(ids_of(document["detections"]), c.called);
    EXPECT_EQ(ids_of(document["uncalled_rows"]), c.uncalled);
    // An uncalled row must say which rule it missed; a detection must not carry that member at
    // all.
    for (const auto& r : document["uncalled_rows"]) EXPECT_FALSE(r["call_rule"].get<std::string>().empty());
    for (const auto& r : document["detections"]) EXPECT_FALSE(r.contains("call_rule"));
    EXPECT_EQ(stage(document, c.stage)["detection_count"], c.called.size());
    // detection_count covers the called rows, row_count the whole table: for refhits, 2 and 6.
    EXPECT_EQ(stage(document, c.stage)["row_count"], c.called.size() + c.uncalled.size());
    // Despite its name, raw_records follows the detections and leaves the uncalled rows to their
    // own count.
    EXPECT_EQ(document["summary"]["raw_records"], c.called.size());
    EXPECT_EQ(document["summary"]["uncalled_rows"], c.uncalled.size());
  }
}

TEST(DetectorImport, HeaderOnlyAndLineBreakOnlyTablesAreRegisteredWithoutRows) {
  // A lone line break is a table without rows, unlike a file of zero bytes, which is refused as
  // empty.
  for (const std::string text : {"#Template\tScore\n", "\n"}) {
    TempDir dir;
    spit(dir.path / "04_arg_detection/reads_based/S1_refhits.res", text);
    json document = empty_document();
    import_detector_tables(dir.path, "S1", document);
    EXPECT_EQ(document["files"].size(), 1u);
    EXPECT_TRUE(document["detections"].empty());
    // Parsed with a count of 0 tells a detector that found nothing from one whose table was never
    // imported.
    EXPECT_EQ(stage(document, "refhits")["result_status"], "parsed");
    EXPECT_EQ(stage(document, "refhits")["detection_count"], 0);
  }
}

TEST(DetectorImport, BadTablesStopTheImport) {
  struct Case {
    std::string text;
    std::string prefix;
  };
  // In order: no bytes at all; a row with two cells under three columns; a valid row followed by
  // one with a cell too many; bytes that are not valid UTF-8. The third shows that rows already
  // read do not save the table.
  for (const Case& c : {Case{"", "Table vide : "}, Case{"a\tb\tc\n1\t2\n", "Table invalide : "},
                        Case{"a\tb\n1\t2\n3\t4\t5\n", "Table invalide : "}, Case{"a\tb\n\xff\xfe\t1\n", "stream"}}) {
    TempDir dir;
    auto table = dir.path / "04_arg_detection/card/S1_card.tsv";
    spit(table, c.text);
    json document = empty_document();
    std::string error = import_error(dir.path, document);
    EXPECT_EQ(error.rfind(c.prefix, 0), 0u) << error;
    // The decoding error has its own wording, so only its beginning is checked; the other two
    // messages end with the table's full path.
    if (c.prefix != "stream") {
      EXPECT_EQ(error, c.prefix + table.string());
    }
    EXPECT_TRUE(document["files"].empty()) << "nothing of a bad table enters the document";
  }
}

TEST(DetectorImport, DocumentMembersOfTheWrongKind) {
  TempDir dir;
  spit(dir.path / "04_arg_detection/mutscan/MutScan_table.txt", slurp(fixture("mutscan.txt")));
  struct Case {
    const char* member;
    json value;
    const char* error;
  };
  // One member at a time is replaced by a value that is not an array, and each has its own
  // message. A valid table is present, so the import has something to add.
  for (const Case& c : {Case{"files", json::object(), "Fichiers résultats invalides"},
                        Case{"detections", "x", "Détections invalides"}, Case{"stages", nullptr, "Étapes invalides"}}) {
    json document = empty_document();
    document[c.member] = c.value;
    EXPECT_EQ(import_error(dir.path, document), c.error);
  }
  TempDir empty;
  json document = empty_document();
  // The member is removed and the folder holds no table, yet the import still refuses: the
  // document is checked even when there is nothing to append.
  document.erase("detections");
  EXPECT_EQ(import_error(empty.path, document), "Détections invalides");
}

TEST(ResultFileEntry, RelativePathDigestAndSize) {
  TempDir dir;
  auto file = dir.path / "02_assembly/asmqual/report.tsv";
  // An empty file is accepted as an entry, with a size of 0.
  spit(file, "");
  json entry = result_file_entry(dir.path, file, "asmqual-source", "quality");
  // The path is stored relative to the folder given first, so the document does not depend on
  // where the run lies.
  EXPECT_EQ(entry, (json{{"id", "asmqual-source"},
                         {"path", "02_assembly/asmqual/report.tsv"},
                         {"role", "quality"},
                         {"sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                         {"size_bytes", 0}}));
  // A file outside the folder has no relative path and is refused. This line makes the throw
  // mandatory; the block below then checks only the wording.
  EXPECT_THROW(result_file_entry(dir.path, "/elsewhere/x", "i", "r"), base::Error);
  try {
    result_file_entry(dir.path, "/elsewhere/x", "i", "r");
  } catch (const base::Error& e) {
    EXPECT_STREQ(e.what(), "prefix not found");
  }
  try {
    result_file_entry(dir.path, dir.path / "missing.tsv", "i", "r");
    // Without this, a call that did not throw would skip the check in the handler and the test
    // would pass.
    ADD_FAILURE();
  } catch (const base::Error& e) {
    // The rest of the message comes from the failed file access, so just the file's name is
    // required in it.
    EXPECT_NE(std::string(e.what()).find("missing.tsv"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace orvan::engine
