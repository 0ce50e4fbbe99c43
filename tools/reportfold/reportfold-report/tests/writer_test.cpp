// The tab-separated data files and the ordering of software versions.

#include "reportfold/report/writer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "reportfold/config/json.hpp"

namespace orvan::reportfold::report {
namespace {

TEST(ReportfoldDataFileTsv, TableOfRows) {
  struct Case {
    const char* rows;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {R"({})", "Sample\n"},
      {R"({"b": {"x": 1, "y": "t"}, "a": {"y": 2.5, "z": true}})", "Sample\tx\ty\tz\na\t\t2.5\tTrue\nb\t1\tt\t\n"},
      {R"({"a": null, "b": 0, "c": "", "d": [], "e": {}})", "Sample\na\nb\nc\nd\ne\n"},
      {R"({"a": {"x": null}, "b": 0})", std::nullopt},  // a row that is no object among columns
      {R"({"a": 3})", std::nullopt},
      {R"({"a": [1, 2]})", std::nullopt},
      {R"({"a": {"x": [1, 2]}})", "Sample\tx\na\t[1, 2]\n"},
      {R"({"a": {"x": "tab\there"}})", "Sample\tx\na\ttab\there\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(data_file_tsv(Json::parse(c.rows)), c.text) << c.rows;
}

TEST(ReportfoldVersionKey, NewestFirst) {
  EXPECT_GT(version_key("1.10-beta"), version_key("1.10"));
  EXPECT_GT(version_key("1.10"), version_key("1.9"));
  EXPECT_GT(version_key("2"), version_key("1.99.99"));
  EXPECT_GT(version_key("1.a"), version_key("1.99"));                 // a text piece ranks above a number
  EXPECT_EQ(version_key("1..2").size(), 3u);                          // empty pieces are kept
  EXPECT_EQ(std::get<0>(version_key("99999999999999999999")[0]), 1);  // too large for a number

  Report r;
  r.software_versions["mod"] = {{std::nullopt, "1.9"}, {"s1", "1.10"}, {"s2", "1.9"}, {std::nullopt, "1.10-beta"}};
  r.module_meta.emplace_back("mod", ModuleMeta{"Mod Tool", "mod", "", "", {}});
  r.software_versions["plain"] = {{std::nullopt, "3"}};
  Json g = software_versions_by_group(r);
  EXPECT_EQ(g["Mod Tool"]["Mod Tool"], Json::parse(R"(["1.10-beta", "1.10", "1.9"])"));
  EXPECT_EQ(g["plain"]["plain"], Json::parse(R"(["3"])"));
}

// Data-source paths as the sources file shows them: relative ones under the working folder,
// parent steps taken away, current-folder steps and repeated separators passed over.
TEST(ReportfoldAbsolutePath, NormalisedUnderTheWorkingFolder) {
  namespace fs = std::filesystem;
  const fs::path before = fs::current_path();
  const fs::path base = fs::temp_directory_path() / ("rfz_abspath_" + std::to_string(::getpid()));
  fs::create_directories(base / "a" / "b");
  fs::current_path(base / "a" / "b");
  const std::string cwd = fs::current_path().string();
  const std::string up = fs::current_path().parent_path().string();
  const struct {
    std::string path, want;
  } cases[] = {
      {"../x", up + "/x"},
      {"s1.log", cwd + "/s1.log"},
      {"c/../d/./e.txt", cwd + "/d/e.txt"},
      {"/..", "/"},
      {"/r/../../s", "/s"},
      {"/r//s/./t/", "/r/s/t"},
      {"/", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(py_abspath(c.path), c.want) << c.path;
  fs::current_path(before);
  fs::remove_all(base);
}

}  // namespace
}  // namespace orvan::reportfold::report
