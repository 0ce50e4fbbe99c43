/*
 * Checks how JSON records reach the disk and come back. A document goes first to a temporary
 * beside its target, and it stands under its own name only once the write has succeeded. The tests
 * therefore look at both names after a success or a failure, since a leftover temporary blocks the
 * next write of the same record. Reading back is checked for what may follow the value.
 */
#include "runner/json_documents.hpp"

#include <gtest/gtest.h>

#include <orvan/base/json.hpp>

#include "../support/test_support.hpp"
#include "orvan/base/error.hpp"
#include "records/json.hpp"
#include "records/run.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using orvan::engine::testing::slurp;
using orvan::engine::testing::spit;
using orvan::engine::testing::TempDir;

// Only the last extension gives way to .json.tmp: "a.txt" becomes "a.json.tmp", while
// "manifest.0000003.json" keeps its number, so numbered manifests do not share a temporary. The
// leading dot of ".hidden" starts no extension, so that name stays whole.
TEST(TemporaryPath, ReplacesTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/r/request.json", "/r/request.json.tmp"},
      {"/r/manifest.0000003.json", "/r/manifest.0000003.json.tmp"},
      {"/r/plan", "/r/plan.json.tmp"},
      {"/r/a.txt", "/r/a.json.tmp"},
      {"/r/a.b.json", "/r/a.b.json.tmp"},
      {"/r/.hidden", "/r/.hidden.json.tmp"},
  };
  for (const auto& [target, tmp] : cases) EXPECT_EQ(temporary_path_for(target), fs::path(tmp)) << target;
}

TEST(WriteJsonAtomic, PrettySortedWithFinalLineFeed) {
  TempDir dir;
  write_json_atomic(dir.path / "empty.json", nlohmann::json::object());
  EXPECT_EQ(slurp(dir.path / "empty.json"), "{}\n");
  // The keys are given as b, a, c to show that the output sorts them. 1.0 must keep its decimal
  // part and "é" must stay as UTF-8, not become an escape.
  nlohmann::json v = {{"b", 1}, {"a", {1.0, "é", nullptr}}, {"c", nlohmann::json::array()}};
  write_json_atomic(dir.path / "v.json", v);
  EXPECT_EQ(slurp(dir.path / "v.json"),
            "{\n  \"a\": [\n    1.0,\n    \"é\",\n    null\n  ],\n  \"b\": 1,\n  \"c\": []\n}\n");
  EXPECT_FALSE(fs::exists(dir.path / "v.json.tmp"));
}

TEST(WriteJsonAtomic, RefusesExistingTargetAndLeftoverTemporary) {
  TempDir dir;
  spit(dir.path / "resultats.json", "old");
  try {
    write_json_atomic(dir.path / "resultats.json", 1);
    FAIL();
  } catch (const orvan::base::Error& e) {
    EXPECT_STREQ(e.what(), "Refus d'écraser une preuve existante");
  }
  // The refusal must come before anything is touched: the old bytes stay and no temporary appears.
  EXPECT_EQ(slurp(dir.path / "resultats.json"), "old");
  EXPECT_FALSE(fs::exists(dir.path / "resultats.json.tmp"));

  // Here the target is free and only the temporary's name is taken. The writer must not reuse or
  // overwrite that file, so the system's "File exists" comes back with the temporary's path.
  spit(dir.path / "manifest.0000003.json.tmp", "partial");
  try {
    write_json_atomic(dir.path / "manifest.0000003.json", 1);
    FAIL();
  } catch (const orvan::base::Error& e) {
    EXPECT_EQ(std::string(e.what()), (dir.path / "manifest.0000003.json.tmp").string() + ": File exists (os error 17)");
  }
  EXPECT_FALSE(fs::exists(dir.path / "manifest.0000003.json"));
}

// A system failure names the file it concerns: a write past the file-size limit names the temporary
// being written (with the limit), and leaves neither it nor the document.
TEST(WriteJsonAtomic, AFailedWriteNamesTheTemporary) {
  TempDir dir;
  std::string error;
  {
    // The document needs over 300000 bytes against a limit of 100000, so the write cannot finish.
    // The inner braces end the limit's lifetime before the checks below.
    orvan::engine::testing::FileSizeLimit limit(100000);
    error = orvan::engine::testing::error_of(
        [&] { write_json_atomic(dir.path / "resultats.json", nlohmann::json(std::string(300000, 'x'))); });
  }
  EXPECT_EQ(error, (dir.path / "resultats.json.tmp").string() +
                       ": File too large (os error 27) ; limite de taille de fichier du système atteinte (ulimit -f : "
                       "100000 octets)");
  EXPECT_FALSE(fs::exists(dir.path / "resultats.json.tmp"));
  EXPECT_FALSE(fs::exists(dir.path / "resultats.json"));
}

// A failed write removes the temporary it made, so that a later writer of the same record
// (the history settling a run after a full disk) is not refused for ever.
TEST(WriteRunRecord, PathThatIsNotTextFailsAndLeavesNoTemporary) {
  TempDir dir;
  orvan::engine::Run run;
  // The byte 0xff never occurs in valid UTF-8, so this path cannot become a JSON string.
  run.directory = dir.path / "\xff";
  try {
    write_run_record(dir.path / "bad.json", run);
    FAIL();
  } catch (const orvan::base::Error& e) {
    EXPECT_STREQ(e.what(), "path contains invalid UTF-8 characters");
  }
  EXPECT_FALSE(fs::exists(dir.path / "bad.json"));
  EXPECT_FALSE(fs::exists(dir.path / "bad.json.tmp"));
  // The second write uses the same target, so it succeeds only if the failed one left neither name
  // behind.
  run.directory = dir.path;
  write_run_record(dir.path / "bad.json", run);
  EXPECT_TRUE(fs::exists(dir.path / "bad.json"));
}

TEST(ParseJsonFile, TrailingTextRefusedWhiteSpaceAccepted) {
  TempDir dir;
  spit(dir.path / "ok.json", "{\"a\": 1}\n \n\t");
  EXPECT_EQ(json::parse_json_file(dir.path / "ok.json")["a"], 1);
  spit(dir.path / "bad.json", "{\"a\": 1} x");
  EXPECT_THROW(json::parse_json_file(dir.path / "bad.json"), orvan::base::Error);
  EXPECT_THROW(json::parse_json_file(dir.path / "absent.json"), orvan::base::Error);
}
