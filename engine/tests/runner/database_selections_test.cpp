/*
 * Checks the small helpers that choose and compare database records. Recipe sources are reduced to
 * one entry per digest, required programs are matched to files on disk, and two inventories are
 * compared regardless of file order and folder. The last test covers whether a configuration's
 * database folders are present and a guard that deletes a folder when its scope ends. Most cases
 * use values built in memory; a temporary folder is used only where the disk matters.
 */
#include "diagnostic/database_selections.hpp"

#include <gtest/gtest.h>

#include <orvan/base/json.hpp>

#include "records/configuration.hpp"
#include "records/recipe.hpp"
#include "records/tool.hpp"
#include "../support/test_support.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using orvan::engine::testing::spit;
using orvan::engine::testing::TempDir;

namespace {
// Each pair is a relative path and its digest, kept in the order given so that a test can shuffle
// it.
Database db(std::string version, std::vector<std::pair<std::string, std::string>> files, fs::path dir = "/a") {
  Database d;
  d.directory = dir;
  d.version = std::move(version);
  for (auto& [p, h] : files) d.files.push_back({p, h});
  return d;
}
}  // namespace

// Each archive is downloaded (and its size counted) once: the first database that names its
// digest keeps it, whatever the source is called there.
TEST(DatabaseSelections, OneEntryPerSourceDigest) {
  auto source = [](std::string id, std::string digest, std::uint64_t size) {
    Source s;
    s.id = std::move(id);
    s.sha256 = std::move(digest);
    s.size = size;
    return s;
  };
  std::vector<DatabaseRecipe> databases(3);
  databases[0].name = "card";
  databases[0].version = "4.0";
  databases[0].sources = {source("card-data", "aa", 10), source("extra", "bb", 5)};
  databases[1].name = "contigscreen";
  databases[1].version = "";
  // "same-archive" repeats a digest of the first database under another id, and "again" repeats
  // one within the same database; both must be dropped.
  databases[1].sources = {source("same-archive", "aa", 10), source("own", "cc", 7), source("again", "cc", 7)};
  databases[2].name = "mlst";
  databases[2].version = "2024";
  auto entries = filter_recipe_entries(databases);
  ASSERT_EQ(entries.size(), 3u);
  std::vector<std::string> taken;
  std::uint64_t bytes = 0;
  for (const auto& [database, src] : entries) {
    taken.push_back(database->name + "/" + src->id);
    bytes += src->size;
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"card/card-data", "card/extra", "contigscreen/own"}));
  // 10 + 5 + 7: the repeated 10 and the repeated 7 are not counted again.
  EXPECT_EQ(bytes, 22u);
  EXPECT_TRUE(filter_recipe_entries({}).empty());

  auto summaries = recipe_database_summaries(databases);
  // Summaries cover every database, also "mlst", which has no source, and keep an empty version as
  // an empty string.
  ASSERT_EQ(summaries.size(), 3u);
  EXPECT_EQ(summaries[0].dump(), R"({"name":"card","version":"4.0"})");
  EXPECT_EQ(summaries[1].dump(), R"({"name":"contigscreen","version":""})");
  EXPECT_EQ(summaries[2].dump(), R"({"name":"mlst","version":"2024"})");
}

TEST(DatabaseSelections, MissingPrograms) {
  TempDir dir;
  spit(dir.path / "tool", "x");
  fs::create_directory(dir.path / "folder");
  std::map<std::string, fs::path> programs = {{"a", dir.path / "tool"}, {"b", dir.path / "folder"}};
  // "b" is known but is a folder, and "c" is not in the map, so both count as missing. The result
  // is sorted, whatever order the names were asked in.
  EXPECT_EQ(select_missing_entries({"c", "b", "a"}, programs), (std::vector<std::string>{"b", "c"}));
}

TEST(DatabaseSelections, InventoriesCompareByContentOnly) {
  // Same version and files, with another order and folder: these must match. The three cases after
  // them change one digest, add one file and change the version, and each is enough to differ.
  auto a = db("1", {{"x/b", "2"}, {"a", "1"}}, "/one");
  auto b = db("1", {{"a", "1"}, {"x/b", "2"}}, "/two");
  EXPECT_TRUE(pack_inventory_matches(a, b));
  EXPECT_FALSE(pack_inventory_matches(a, db("1", {{"a", "1"}, {"x/b", "3"}})));
  EXPECT_FALSE(pack_inventory_matches(a, db("1", {{"a", "1"}, {"x/b", "2"}, {"c", "4"}})));
  EXPECT_FALSE(pack_inventory_matches(a, db("2", {{"a", "1"}, {"x/b", "2"}})));
}

TEST(DatabaseSelections, BundleEntriesAndGuard) {
  TempDir dir;
  fs::create_directory(dir.path / "amr");
  Configuration c;
  EXPECT_FALSE(bundle_entries_present(c));
  c.ready_pipeline = ReadyPipeline{};
  // The pipeline alone is not enough; the marker database must also be set.
  EXPECT_FALSE(bundle_entries_present(c));
  c.amr_database = db("1", {}, dir.path / "amr");
  EXPECT_TRUE(bundle_entries_present(c));
  // One configured database whose folder is absent turns the answer back to false, even though the
  // marker database is still there.
  c.ready_pipeline->databases["taxsorter"] = db("1", {}, dir.path / "absent");
  EXPECT_FALSE(bundle_entries_present(c));
  {
    fs::create_directories(dir.path / "staging" / "inner");
    // The guard deletes the folder with its contents at the closing brace.
    FolderRemovalGuard guard(dir.path / "staging");
  }
  EXPECT_FALSE(fs::exists(dir.path / "staging"));
  { FolderRemovalGuard gone(dir.path / "never-there"); }
}
