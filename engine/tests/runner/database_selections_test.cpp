#include "diagnostic/database_selections.hpp"

#include <gtest/gtest.h>

#include "records/configuration.hpp"
#include "records/tool.hpp"
#include "../support/test_support.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using orvan::engine::testing::spit;
using orvan::engine::testing::TempDir;

namespace {
Database db(std::string version, std::vector<std::pair<std::string, std::string>> files, fs::path dir = "/a") {
  Database d;
  d.directory = dir;
  d.version = std::move(version);
  for (auto& [p, h] : files) d.files.push_back({p, h});
  return d;
}
}  // namespace

TEST(DatabaseSelections, MissingPrograms) {
  TempDir dir;
  spit(dir.path / "tool", "x");
  fs::create_directory(dir.path / "folder");
  std::map<std::string, fs::path> programs = {{"a", dir.path / "tool"}, {"b", dir.path / "folder"}};
  EXPECT_EQ(select_missing_entries({"c", "b", "a"}, programs), (std::vector<std::string>{"b", "c"}));
}

TEST(DatabaseSelections, InventoriesCompareByContentOnly) {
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
  EXPECT_FALSE(bundle_entries_present(c));
  c.amr_database = db("1", {}, dir.path / "amr");
  EXPECT_TRUE(bundle_entries_present(c));
  c.ready_pipeline->databases["taxsorter"] = db("1", {}, dir.path / "absent");
  EXPECT_FALSE(bundle_entries_present(c));
  {
    fs::create_directories(dir.path / "staging" / "inner");
    FolderRemovalGuard guard(dir.path / "staging");
  }
  EXPECT_FALSE(fs::exists(dir.path / "staging"));
  { FolderRemovalGuard gone(dir.path / "never-there"); }
}
