// The file search over real folders, contents matching with the line reader, the run of modules,
// the naming of outputs against what is on disk, and the program's exit codes and files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "../../reportfold-config/tests/support.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/kill_at_call.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/core/console.hpp"
#include "reportfold/core/pipeline.hpp"
#include "reportfold/core/search.hpp"
#include "reportfold/modules/registry.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::core {
namespace {

namespace fs = std::filesystem;
using config::testing::EnvGuard;
using config::testing::LogRecorder;
using config::testing::TempFolder;

SearchedFile searched(const fs::path& p) {
  return {static_cast<std::uint64_t>(fs::file_size(p)), p, p.filename().string(), std::nullopt, false};
}

TEST(ReportfoldReadLines, LineEndsAcrossTheBlockBoundary) {
  TempFolder dir;
  // "\r\n" cut by the 8192-byte block: one line end, not two.
  std::string body(8191, 'a');
  body += "\r\nb\rc\r";
  auto path = dir.write("f.txt", body);
  auto read = read_lines(path, 1000, 0);
  ASSERT_TRUE(read.ok);
  ASSERT_EQ(read.lines.size(), 3u);
  EXPECT_EQ(read.lines[0], std::string(8191, 'a') + "\n");
  EXPECT_EQ(read.lines[1], "b\n");
  EXPECT_EQ(read.lines[2], "c\n");
}

TEST(ReportfoldReadLines, OneLineOverManyBlocks) {
  TempFolder dir;
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "col" + std::to_string(i) + "\t";
  body += "\r\nend";
  auto read = read_lines(dir.write("long.txt", body), 1000, 0);
  ASSERT_TRUE(read.ok);
  ASSERT_EQ(read.lines.size(), 2u);
  EXPECT_EQ(read.lines[0], body.substr(0, body.size() - 5) + "\n");
  EXPECT_EQ(read.lines[1], "end");
  EXPECT_TRUE(read.whole);
}

// One 8 MB first line against a contents expression that backtracks in the square of the line's
// length: matched in linear time (the test program's time limit is the check).
TEST(ReportfoldSearchFile, LongFirstLineAgainstABacktrackingExpression) {
  TempFolder dir;
  const Json pattern = Json::parse(R"({"contents_re": "^(feature\tcount|\\w+.*\t\\d+)$", "num_lines": 1})");
  const std::string word(8 << 20, 'a');
  auto no_tab = searched(dir.write("no_tab.txt", word + "\n"));
  EXPECT_FALSE(search_file(pattern, no_tab, 1000));
  auto counted = searched(dir.write("counted.txt", word + "\t12\n"));
  EXPECT_TRUE(search_file(pattern, counted, 1000));
}

TEST(ReportfoldReadLines, LimitsAndInvalidText) {
  TempFolder dir;
  std::string many;
  for (int i = 0; i < 50; ++i) many += "line " + std::to_string(i) + "\n";
  auto path = dir.write("many.txt", many);
  EXPECT_EQ(read_lines(path, 10, 0).lines.size(), 11u);  // the limit plus one
  EXPECT_EQ(read_lines(path, 10, 20).lines.size(), 21u);
  // A two-byte character cut by the block end is completed by the next block.
  std::string cut(8191, 'x');
  cut += "\xC3\xA9\n";
  EXPECT_TRUE(read_lines(dir.write("cut.txt", cut), 10, 0).ok);
  std::string bad(9000, 'x');
  bad = "first\n" + bad + "\xFF\n";
  auto r = read_lines(dir.write("bad.txt", bad), 10, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.lines.size(), 1u);
  EXPECT_FALSE(read_lines(dir.write("half.txt", "ab\xC3"), 10, 0).ok);  // cut at the end of the file
  EXPECT_FALSE(read_lines(dir.path / "missing", 10, 0).ok);
}

TEST(ReportfoldSearchFile, PatternsByNameContentsLinesAndSize) {
  TempFolder dir;
  auto path = dir.write("sample.log", "header line\nsecond: value 42\nthird\n");
  struct Case {
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {R"({"fn": "*.log"})", true},
      {R"({"fn": "*.LOG"})", false},
      {R"({"fn_re": "sam.*"})", true},
      {R"({"fn_re": "ample"})", false},
      {R"({"contents": "value 42"})", true},
      {R"({"fn": "*.txt", "contents": "value 42"})", false},
      {R"({"contents": "value 42", "contents_re": "nothing"})", true},
      {R"({"contents": "nothing", "contents_re": "value"})", false},
      {R"({"contents_re": "v\\w+ \\d+$"})", true},
      {R"({"contents_re": "("})", false},
      {R"({"contents": "value", "num_lines": 1})", false},
      {R"({"contents": "header line\n", "num_lines": 1})", true},
      {R"({"contents": "third", "num_lines": 0})", true},
      {R"({"contents": "third", "max_filesize": 35})", true},
      {R"({"contents": "third", "max_filesize": 34})", false},
      {R"({"contents": "third", "max_filesize": -1})", true},
      {R"({"fn": 3, "contents": "third"})", false},
      {R"({"fn_re": 3})", false},
      // A key written with no value tests nothing: the name alone decides, or the contents alone.
      {R"({"fn": "*.log", "contents": null})", true},
      {R"({"fn": "*.log", "contents_re": null})", true},
      {R"({"fn": null, "contents": "third"})", true},
      {R"({"fn_re": null, "contents": "third"})", true},
      {R"({"fn": null})", false},
      {R"({})", false},
  };
  ASSERT_EQ(fs::file_size(path), 35u);
  for (const auto& c : cases) {
    auto file = searched(path);
    EXPECT_EQ(search_file(Json::parse(c.pattern), file, 1000), c.match) << c.pattern;
  }
  // Name-only patterns never read the file.
  auto file = searched(path);
  search_file(Json::parse(R"({"fn": "*.log"})"), file, 1000);
  EXPECT_FALSE(file.lines.has_value());
  // The line limit bounds what is tested.
  file = searched(path);
  EXPECT_FALSE(search_file(Json::parse(R"({"contents": "third"})"), file, 1));
  // Lines read to the end of the file serve a pattern that asks for more lines than the file has:
  // the file is read once (here it is gone before the second pattern).
  auto short_file = dir.write("short.log", "one\ntwo\n");
  file = searched(short_file);
  EXPECT_TRUE(search_file(Json::parse(R"({"contents": "one"})"), file, 1000));
  fs::remove(short_file);
  EXPECT_TRUE(search_file(Json::parse(R"({"contents": "two", "num_lines": 50})"), file, 1000));
  // Names with a "/" outside a class match no file name; plain "*" patterns match as expressions do.
  file = searched(path);
  for (const char* never : {R"({"fn": "unset/sample.log"})", R"({"fn": "*/*"})"})
    EXPECT_FALSE(search_file(Json::parse(never), file, 1000)) << never;
  EXPECT_TRUE(search_file(Json::parse(R"({"fn": "s*e.*g"})"), file, 1000));
  EXPECT_TRUE(search_file(Json::parse(R"({"fn": "[!/]ample.log"})"), file, 1000));
}

TEST(ReportfoldExcludeFile, NamesAndContents) {
  TempFolder dir;
  auto path = dir.write("R_sample.txt", "keep\nDROP ME\n");
  struct Case {
    const char* pattern;
    bool excluded;
  };
  const Case cases[] = {
      {R"({"exclude_fn": "R_*"})", true},
      {R"({"exclude_fn": ["x", "*.txt"]})", true},
      {R"({"exclude_fn_re": "_R2"})", true},  // each character is an expression: "R" starts the name
      {R"({"exclude_fn_re": ["_R2"]})", false},
      {R"({"exclude_contents": "DROP"})", true},
      {R"({"exclude_contents_re": ["(", "D.OP"]})", true},
      {R"({"exclude_contents": "absent"})", false},
      {R"({"fn": "*"})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(exclude_file(Json::parse(c.pattern), searched(path)), c.excluded) << c.pattern;
}

// A module that records its runs and fails or succeeds as told.
int g_runs = 0;
std::string g_failure;
class ProbeModule : public modules::ReportfoldModule {
 public:
  std::string_view name() const override { return "probe"; }
  std::optional<std::string> run() override {
    ++g_runs;
    if (!g_failure.empty()) return g_failure;
    return std::nullopt;
  }
  modules::BaseReportfoldModule into_base() && override {
    modules::BaseReportfoldModule b;
    b.key = "probe";
    b.name = "Probe";
    b.anchor = "probe";
    b.info = "finds probes";
    b.doi = {"10.1/x", ""};
    b.versions["probe"] = {{std::nullopt, "1.2"}};
    return b;
  }
};

class ReportfoldRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static std::once_flag once;
    std::call_once(once, [] { modules::register_module("probe", [] { return std::make_unique<ProbeModule>(); }); });
  }
  void SetUp() override {
    config::load_defaults();
    {
      std::unique_lock lock(config::CONFIG().lock);
      auto& c = config::CONFIG().value;
      c.avail_modules.push_back("probe");
      c.output_dir = here.path.string();
    }
    {
      std::unique_lock lock(config::SP().lock);
      config::SP().value["probe/log"] = Json::parse(R"({"fn": "*.probe"})");
      config::SP().value["probe/contents"] = Json::parse(R"([{"contents": "PROBE v", "num_lines": 2}])");
    }
    std::unique_lock lock(report::REPORT().lock);
    report::REPORT().value.reset();
    g_runs = 0;
    g_failure.clear();
  }
  void set_dirs(std::vector<std::string> dirs, bool file_list = false) {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.analysis_dir = std::move(dirs);
    config::CONFIG().value.file_list = file_list;
  }
  std::vector<std::string> matched(const std::string& key) {
    std::shared_lock lock(report::REPORT().lock);
    std::vector<std::string> out;
    auto it = report::REPORT().value.files.find(key);
    if (it != report::REPORT().value.files.end())
      for (const auto& f : it->second) out.push_back(f.fn);
    return out;
  }
  TempFolder here{true};
};

TEST_F(ReportfoldRun, SearchWalksFilesBeforeSubfoldersAndSkipsIgnored) {
  here.write("run/a.probe", "x");
  here.write("run/sub/b.probe", "x");
  here.write("run/sub/deeper/c.txt", "line\nPROBE v3\n");
  here.write("run/sub/deeper/d.txt", "line\nline\nPROBE v3\n");  // beyond the pattern's two lines
  here.write("run/work/e.probe", "x");
  here.write("run/big.probe.gz", "x");
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.fn_ignore_dirs = {"work/"};
  }
  set_dirs({"run"});
  LogRecorder log;
  auto result = file_search();
  ASSERT_EQ(result.index(), 0u);
  EXPECT_EQ(matched("probe/log"), (std::vector<std::string>{"run/a.probe", "run/sub/b.probe"}));
  EXPECT_EQ(matched("probe/contents"), (std::vector<std::string>{"run/sub/deeper/c.txt"}));
  EXPECT_EQ(log.at(LogLevel::Info), (std::vector<std::string>{"Matched 3 of 5 files"}));
  std::vector<std::string> ids;
  for (const auto& e : std::get<0>(result)) ids.push_back(e.begin().key());
  EXPECT_EQ(ids, (std::vector<std::string>{"probe", "software_versions"}));
}

TEST_F(ReportfoldRun, LinksBackIntoTheTreeAreFollowedOnceAndTrailingSlashesDoNotMatter) {
  here.write("run/a.probe", "x");
  here.write("run/sub/b.probe", "x");
  fs::create_directory_symlink(".", here.path / "run/self");
  fs::create_directory_symlink(".", here.path / "run/again");
  fs::create_directory_symlink("..", here.path / "run/sub/up");
  for (const char* dir : {"run", "run/"}) {
    {
      std::unique_lock lock(report::REPORT().lock);
      report::REPORT().value.reset();
    }
    set_dirs({dir});
    ASSERT_EQ(file_search().index(), 0u) << dir;
    EXPECT_EQ(matched("probe/log"), (std::vector<std::string>{"run/a.probe", "run/sub/b.probe"})) << dir;
  }
  EXPECT_EQ(count_files(here.path / "run"), 2u);
  fs::create_symlink("a.probe", here.path / "run/link.txt");
  EXPECT_EQ(count_files(here.path / "run"), 3u);
  // The folder's own name takes part in the ignore rules with or without the slash.
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.fn_ignore_dirs = {"run"};
  }
  set_dirs({"run/"});
  EXPECT_EQ(std::get<1>(file_search()), "No files found to analyse");
}

// A file the search reaches more than once is one file, registered and counted once, under the
// path by which it was first reached.
TEST_F(ReportfoldRun, AFileReachedTwiceIsOneFile) {
  here.write("run/a.probe", "x");
  here.write("run/sub/b.probe", "x");
  fs::create_symlink("../a.probe", here.path / "run/sub/link.probe");  // a link to a file met before
  struct Case {
    std::vector<std::string> dirs;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {{"run", "run"}, {"run/a.probe", "run/sub/b.probe"}},
      {{"run", "run/sub", "run/sub"}, {"run/a.probe", "run/sub/b.probe"}},
      {{"run/sub", "run"}, {"run/sub/b.probe", "run/sub/link.probe"}},
      {{"run/a.probe", "run/a.probe", "run"}, {"run/a.probe", "run/sub/b.probe"}},
  };
  for (const Case& c : cases) {
    {
      std::unique_lock lock(report::REPORT().lock);
      report::REPORT().value.reset();
    }
    set_dirs(c.dirs);
    LogRecorder log;
    ASSERT_EQ(file_search().index(), 0u);
    std::vector<std::string> found = matched("probe/log");
    std::sort(found.begin(), found.end());  // in the platform's listing order
    EXPECT_EQ(found, c.found) << c.dirs.size();
    EXPECT_EQ(log.at(LogLevel::Info), (std::vector<std::string>{"Matched 2 of 2 files"})) << c.dirs.size();
  }
}

// ignore_symlinks leaves out a linked search path and linked folders in the tree, never a link to a
// file inside a folder.
TEST_F(ReportfoldRun, IgnoredLinksAreFoldersAndSearchPathsOnly) {
  here.write("run/a.probe", "x");
  here.write("store/x.probe", "x");
  here.write("store/dir/y.probe", "x");
  here.write("other/z.probe", "x");
  fs::create_symlink("../store/x.probe", here.path / "run/filelink.probe");
  fs::create_directory_symlink("../store/dir", here.path / "run/dirlink");
  fs::create_directory_symlink("other", here.path / "toplink");
  struct Case {
    bool ignore;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {false, {"run/a.probe", "run/dirlink/y.probe", "run/filelink.probe", "toplink/z.probe"}},
      {true, {"run/a.probe", "run/filelink.probe"}},
  };
  for (const Case& c : cases) {
    {
      std::unique_lock lock(report::REPORT().lock);
      report::REPORT().value.reset();
    }
    {
      std::unique_lock lock(config::CONFIG().lock);
      config::CONFIG().value.ignore_symlinks = c.ignore;
    }
    set_dirs({"run", "toplink"});
    ASSERT_EQ(file_search().index(), 0u);
    std::vector<std::string> found = matched("probe/log");
    std::sort(found.begin(), found.end());  // in the platform's listing order
    EXPECT_EQ(found, c.found) << c.ignore;
  }
}

// A second name of a file that no module takes hides nothing: a program replacing its report keeps
// the old file under such a name until the new one is in place, and that name may be listed first.
TEST_F(ReportfoldRun, ALinkOfAnotherNameHidesNoLog) {
  here.write("run/sub/a.probe", "x");
  fs::create_hard_link(here.path / "run/sub/a.probe", here.path / "run/.a.probe.old");
  set_dirs({"run"});
  LogRecorder log;
  ASSERT_EQ(file_search().index(), 0u);
  EXPECT_EQ(matched("probe/log"), (std::vector<std::string>{"run/sub/a.probe"}));
  EXPECT_EQ(log.at(LogLevel::Info), (std::vector<std::string>{"Matched 1 of 1 files"}));
}

// What the search must not read: a pipe (its reader would wait for a writer), and a kernel file
// system reached through a link, whose folders lead to the whole machine (/proc/self/root) and
// whose files look regular but hold a reader (/proc/kmsg) or never end. Neither is walked, read,
// counted or registered, whatever its name matches.
TEST_F(ReportfoldRun, PipesAndKernelFileSystemsAreNotSearched) {
  here.write("run/a.probe", "x");
  ASSERT_EQ(::mkfifo((here.path / "run/pipe.probe").c_str(), 0600), 0);
  fs::create_directory_symlink("/proc", here.path / "run/proc");
  fs::create_directory_symlink("/sys", here.path / "run/sys");
  fs::create_symlink("/proc/self/status", here.path / "run/status.probe");
  EXPECT_EQ(pseudo_file_system("/proc"), std::optional<std::string_view>("proc"));
  EXPECT_EQ(pseudo_file_system(here.path / "run/status.probe"), std::optional<std::string_view>("proc"));
  EXPECT_EQ(pseudo_file_system(here.path / "run"), std::nullopt);
  set_dirs({"run"});
  LogRecorder log;
  ASSERT_EQ(file_search().index(), 0u);
  EXPECT_EQ(matched("probe/log"), (std::vector<std::string>{"run/a.probe"}));
  EXPECT_EQ(log.at(LogLevel::Info), (std::vector<std::string>{"Matched 1 of 3 files"}));
  EXPECT_EQ(count_files(here.path / "run"), 1u);
  // Given as search paths themselves, the same.
  set_dirs({"run/proc"});
  EXPECT_EQ(std::get<1>(file_search()), "No files found to analyse");
  set_dirs({"/proc/self/status"});
  LogRecorder direct;
  ASSERT_EQ(file_search().index(), 0u);
  EXPECT_EQ(direct.at(LogLevel::Info), (std::vector<std::string>{"Matched 0 of 1 files"}));
}

TEST_F(ReportfoldRun, RunModulesNamesAnyRegisteredModule) {
  here.write("run/a.probe", "x");
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.avail_modules.clear();
    config::CONFIG().value.run_modules = {"probe", "ghost"};
  }
  set_dirs({"run"});
  LogRecorder log;
  auto result = file_search();
  ASSERT_EQ(result.index(), 0u);
  std::vector<std::string> ids;
  for (const auto& e : std::get<0>(result)) ids.push_back(e.begin().key());
  EXPECT_EQ(ids, (std::vector<std::string>{"probe"}));
  EXPECT_EQ(log.at(LogLevel::Error), (std::vector<std::string>{"Unknown modules: ghost"}));
}

TEST_F(ReportfoldRun, SkippedLogsAreNamed) {
  here.write("run/big.probe", std::string(40, 'x'));
  here.write("run/reads.bin", std::string(40, 'x'));
  here.write("run/latin.probe", "caf\xE9\n");
  here.write("run/packed.probe", std::string("PK\0\xFF", 4));
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.log_filesize_limit = 20;
  }
  set_dirs({"run"});
  LogRecorder log;
  ASSERT_EQ(file_search().index(), 0u);
  // Over the size limit: a file a name pattern asks for is named in a warning, others are not.
  EXPECT_EQ(
      log.at(LogLevel::Warn),
      (std::vector<std::string>{"Skipping run/big.probe: 40 bytes, over the log size limit (log_filesize_limit 20)"}));
  // A matched log that is text in another encoding is named; a binary file is not.
  modules::BaseReportfoldModule base;
  const auto files = base.find_log_files("probe/log");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(log.at(LogLevel::Warn).back(), "Skipping run/latin.probe: not UTF-8 text");
  EXPECT_EQ(log.at(LogLevel::Warn).size(), 2u);
}

TEST_F(ReportfoldRun, SearchFailuresAndFileLists) {
  LogRecorder log;
  set_dirs({});
  EXPECT_EQ(std::get<1>(file_search()), "No files found to analyse");
  set_dirs({"no/such/folder"});
  EXPECT_EQ(std::get<1>(file_search()), "No files found to analyse");
  set_dirs({}, true);
  EXPECT_EQ(std::get<1>(file_search()), "Failed to read file list : No such file or directory");
  auto list = here.write("list.txt", "  missing.probe  \n\nalso/missing\r\n");
  set_dirs({list.string()}, true);
  EXPECT_EQ(std::get<1>(file_search()),
            "No files or directories were added from " + list.string() + " using --file-list option.");
  auto latin = here.write("latin.txt", "caf\xE9.probe\n");
  set_dirs({latin.string()}, true);
  EXPECT_EQ(std::get<1>(file_search()),
            "Failed to read file list " + latin.string() + ": stream did not contain valid UTF-8");
  auto cut = here.write("cut.txt", "a.probe\n\xC3");
  set_dirs({cut.string()}, true);
  EXPECT_EQ(std::get<1>(file_search()),
            "Failed to read file list " + cut.string() + ": stream did not contain valid UTF-8");
  here.write("one.probe", "x");
  here.write("list2.txt", " one.probe \nmissing\none.probe\n");
  set_dirs({"list2.txt"}, true);
  ASSERT_EQ(file_search().index(), 0u);
  // File-list lines are made absolute against the current folder; a file listed twice is one file.
  const std::string one = (fs::current_path() / "one.probe").string();
  EXPECT_EQ(matched("probe/log"), (std::vector<std::string>{one}));
  if (::geteuid() != 0) {
    auto locked = here.write("locked.txt", "x");
    ::chmod(locked.c_str(), 0);
    set_dirs({locked.string()}, true);
    EXPECT_EQ(std::get<1>(file_search()), "Failed to read file list " + locked.string() + ": Permission denied");
  }
}

TEST_F(ReportfoldRun, SourceTreeFolderIsSkippedWithOneError) {
  for (const char* m : {"LICENSE", "CHANGELOG.md", "Dockerfile", "MANIFEST.in", ".gitmodules", "README.md", "CSP.txt",
                        "setup.py", ".gitignore"})
    here.write(std::string("src/") + m, "x");
  here.write("src/a.probe", "x");
  here.write("src/inner/b.probe", "x");
  here.write("other/c.probe", "x");
  set_dirs({"src", "other"});
  LogRecorder log;
  ASSERT_EQ(file_search().index(), 0u);
  EXPECT_EQ(matched("probe/log"), (std::vector<std::string>{"other/c.probe"}));
  EXPECT_EQ(log.at(LogLevel::Error),
            (std::vector<std::string>{"Error: Reportfold is running in source code directory! src"}));
}

TEST_F(ReportfoldRun, ModulesRunOnlyWithMatchesAndFailuresDoNotStopTheRun) {
  here.write("a.probe", "x");
  set_dirs({"a.probe"});
  auto list = std::get<0>(file_search());
  LogRecorder log;
  EXPECT_FALSE(exec_modules(list).has_value());
  EXPECT_EQ(g_runs, 1);
  {
    std::shared_lock lock(report::REPORT().lock);
    const auto& r = report::REPORT().value;
    EXPECT_EQ(r.modules_output, (std::vector<std::string>{"probe"}));
    // Every DOI is handed on; only the metadata keeps the non-empty ones.
    EXPECT_EQ(r.citations, (std::vector<std::string>{"10.1/x", ""}));
    ASSERT_EQ(r.module_meta.size(), 1u);
    EXPECT_EQ(r.module_meta[0].second.doi, (std::vector<std::string>{"10.1/x"}));
    EXPECT_EQ(r.module_meta[0].second.intro.substr(0, 20), "<p>Probe finds probe");
    EXPECT_EQ(r.software_versions.at("probe").size(), 1u);
  }
  // The writers take the finished module: its citation and its version reach the data folder.
  auto written = write_results();
  ASSERT_EQ(written.index(), 0u) << std::get<1>(written);
  auto read = [&](const char* name) {
    std::ifstream in(here.path / "reportfold_data" / name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(read("reportfold_software_versions.txt"), "Sample\tProbe\nProbe\t1.2\n");
  EXPECT_EQ(read("reportfold_citations.txt"), "10.1/x" + std::string(44, ' ') + " # probe\n\n");
  // A module without sections has no block of its own; its version is in the versions table.
  EXPECT_EQ(std::get<0>(written).find("rfz-module-section-probe"), std::string::npos);
  EXPECT_NE(std::get<0>(written).find("<td>Probe</td>\n<td><samp>1.2</samp></td>"), std::string::npos);
  g_failure = "bad input";
  {
    std::unique_lock lock(report::REPORT().lock);
    report::REPORT().value.modules_output.clear();
  }
  EXPECT_FALSE(exec_modules(list).has_value());
  EXPECT_EQ(log.at(LogLevel::Error), (std::vector<std::string>{"Module 'probe' failed: bad input"}));
  g_failure = "ModuleNoSamplesFound";
  EXPECT_FALSE(exec_modules(list).has_value());
  EXPECT_EQ(log.at(LogLevel::Error).size(), 1u);
  {
    std::shared_lock lock(report::REPORT().lock);
    EXPECT_TRUE(report::REPORT().value.modules_output.empty());
  }
  // Without matches nothing runs.
  {
    std::unique_lock lock(report::REPORT().lock);
    report::REPORT().value.reset();
  }
  EXPECT_FALSE(exec_modules(list).has_value());
  EXPECT_EQ(g_runs, 3);
}

TEST_F(ReportfoldRun, RequiredModulesWithoutLogs) {
  {
    std::unique_lock lock(config::CONFIG().lock);
    auto& c = config::CONFIG().value;
    c.require_logs = true;
    c.run_modules = {"Probe", "ghost", "skipped"};
    c.exclude_modules = {"skipped"};
  }
  here.write("a.probe", "x");
  LogRecorder log;
  Json probe = Json::object();
  probe["probe"] = Json::object();
  {
    std::unique_lock lock(report::REPORT().lock);
    report::REPORT().value.register_file_match("probe/log", {"a.probe", "", "probe/log"});
  }
  EXPECT_EQ(exec_modules({probe}), "Required modules not found");
  EXPECT_EQ(log.at(LogLevel::Error), (std::vector<std::string>{"Required modules with no logs: ghost"}));
  EXPECT_EQ(g_runs, 0);
}

TEST_F(ReportfoldRun, ExistingOutputsGetNumberedNamesOrAreReplaced) {
  struct Case {
    std::vector<std::string> present;
    bool make_report, make_data_dir, force;
    const char* report;
    const char* data;
  };
  const Case cases[] = {
      {{}, true, true, false, "r.b.html", "d"},
      {{"r.b.html", "d/"}, true, true, false, "r.b_1.html", "d_1"},
      {{"r.b.html", "d/", "r.b_1.html"}, true, true, false, "r.b_2.html", "d_2"},
      {{"d/"}, true, true, false, "r.b_1.html", "d_1"},
      {{"d/", "r.b.html"}, false, true, false, "r.b.html", "d_1"},
      {{"r.b.html"}, false, true, false, "r.b.html", "d"},
      {{"d/"}, true, false, false, "r.b.html", "d"},
      {{"r.b.html", "d/"}, true, true, true, "r.b.html", "d"},
  };
  for (const auto& c : cases) {
    TempFolder out;
    for (const auto& p : c.present) {
      if (p.back() == '/') {
        out.write(p + "inside.txt", "x");
      } else {
        out.write(p, "x");
      }
    }
    auto got = resolve_existing(out.path, "r.b.html", "d", c.make_report, c.make_data_dir, c.force);
    ASSERT_EQ(got.index(), 0u);
    EXPECT_EQ(std::get<0>(got).first, c.report);
    EXPECT_EQ(std::get<0>(got).second, c.data);
    // With --force too: what is there is replaced only once the new page and data folder are made.
    for (const auto& p : c.present) EXPECT_TRUE(fs::exists(out.path / p)) << p;
  }
}

// The program itself: exit codes, files written, and nothing written when the run fails.
struct Ran {
  int code;
  std::string err;
};
// `prefix` goes before the program on the shell's line (a tracer that stops it at a chosen call).
Ran run_program(const std::vector<std::string>& args, const fs::path& cwd, const std::string& prefix = "") {
  std::string command = "cd '" + cwd.string() + "' && " + prefix + "'" +
                        (fs::path(ORVAN_BINARY_DIR) / "bin" / "reportfold").string() + "'";
  for (const auto& a : args) command += " '" + a + "'";
  command += " 2>stderr.txt >/dev/null";
  int status = std::system(command.c_str());
  std::ifstream in(cwd / "stderr.txt");
  std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(cwd / "stderr.txt");
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

TEST(ReportfoldProgram, ExitCodesAndOutputs) {
  TempFolder dir;
  dir.write("qc/readlens_raw/x.txt", "nothing known\n");
  // Usage errors.
  EXPECT_EQ(run_program({}, dir.path).code, 2);
  EXPECT_EQ(run_program({"--bogus", "qc"}, dir.path).code, 2);
  EXPECT_EQ(run_program({"--help"}, dir.path).code, 0);
  // No analysis results: exit 2, nothing written.
  auto missing = run_program({"no-such-folder", "-o", "out"}, dir.path);
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("\nNo files found to analyse Cleaning up...\n"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(dir.path / "out"));
  // The engine's command line: with no module that recognises anything the page and data folder appear.
  const std::vector<std::string> engine = {
      "qc/readlens_raw", "qc/readlens_clean",    "qc/readscrub", "--outdir",       "qc/reportfold",
      "--filename",      "S1_reportfold_report", "--title",      "QC Report - S1", "--force"};
  auto first = run_program(engine, dir.path);
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_NE(first.err.find("|        reportfold | Report title: QC Report - S1\n"), std::string::npos) << first.err;
  EXPECT_NE(first.err.find("|        reportfold | Report      : qc/reportfold/S1_reportfold_report.html\n"),
            std::string::npos);
  const fs::path out = dir.path / "qc/reportfold";
  EXPECT_TRUE(fs::is_regular_file(out / "S1_reportfold_report.html"));
  auto data = nlohmann::ordered_json::parse(std::ifstream(out / "S1_reportfold_report_data" / "reportfold_data.json"));
  EXPECT_EQ(data["config_title"], "QC Report - S1");
  EXPECT_EQ(data["config_analysis_dir"].size(), 3u);
  EXPECT_TRUE(fs::is_regular_file(out / "S1_reportfold_report_data" / "reportfold_sources.txt"));
  // Again with --force: the same names; without it: numbered names.
  EXPECT_EQ(run_program(engine, dir.path).code, 0);
  EXPECT_FALSE(fs::exists(out / "S1_reportfold_report_1.html"));
  auto without_force = engine;
  without_force.pop_back();
  EXPECT_EQ(run_program(without_force, dir.path).code, 0);
  EXPECT_TRUE(fs::is_regular_file(out / "S1_reportfold_report_1.html"));
  EXPECT_TRUE(fs::is_directory(out / "S1_reportfold_report_data_1"));
  // An output folder that cannot be made: exit 1 and the reason.
  dir.write("blocker", "a file");
  auto blocked = run_program({"qc", "-o", "blocker/out"}, dir.path);
  EXPECT_EQ(blocked.code, 1);
  EXPECT_NE(blocked.err.find("Failed to write results: Failed to create output dir "), std::string::npos)
      << blocked.err;
}

TEST(ReportfoldProgram, OptionsHelpAndVersion) {
  TempFolder dir;
  auto unknown = run_program({"--bogus"}, dir.path);
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("--bogus"), std::string::npos) << unknown.err;
  EXPECT_EQ(unknown.err.find("ANALYSIS_DIRS is required"), std::string::npos) << unknown.err;
  auto none = run_program({}, dir.path);
  EXPECT_NE(none.err.find("ANALYSIS_DIRS is required"), std::string::npos) << none.err;
  // Every refusal of the command line comes with the usage text, on standard error, which shows
  // the folders as required.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--bogus"}, {}, {"qc", "-o"}, {"qc", "--force=yes"}}) {
    auto refused = run_program(args, dir.path);
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("\nUsage: reportfold [OPTIONS] ANALYSIS_DIRS...\n"), std::string::npos) << refused.err;
  }
  const std::string out = (dir.path / "out.txt").string();
  for (const char* flag : {"--version", "-V"}) {
    int status = std::system(
        ("'" + (fs::path(ORVAN_BINARY_DIR) / "bin" / "reportfold").string() + "' " + flag + " > '" + out + "'")
            .c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(out);
    std::string shown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program's own version, not the report format's "1.19".
    EXPECT_EQ(shown, "reportfold 0.1.0\n") << flag;
  }
  // The about line names the program and its own version, not the report format's.
  std::system(
      ("'" + (fs::path(ORVAN_BINARY_DIR) / "bin" / "reportfold").string() + "' --help > '" + out + "'").c_str());
  std::ifstream help_in(out);
  std::string help((std::istreambuf_iterator<char>(help_in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(help.rfind("reportfold v0.1: ", 0), 0u) << help;
  EXPECT_EQ(help.find("1.19:"), std::string::npos) << help;
}

// --force replaces the outputs only once the new ones could be made; a configuration file in the
// working folder and the environment, read after the command line, overwrite what it set.
TEST(ReportfoldProgram, ForceKeepsOldOutputsOnFailureAndUserSettingsOverwrite) {
  TempFolder dir;
  dir.write("qc/readlens_raw/x.txt", "nothing known\n");
  ASSERT_EQ(run_program({"qc", "-o", "out", "-i", "First"}, dir.path).code, 0);
  const fs::path report = dir.path / "out" / "First_reportfold_report.html";
  ASSERT_TRUE(fs::is_regular_file(report));
  auto failed = run_program({"qc", "-o", "out", "-i", "First", "-f", "-t", "no-such-template"}, dir.path);
  EXPECT_EQ(failed.code, 1);
  EXPECT_TRUE(fs::is_regular_file(report));
  EXPECT_TRUE(fs::is_regular_file(dir.path / "out" / "First_reportfold_report_data" / "reportfold_data.json"));

  dir.write("reportfold_config.yaml", "output_dir: from_file\ntitle: From the file\n");
  EnvGuard env("REPORTFOLD_OUTPUT_DIR", (dir.path / "from_env").string());
  auto ran = run_program({"qc", "-o", "cli_out", "-i", "From the command line"}, dir.path);
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_TRUE(fs::is_regular_file(dir.path / "from_env" / "From-the-file_reportfold_report.html"));
  EXPECT_FALSE(fs::exists(dir.path / "from_file"));
  EXPECT_FALSE(fs::exists(dir.path / "cli_out"));
  // The start lines come before the user files are read: without -i the title line is empty
  // while the page takes the file's title, and -i is shown as given even when the file replaces it.
  // The count takes every file under the paths, in folders the search leaves out too.
  EXPECT_NE(ran.err.find("| Report title: From the command line\n"), std::string::npos) << ran.err;
  EnvGuard no_env("REPORTFOLD_OUTPUT_DIR", std::nullopt);
  dir.write("qc/.git/HEAD", "ref\n");
  dir.write("qc/reportfold_data/old.txt", "x\n");
  auto from_file = run_program({"qc"}, dir.path);
  EXPECT_EQ(from_file.code, 0) << from_file.err;
  EXPECT_NE(from_file.err.find("| Report title: \n"), std::string::npos) << from_file.err;
  EXPECT_NE(from_file.err.find(" 100% 3/3  \n"), std::string::npos) << from_file.err;
  EXPECT_TRUE(fs::is_regular_file(dir.path / "from_file" / "From-the-file_reportfold_report.html"));
}

// --force deletes the data folder of an earlier report with all it holds: one that holds what the
// run reads (a log a module parses, a folder searched, through a link too, a configuration file)
// is refused before anything is written, every file of it kept. A forced run over a data folder
// that holds none, its own earlier data included, replaces it.
TEST(ReportfoldProgram, ForceNeverDeletesADataFolderHoldingAnInput) {
  TempFolder dir;
  const std::string log =
      "##ReadLens\t0.12.1\n>>Basic Statistics\tpass\n#Measure\tValue\nFilename\tr.fq\n"
      "Total Sequences\t10\n>>END_MODULE\n";
  const fs::path data = dir.path / "out" / "rep_data";
  const fs::path kept_log = dir.write("out/rep_data/qc/r_readlens/readlens_data.txt", log);
  const fs::path kept_old = dir.write("out/rep_data/old.txt", "old\n");
  const fs::path config = dir.write("out/rep_data/settings.yaml", "title: From the data folder\n");
  // A folder searched that holds no log at all is an input all the same.
  const fs::path kept_notes = dir.write("out/rep_data/keep/notes.txt", "notes\n");
  dir.write("qc/r_readlens/readlens_data.txt", log);
  fs::create_directory_symlink("out/rep_data/qc", dir.path / "qlink");
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> config_path;
    std::string input;
  } cases[] = {
      {{"out/rep_data/qc"}, std::nullopt, "out/rep_data/qc/r_readlens/readlens_data.txt"},
      {{"out"}, std::nullopt, "out/rep_data/qc/r_readlens/readlens_data.txt"},  // found below a folder searched
      {{"qlink"}, std::nullopt, "qlink/r_readlens/readlens_data.txt"},
      {{"qc"}, config.string(), config.string()},
      {{"qc", "out/rep_data/keep"}, std::nullopt, "out/rep_data/keep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    EnvGuard env("REPORTFOLD_CONFIG_PATH", c.config_path);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "out", "-n", "rep", "-f"});
    const Ran r = run_program(args, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Failed to write results: refusing to empty the output folder " + data.string() +
                         ": it holds the input " + c.input),
              std::string::npos)
        << r.err;
    for (const auto& f : {kept_log, kept_old, config, kept_notes}) EXPECT_TRUE(fs::is_regular_file(f)) << f;
    EXPECT_FALSE(fs::exists(dir.path / "out" / "rep.html"));
  }
  fs::remove(dir.path / "qlink");
  fs::remove_all(data / "qc");
  fs::remove(config);
  for (int round = 0; round < 2; ++round) {
    const Ran r = run_program({"qc", "-o", "out", "-n", "rep", "-f"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
  }
  EXPECT_FALSE(fs::exists(kept_old));
  EXPECT_TRUE(fs::is_regular_file(data / "reportfold_readlens.txt"));
}

// The default data folder is never searched, so a log kept there is no input; --force must not
// delete it with the data: the run is refused, the log and the earlier outputs kept. A data
// folder of earlier runs only (their tables, some of which the search would take as logs) is
// replaced, and a link there goes without what it leads to.
TEST(ReportfoldProgram, ForceNeverDeletesALogKeptInTheDataFolder) {
  TempFolder dir;
  const std::string readlens =
      "##ReadLens\t0.12.1\n>>Basic Statistics\tpass\n#Measure\tValue\nFilename\tr.fq\n"
      "Total Sequences\t10\n>>END_MODULE\n";
  const std::string readscrub = "{\n\t\"summary\": {\n\t\t\"before_filtering\": {\n\t\t\t\"total_reads\": 10\n}}}\n";
  dir.write("Q/r_readlens/readlens_data.txt", readlens);
  // Its table in the data folder is one the search takes as a log of its own.
  dir.write("Q/ngs/cohort.encoding.tsv", "File\tEvidence\tProbableEncoding\nliverA.bam\t[35-74]\tIllumina 1.8\n");
  for (const char* out : {"Q", "out"}) ASSERT_EQ(run_program({"Q", "-o", out}, dir.path).code, 0) << out;
  const fs::path root = fs::canonical(dir.path);
  const struct {
    const char* out;
    const char* log;
    const std::string& text;
    const char* key;
  } cases[] = {
      {"Q", "qc/t.readscrub.json", readscrub, "readscrub"},
      {"Q", "readlens_data.txt", readlens, "readlens/data"},
      {"out", "qc/t.readscrub.json", readscrub, "readscrub"},  // a data folder outside the search
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.out) + "/" + c.log);
    const fs::path data = root / c.out / "reportfold_data";
    const fs::path log = dir.write((fs::path(c.out) / "reportfold_data" / c.log).string(), c.text);
    const std::string log_sum = base::sha256_file(log);
    const std::string table_sum = base::sha256_file(data / "ngsderive_encoding.txt");
    const std::string page_sum = base::sha256_file(root / c.out / "reportfold_report.html");
    const Ran r = run_program({"Q", "-o", c.out, "-f"}, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Failed to write results: refusing to empty the output folder " + data.string() +
                         ": it holds the log " + (root / c.out / "reportfold_data" / c.log).string() + " (" + c.key +
                         "), which reportfold did not write"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(base::sha256_file(log), log_sum);
    EXPECT_EQ(base::sha256_file(data / "ngsderive_encoding.txt"), table_sum);
    EXPECT_EQ(base::sha256_file(root / c.out / "reportfold_report.html"), page_sum);
    fs::remove_all(data / "qc");
    fs::remove(data / "readlens_data.txt");
  }
  // The valid twin: what earlier runs wrote, and a link to a log outside.
  fs::remove_all(dir.path / "Q/ngs");
  const fs::path outside = dir.write("kept/readlens_data.txt", readlens);
  const std::string outside_sum = base::sha256_file(outside);
  for (const char* out : {"Q", "out"}) {
    SCOPED_TRACE(out);
    const fs::path data = root / out / "reportfold_data";
    fs::create_symlink(outside, data / "readlens_data.txt");
    for (int round = 0; round < 2; ++round) {
      const Ran r = run_program({"Q", "-o", out, "-f"}, dir.path);
      EXPECT_EQ(r.code, 0) << r.err;
    }
    EXPECT_FALSE(fs::exists(data / "ngsderive_encoding.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / "readlens_data.txt")));
    EXPECT_TRUE(fs::is_regular_file(data / "reportfold_readlens.txt"));
    EXPECT_EQ(base::sha256_file(outside), outside_sum);
  }
}

// What a killed run leaves as the program writes it: its staging folder with its mark and its page
// (and, when the data folder has not taken its name yet, that folder), the data folder marked alike.
void leave_stopped_run(const TempFolder& dir, const std::string& out, const std::string& data, bool renamed,
                       const std::string& mark = "5f0e6a1b9c2d4e8f7a3b1c0d9e8f7a6b") {
  const std::string stage = out + "/." + data + ".reportfold_partial";
  const std::string folder = renamed ? out + "/" + data : stage + "/data";
  dir.write(stage + "/mark", mark);
  dir.write(stage + "/page", "<!DOCTYPE html>\n<html>stopped</html>\n");
  dir.write(folder + "/.reportfold_mark", mark);
  dir.write(folder + "/reportfold_sources.txt", "Module\tSection\tSample Name\tSource\n");
  dir.write(folder + "/reportfold_general_stats.txt", "Sample\tx\ns\t1\n");
}

// The page and a new data folder are made in a folder of the program's own beside them before they
// take their names. A page name that is a link has the file it names written, in a folder elsewhere,
// the link kept. A stopped run's folder at that folder's name is cleared; anything else there (a
// folder of the user's holding a log, a link to a folder outside) is never searched, followed nor
// removed, and the names are numbered past it.
TEST(ReportfoldProgram, PageWrittenThroughALinkAndAStoppedRunsFolderCleared) {
  const std::string readlens =
      "##ReadLens\t0.12.1\n>>Basic Statistics\tpass\n#Measure\tValue\nFilename\tr.fq\n"
      "Total Sequences\t10\n>>END_MODULE\n";
  const std::string stray =
      readlens.substr(0, readlens.find("r.fq")) + "stray.fq" + readlens.substr(readlens.find("r.fq") + 4);
  enum class At { stopped_run, link, users_folder };
  for (const At at : {At::stopped_run, At::link, At::users_folder}) {
    SCOPED_TRACE(at == At::stopped_run ? "a stopped run's folder"
                 : at == At::link      ? "a link at the folder's name"
                                       : "a folder of the user's at its name");
    TempFolder dir;
    const fs::path root = fs::canonical(dir.path);
    dir.write("Q/r_readlens/readlens_data.txt", readlens);
    const fs::path left = root / "out" / ".reportfold_data.reportfold_partial";
    fs::path strays = root / "kept/stray_readlens/readlens_data.txt";
    if (at == At::stopped_run) {
      leave_stopped_run(dir, "out", "reportfold_data", false);
    } else if (at == At::link) {
      dir.write("kept/stray_readlens/readlens_data.txt", stray);
      fs::create_directories(root / "out");
      fs::create_directory_symlink(root / "kept", left);
    } else {
      strays = dir.write("out/.reportfold_data.reportfold_partial/data/stray_readlens/readlens_data.txt", stray);
      dir.write("out/.reportfold_data.reportfold_partial/page", "half");
    }
    fs::create_directories(root / "elsewhere");
    fs::create_symlink(root / "elsewhere" / "today.html", root / "out" / "reportfold_report.html");
    const Ran r = run_program({"Q", "out", "-o", "out"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(root / "out" / "reportfold_report.html"));
    const bool cleared = at == At::stopped_run;
    EXPECT_EQ(cleared, !fs::exists(fs::symlink_status(left)));
    EXPECT_EQ(!cleared, fs::is_regular_file(strays));
    EXPECT_EQ(at == At::link, fs::is_symlink(left));
    std::ifstream page(cleared ? root / "elsewhere" / "today.html" : root / "out" / "reportfold_report_1.html");
    const std::string written((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("</html>"), std::string::npos);
    std::ifstream in(root / "out" / (cleared ? "reportfold_data" : "reportfold_data_1") / "reportfold_sources.txt");
    const std::string sources((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(sources.find("Q/r_readlens/readlens_data.txt"), std::string::npos) << sources;
    EXPECT_EQ(sources.find("stray"), std::string::npos) << sources;
  }
}

// Every data folder in `out` has its page beside it ("x_data_1" with "x_1.html", -n x), and no
// staging folder is left; what is wrong, else "".
std::string unpaired_outputs(const fs::path& out) {
  std::string wrong;
  for (const auto& e : fs::directory_iterator(out)) {
    const std::string name = e.path().filename().string();
    if (name.find(".reportfold_partial") != std::string::npos) {
      wrong += " staging folder " + name;
      continue;
    }
    const auto at = name.find("_data");
    if (at == std::string::npos || !e.is_directory()) continue;
    const fs::path page = out / (name.substr(0, at) + name.substr(at + 5) + ".html");
    if (!fs::is_regular_file(page)) wrong += " " + name + " without " + page.filename().string();
  }
  return wrong;
}

// The program run under the tracer: a sanitized build's leak check cannot work under a tracer and
// would fail a run that did nothing wrong, so it is left out there. The tracer stops the program at
// the traced calls only (a seccomp filter: every use follows children, -f), which keeps a sanitized
// run about as fast as an untraced one.
const std::string kTraced = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace --seccomp-bpf ";
// The program killed at its Kth call of one kind, counted per thread as strace's inject= counts (the
// build's own tracer, which stops the program at that call only: strace kills only when it stops at
// every call, which makes a sanitized run many times slower).
const std::string kKilled = orvan::base::testing::kill_at_call_prefix();

// reportfold killed at each of its renames in turn (each call kind counted on its own, as the
// tracer counts them), the last one included (the data folder in place, its page not yet): the
// next run, with or without -f, leaves a page beside every data folder and no staging folder, and
// the user's own file in the output folder stays. Killed between the two last renames, the run
// after it (without -f) takes the unnumbered names again: nothing of the killed run is left.
TEST(ReportfoldProgram, KilledAtEachRenameTheNextRunLeavesAPageBesideEveryDataFolder) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here";
  const std::string readlens =
      "##ReadLens\t0.12.1\n>>Basic Statistics\tpass\n#Measure\tValue\nFilename\tr.fq\n"
      "Total Sequences\t10\n>>END_MODULE\n";
  const char* kinds[] = {"rename", "renameat", "renameat2"};
  // The renames of a run that is not stopped, by kind.
  std::map<std::string, int> renames;
  {
    TempFolder dir;
    dir.write("Q/r_readlens/readlens_data.txt", readlens);
    const fs::path log = dir.path / "calls.log";
    const Ran r = run_program({"Q", "-o", "out", "-n", "rep"}, dir.path,
                              kTraced + "-f -qq -o '" + log.string() + "' -e trace=rename,renameat,renameat2 ");
    if (r.code != 0) GTEST_SKIP() << "the tracer cannot follow programs here: " << r.err;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
      for (const char* kind : kinds)
        if (line.find(std::string(kind) + "(") != std::string::npos &&
            line.find(std::string(kind) + "(") == line.find_first_not_of("0123456789 "))
          ++renames[kind];
  }
  ASSERT_GE(renames["rename"] + renames["renameat"] + renames["renameat2"], 2);
  int cases = 0;
  for (const auto& [kind, count] : renames)
    for (int n = 1; n <= count; ++n)
      for (const bool force : {false, true}) {
        SCOPED_TRACE(kind + " " + std::to_string(n) + (force ? " then -f" : " then without -f"));
        TempFolder dir;
        dir.write("Q/r_readlens/readlens_data.txt", readlens);
        const fs::path mine = dir.write("out/notes.txt", "mine\n");
        const fs::path log = dir.path / "killed.log";
        run_program({"Q", "-o", "out", "-n", "rep"}, dir.path,
                    kKilled + "-o '" + log.string() + "' " + kind + " " + std::to_string(n) + " -- ");
        std::ifstream in(log);
        const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_NE(trace.find(" killed at " + kind + " "), std::string::npos) << trace;
        std::vector<std::string> again = {"Q", "-o", "out", "-n", "rep"};
        if (force) again.push_back("-f");
        const Ran r = run_program(again, dir.path);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(unpaired_outputs(dir.path / "out"), "");
        EXPECT_TRUE(fs::is_regular_file(dir.path / "out" / "rep.html"));
        EXPECT_TRUE(fs::is_regular_file(dir.path / "out" / "rep_data" / "reportfold_sources.txt"));
        EXPECT_FALSE(fs::exists(dir.path / "out" / "rep_1.html"));
        std::ifstream kept(mine);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), "mine\n");
        ++cases;
      }
  EXPECT_GT(cases, 0);
}

// A call of a traced run (strace -f, one line a call, the thread's number first): its kind, and
// its number among the calls of that kind made by its thread, as the tracer counts them for an
// injection's when=. The `which`-th call of `kinds` that `wanted` picks; an empty kind when none.
struct TracedCall {
  std::string kind;
  int number = 0;
};
TracedCall traced_call(const fs::path& log, const std::vector<std::string>& kinds,
                       const std::function<bool(const std::string&)>& wanted, int which = 1) {
  std::map<std::pair<std::string, std::string>, int> counts;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    // "1234  name(...) = 0": the number is padded with spaces to a width of its own.
    const auto start = line.find_first_not_of("0123456789 ");
    const auto open = line.find('(');
    if (start == std::string::npos || open == std::string::npos || open < start) continue;
    const std::string thread = line.substr(0, line.find(' '));
    const std::string kind = line.substr(start, open - start);
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) continue;
    const int number = ++counts[{thread, kind}];
    if (wanted(line) && --which == 0) return {kind, number};
  }
  return {};
}

const char* const kReadlens =
    "##ReadLens\t0.12.1\n>>Basic Statistics\tpass\n#Measure\tValue\nFilename\tr.fq\n"
    "Total Sequences\t10\n>>END_MODULE\n";

// The console names the page (and the data folder) only once they are in place: a run whose data
// folder cannot take its name (its rename refused, injected on the very call a clean run makes
// for it, whichever it is) says only why it failed, and leaves nothing.
TEST(ReportfoldProgram, FailedRunNeverNamesItsPage) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no working strace here";
  TempFolder dir;
  dir.write("Q/r_readlens/readlens_data.txt", kReadlens);
  // That the tracer can refuse a call at all: a file moved under it, every rename refused.
  dir.write("probe/a", "a");
  const int probe = std::system(("cd '" + (dir.path / "probe").string() +
                                 "' && strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2"
                                 " -e inject=rename,renameat,renameat2:error=EIO mv a b >/dev/null 2>&1")
                                    .c_str());
  if (probe == 0 || !fs::exists(dir.path / "probe/a")) GTEST_SKIP() << "the tracer cannot refuse a call here";
  // The call that gives a clean run's data folder its name.
  const std::vector<std::string> kinds = {"rename", "renameat", "renameat2"};
  const fs::path log = dir.path / "calls.log";
  const Ran clean = run_program({"Q", "-o", "traced"}, dir.path,
                                kTraced + "-f -qq -o '" + log.string() + "' -e trace=rename,renameat,renameat2 ");
  ASSERT_EQ(clean.code, 0) << clean.err;
  const TracedCall naming = traced_call(log, kinds, [](const std::string& line) {
    return line.find(".reportfold_partial/data\", ") != std::string::npos && line.ends_with(" = 0");
  });
  ASSERT_FALSE(naming.kind.empty()) << "no rename of the data folder seen";
  const Ran failed = run_program({"Q", "-o", "out"}, dir.path,
                                 kTraced + "-f -qq -o /dev/null -e trace=" + naming.kind + " -e inject=" + naming.kind +
                                     ":error=EIO:when=" + std::to_string(naming.number) + " ");
  EXPECT_EQ(failed.code, 1) << failed.err;
  EXPECT_NE(failed.err.find("Failed to write results: Failed to create data dir: "), std::string::npos) << failed.err;
  EXPECT_EQ(failed.err.find("Report      :"), std::string::npos) << failed.err;
  EXPECT_EQ(failed.err.find("Data        :"), std::string::npos) << failed.err;
  EXPECT_TRUE(fs::is_empty(dir.path / "out"));
  const Ran ran = run_program({"Q", "-o", "out"}, dir.path);
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_NE(ran.err.find("|        reportfold | Report      : out/reportfold_report.html\n"
                         "|        reportfold | Data        : out/reportfold_data\n"),
            std::string::npos)
      << ran.err;
}

// A killed run's page-less data folder whose removal fails part way (the removal of its second file
// refused, injected) keeps the staging folder that marks it, and the warning says so: the run goes
// on, and the next run removes both.
TEST(ReportfoldProgram, AStoppedRunsDataFolderNotRemovedKeepsItsMark) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no working strace here";
  TempFolder dir;
  const fs::path root = fs::canonical(dir.path);
  dir.write("Q/r_readlens/readlens_data.txt", kReadlens);
  const fs::path data = root / "out/a_data", stage = root / "out/.a_data.reportfold_partial";
  const auto leave = [&] {
    fs::remove_all(dir.path / "out");
    leave_stopped_run(dir, "out", "a_data", true);
  };
  // The call of a clean run that removes the data folder's second file.
  leave();
  const std::vector<std::string> kinds = {"unlink", "unlinkat", "rmdir"};
  const fs::path log = dir.path / "calls.log";
  const Ran clean = run_program({"Q", "-o", "out", "-n", "rep"}, dir.path,
                                kTraced + "-f -qq -y -o '" + log.string() + "' -e trace=unlink,unlinkat,rmdir ");
  ASSERT_EQ(clean.code, 0) << clean.err;
  ASSERT_FALSE(fs::exists(data)) << clean.err;
  const TracedCall second = traced_call(
      log, kinds,
      [&](const std::string& line) {
        return (line.find(data.string() + "/") != std::string::npos ||
                line.find(data.string() + ">") != std::string::npos) &&
               line.find("AT_REMOVEDIR") == std::string::npos && line.ends_with(" = 0");
      },
      2);
  ASSERT_FALSE(second.kind.empty()) << "no removal of the data folder's second file seen";
  leave();
  const Ran refused =
      run_program({"Q", "-o", "out", "-n", "rep"}, dir.path,
                  kTraced + "-f -qq -o /dev/null -e trace=" + second.kind + " -e inject=" + second.kind +
                      ":error=EIO:when=" + std::to_string(second.number) + " ");
  EXPECT_EQ(refused.code, 0) << refused.err;
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 2) << "not removed part way";
  EXPECT_TRUE(fs::is_regular_file(data / ".reportfold_mark")) << "the mark goes last";
  EXPECT_TRUE(fs::is_regular_file(stage / "page")) << "the staging folder marking " << data << " went";
  EXPECT_NE(refused.err.find("Failed to remove " + data.string() +
                             ", the data folder of a run stopped before its report was written: "),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("; kept " + stage.string() + " so that a later run removes it\n"), std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("Removed " + data.string()), std::string::npos) << refused.err;
  const Ran next = run_program({"Q", "-o", "out", "-n", "rep"}, dir.path);
  EXPECT_EQ(next.code, 0) << next.err;
  EXPECT_FALSE(fs::exists(data));
  EXPECT_FALSE(fs::exists(stage));
  EXPECT_NE(
      next.err.find("Removed " + data.string() + ": the data folder of a run stopped before its report was written\n"),
      std::string::npos)
      << next.err;
  EXPECT_EQ(unpaired_outputs(dir.path / "out"), "");
}

// Every entry below `folder`: a file by its content's digest, a link by where it points, a folder
// as itself (links never followed).
std::map<std::string, std::string> entries_below(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), folder).string();
    if (it->is_symlink()) {
      entries[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      entries[rel] = "folder";
    } else {
      entries[rel] = base::sha256_file(it->path());
    }
  }
  return entries;
}

// A forced run publishes its page and data folder together: one that fails anywhere (a write over
// the file-size limit, in the page or in the data folder; any of its renames refused) exits 1 and
// leaves the earlier page, data folder and the user's file byte for byte, and no staging folder.
// One killed at any of its renames leaves a set that the next run finishes or puts back whole.
TEST(ReportfoldProgram, AForcedRunThatFailsKeepsTheEarlierSetWhole) {
  TempFolder dir;
  dir.write("Q/r_readlens/readlens_data.txt", kReadlens);
  const fs::path settings = dir.write("settings.yaml", "make_report: false\n");
  const fs::path out = dir.path / "out";
  const std::vector<std::string> forced = {"Q", "-o", "out", "-n", "rep", "-f"};
  const auto earlier_set = [&](bool page) {
    fs::remove_all(out);
    dir.write("out/notes.txt", "mine\n");
    EnvGuard env("REPORTFOLD_CONFIG_PATH", page ? std::nullopt : std::optional<std::string>(settings.string()));
    const Ran r = run_program({"Q", "-o", "out", "-n", "rep"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(fs::exists(out / "rep.html"), page);
    return entries_below(out);
  };
  // Over the file-size limit (its signal ignored, so that the write fails): the page, which is
  // written last, or with no page the data JSON.
  for (const bool page : {true, false}) {
    SCOPED_TRACE(page ? "the page over the limit" : "the data JSON over the limit");
    const auto before = earlier_set(page);
    EnvGuard env("REPORTFOLD_CONFIG_PATH", page ? std::nullopt : std::optional<std::string>(settings.string()));
    const Ran r = run_program(forced, dir.path, std::string("trap '' XFSZ; ulimit -f ") + (page ? "64" : "4") + "; ");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("Failed to write results: Failed to write "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(entries_below(out), before);
  }
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no working strace here";
  // The renames of a forced run that is not stopped, by kind.
  const std::vector<std::string> kinds = {"rename", "renameat", "renameat2"};
  earlier_set(true);
  const fs::path log = dir.path / "calls.log";
  const Ran clean =
      run_program(forced, dir.path, kTraced + "-f -qq -o '" + log.string() + "' -e trace=rename,renameat,renameat2 ");
  ASSERT_EQ(clean.code, 0) << clean.err;
  std::map<std::string, int> renames;
  for (int which = 1;; ++which) {
    const TracedCall call = traced_call(
        log, kinds, [](const std::string&) { return true; }, which);
    if (call.kind.empty()) break;
    renames[call.kind] = std::max(renames[call.kind], call.number);
  }
  ASSERT_GE(renames.size(), 1u);
  int cases = 0;
  for (const auto& [kind, count] : renames)
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(kind + " " + std::to_string(n));
      // Refused: the earlier set stays.
      const auto before = earlier_set(true);
      const Ran refused = run_program(forced, dir.path,
                                      kTraced + "-f -qq -o /dev/null -e trace=" + kind + " -e inject=" + kind +
                                          ":error=EIO:when=" + std::to_string(n) + " ");
      EXPECT_EQ(refused.code, 1) << refused.err;
      EXPECT_EQ(entries_below(out), before);
      // Killed there: the next run finds a whole set at the names, the earlier or the new one.
      earlier_set(true);
      run_program(forced, dir.path, kKilled + "-o /dev/null " + kind + " " + std::to_string(n) + " -- ");
      const Ran next = run_program({"Q", "-o", "out", "-n", "rep"}, dir.path);
      EXPECT_EQ(next.code, 0) << next.err;
      EXPECT_EQ(unpaired_outputs(out), "");
      EXPECT_FALSE(fs::exists(out / ".rep_data.reportfold_partial"));
      for (const char* file : {"rep.html", "rep_data/reportfold_sources.txt", "rep_data/reportfold_data.json",
                               "rep_data/reportfold_readlens.txt", "notes.txt"})
        EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
      EXPECT_FALSE(fs::exists(out / "rep_data" / ".reportfold_mark"));
      ++cases;
    }
  EXPECT_GT(cases, 0);
}

// What a killed run left is cleared only where it is provably its own: a page-less data folder that
// carries the mark of the staging folder holding its page, holds only files reportfold writes and
// that no page beside it names goes with that staging folder, with a line saying so. Anything else
// stays byte for byte with the folder at its staging name, and a new run's names are numbered past
// it: a finished report's data folder, whatever staging folder lies beside it; a data folder holding
// a file of the user's, or a folder or a link of the user's at a name reportfold writes there; one
// without the mark, or with another; a folder or a file of the user's at a staging name.
TEST(ReportfoldProgram, OnlyAKilledRunsOwnFilesAreCleared) {
  const std::string readlens =
      "##ReadLens\t0.12.1\n>>Basic Statistics\tpass\n#Measure\tValue\nFilename\tr.fq\n"
      "Total Sequences\t10\n>>END_MODULE\n";
  const auto finished = [](const TempFolder& dir) {
    const Ran r = run_program({"Q", "-o", "out"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(fs::is_directory(dir.path / "out/reportfold_data"));
  };
  const std::string mark = "0123456789abcdef0123456789abcdef";
  const struct {
    const char* what;
    std::function<void(const TempFolder&)> leave;
    std::vector<std::string> args;
    bool removed;      // out/a_data and its staging folder, else every entry as it was
    const char* page;  // the page the run writes
  } cases[] = {
      {"a page-less data folder of the program's alone",
       [&](const TempFolder& dir) { leave_stopped_run(dir, "out", "a_data", true, mark); },
       {},
       true,
       "reportfold_report.html"},
      {"a file of the user's in it",
       [&](const TempFolder& dir) {
         leave_stopped_run(dir, "out", "a_data", true, mark);
         dir.write("out/a_data/my_notes.txt", "kept\n");
       },
       {},
       false,
       "reportfold_report.html"},
      {"a folder of the user's at the data JSON's name in it",
       [&](const TempFolder& dir) {
         leave_stopped_run(dir, "out", "a_data", true, mark);
         dir.write("out/a_data/reportfold_data.json/chapter1.txt", "kept\n");
       },
       {},
       false,
       "reportfold_report.html"},
      {"a link of the user's at the citations' name in it",
       [&](const TempFolder& dir) {
         leave_stopped_run(dir, "out", "a_data", true, mark);
         dir.write("mine/citations.txt", "Sample\tmine\n");
         fs::create_symlink("../../mine/citations.txt", dir.path / "out/a_data/reportfold_citations.txt");
       },
       {},
       false,
       "reportfold_report.html"},
      {"its mark not the staging folder's",
       [&](const TempFolder& dir) {
         leave_stopped_run(dir, "out", "a_data", true, mark);
         dir.write("out/a_data/.reportfold_mark", "fedcba9876543210fedcba9876543210");
       },
       {},
       false,
       "reportfold_report.html"},
      {"no mark in it",
       [&](const TempFolder& dir) {
         leave_stopped_run(dir, "out", "a_data", true, mark);
         fs::remove(dir.path / "out/a_data/.reportfold_mark");
       },
       {},
       false,
       "reportfold_report.html"},
      {"a page beside it naming it",
       [&](const TempFolder& dir) {
         leave_stopped_run(dir, "out", "a_data", true, mark);
         dir.write("out/a.html", "\n<!DOCTYPE html>\n<p>The data is in <code>a_data</code>.</p>\n");
       },
       {},
       false,
       "reportfold_report.html"},
      {"a finished report beside a staging folder holding only a page",
       [&](const TempFolder& dir) {
         finished(dir);
         dir.write("out/.reportfold_data.reportfold_partial/page", "<html>a</html>");
       },
       {"-n", "other"},
       false,
       "other.html"},
      {"a finished report beside a marked staging folder holding a page",
       [&](const TempFolder& dir) {
         finished(dir);
         dir.write("out/.reportfold_data.reportfold_partial/mark", mark);
         dir.write("out/.reportfold_data.reportfold_partial/page", "<html>a</html>");
       },
       {},
       false,
       "reportfold_report_1.html"},
      {"a finished report whose data folder bears the mark, its page beside it",
       [&](const TempFolder& dir) {
         finished(dir);
         dir.write("out/.reportfold_data.reportfold_partial/mark", mark);
         dir.write("out/.reportfold_data.reportfold_partial/page", "<html>a</html>");
         dir.write("out/reportfold_data/.reportfold_mark", mark);
       },
       {},
       false,
       "reportfold_report_1.html"},
      {"a folder of the user's at a staging name",
       [&](const TempFolder& dir) {
         dir.write("out/.reportfold_data.reportfold_partial/mine/deeper/chapter1.txt", "kept\n");
       },
       {},
       false,
       "reportfold_report_1.html"},
      {"a file of the user's at a staging name",
       [&](const TempFolder& dir) { dir.write("out/.reportfold_data.reportfold_partial", "kept\n"); },
       {},
       false,
       "reportfold_report_1.html"},
      {"a folder of the user's at a staging name, a page-less data folder beside it",
       [&](const TempFolder& dir) {
         leave_stopped_run(dir, "out", "a_data", true, mark);
         dir.write("out/.a_data.reportfold_partial/mine.txt", "kept\n");
       },
       {},
       false,
       "reportfold_report.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const fs::path root = fs::canonical(dir.path);
    dir.write("Q/r_readlens/readlens_data.txt", readlens);
    c.leave(dir);
    if (HasFatalFailure()) return;
    const auto before = entries_below(root / "out");
    std::vector<std::string> args = {"Q", "-o", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran r = run_program(args, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(root / "out" / c.page));
    const auto after = entries_below(root / "out");
    const std::string removed = "Removed " + (root / "out/a_data").string() +
                                ": the data folder of a run stopped before its report was written\n";
    if (c.removed) {
      EXPECT_FALSE(fs::exists(root / "out/a_data"));
      EXPECT_FALSE(fs::exists(root / "out/.a_data.reportfold_partial"));
      EXPECT_NE(r.err.find(removed), std::string::npos) << r.err;
      continue;
    }
    for (const auto& [entry, kept] : before) {
      const auto now = after.find(entry);
      EXPECT_TRUE(now != after.end() && now->second == kept) << entry;
    }
    EXPECT_EQ(r.err.find("Removed "), std::string::npos) << r.err;
  }
}

// A log is found by its content whatever its name: one kept where the run writes its page (the
// default name or the one -n gives), or a file of a data folder that is not emptied first, would
// be replaced by --force. The run is refused, the log and every earlier output kept. An earlier
// page of reportfold at that name, which the search passes over, is replaced.
TEST(ReportfoldProgram, ForceNeverReplacesALogAtANameItWrites) {
  TempFolder dir;
  const fs::path root = fs::canonical(dir.path);
  const std::string taxsorter =
      " 50.00\t1\t1\tU\t0\tunclassified\n 50.00\t1\t0\tR\t1\troot\n 50.00\t1\t1\tS\t562\t  Alpha one\n";
  dir.write("Q/r_readlens/readlens_data.txt",
            "##ReadLens\t0.12.1\n>>Basic Statistics\tpass\n#Measure\tValue\nFilename\tr.fq\n"
            "Total Sequences\t10\n>>END_MODULE\n");
  const fs::path settings = dir.write("settings.yaml", "make_data_dir: false\n");
  const struct {
    std::vector<std::string> args;
    const char* log;
    std::optional<std::string> config;
    const char* earlier;  // an earlier output that must be kept, if any
  } cases[] = {
      {{"Q", "out", "-o", "out", "-f"},
       "out/reportfold_report.html",
       std::nullopt,
       "out/reportfold_data/reportfold_sources.txt"},
      {{"Q", "p", "-n", "rep.html", "-o", "p", "-f"}, "p/rep.html", std::nullopt, nullptr},
      {{"Q", "p", "-n", "rep", "-o", "p", "-f"}, "p/rep_data/reportfold_sources.txt", settings.string(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    EnvGuard env("REPORTFOLD_CONFIG_PATH", c.config);
    if (c.earlier) {
      ASSERT_EQ(run_program({"Q", "-o", "out"}, dir.path).code, 0);
    }
    const fs::path log = dir.write(c.log, taxsorter);
    const std::string log_sum = base::sha256_file(log);
    const std::string earlier_sum = c.earlier ? base::sha256_file(dir.path / c.earlier) : "";
    const Ran r = run_program(c.args, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Failed to write results: the output " + (root / c.log).string() + " is the input " + c.log),
              std::string::npos)
        << r.err;
    EXPECT_EQ(base::sha256_file(log), log_sum);
    if (c.earlier) {
      EXPECT_EQ(base::sha256_file(dir.path / c.earlier), earlier_sum);
    }
    fs::remove(log);
  }
  // The valid twin: an earlier page at the name, the search passing over it, is written anew.
  for (const auto& args : {std::vector<std::string>{"Q", "out", "-o", "out", "-f"},
                           std::vector<std::string>{"Q", "p", "-n", "rep.html", "-o", "p", "-f"}}) {
    const fs::path page = dir.path / args[1] / (args[1] == "out" ? "reportfold_report.html" : "rep.html");
    SCOPED_TRACE(page);
    ASSERT_EQ(run_program(args, dir.path).code, 0);
    std::ofstream(page, std::ios::app) << "<!-- earlier -->\n";
    const Ran r = run_program(args, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    std::ifstream in(page);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("<!-- earlier -->"), std::string::npos);
    EXPECT_NE(text.find("readlens"), std::string::npos);
  }
}

// Of the modules' counts of what they found, the console shows those of the read trimmer, the
// read-quality program and the classifier only, under their labels.
TEST(ReportfoldConsole, FoundLinesOfThreeModulesOnly) {
  const struct {
    const char* target;
    const char* message;
    const char* shown;
  } cases[] = {
      {"reportfold_modules::readscrub", "Found 3 readscrub reports", "|         readscrub | Found 3 reports\n"},
      {"reportfold_modules::readlens", "Found 4 reports", "|          readlens | Found 4 reports\n"},
      {"reportfold_modules::taxsorter", "Found 2 reports", "|         taxsorter | Found 2 reports\n"},
      {"reportfold_modules::asmqual", "Found 1 reports", ""},
      {"reportfold_modules::gatk", "Found 3 gatk reports", ""},
      {"reportfold_modules::eigenstratdatabasetools", "Found 3 eigenstratdatabasetools reports", ""},
      {"reportfold_core", "Found 3 readscrub reports", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(format_log_record(LogLevel::Info, c.target, c.message), c.shown);
  }
  // A warning of any module is a bare line.
  EXPECT_EQ(format_log_record(LogLevel::Warn, "reportfold_modules::gatk", "Found a bad table"), "Found a bad table\n");
}

// The six flags of the command line against a user file and a variable: the command line is
// written first, a user file may overwrite it either way, and a variable (a text) cannot set a flag.
TEST(ReportfoldConfiguration, FlagsFromFileVariableAndCommandLine) {
  struct Flag {
    const char* key;
    const char* file_value;  // the setting's non-default value, as written in a file
    Json default_value, other_value;
    void (*give)(CommandLine&);  // the flag given on the command line (its non-default value)
  };
  const Flag flags[] = {
      {"force", "true", false, true, [](CommandLine& c) { c.force = true; }},
      {"quiet", "true", false, true, [](CommandLine& c) { c.quiet = true; }},
      {"verbose", "2", 0, 2, [](CommandLine& c) { c.verbose = 2; }},
      {"make_report", "false", true, false, [](CommandLine& c) { c.make_report = false; }},
      {"export_plots", "true", false, true, [](CommandLine& c) { c.export_plots = true; }},
      {"plots_force_flat", "true", false, true, [](CommandLine& c) { c.plots_force_flat = true; }},
  };
  enum class Want { Default, Other };
  struct Case {
    const char* what;
    bool in_file, file_default, in_variable, on_command_line;
    Want want;
  };
  const Case cases[] = {
      {"nothing set", false, false, false, false, Want::Default},
      {"file only, flag absent", true, false, false, false, Want::Other},
      {"variable only: a text does not set a flag", false, false, true, false, Want::Default},
      {"file, then a variable", true, false, true, false, Want::Other},
      {"command line only", false, false, false, true, Want::Other},
      {"the file's default value over the command line", true, true, false, true, Want::Default},
      {"command line and the same in the file", true, false, false, true, Want::Other},
  };
  TempFolder home;
  EnvGuard home_env("HOME", home.path.string());
  EnvGuard xdg("XDG_CONFIG_HOME", std::nullopt);
  EnvGuard path_env("REPORTFOLD_CONFIG_PATH", std::nullopt);
  for (const Flag& flag : flags) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(flag.key) + ": " + c.what);
      TempFolder dir(true);
      const std::string default_text = flag.default_value.dump();
      if (c.in_file)
        dir.write("reportfold_config.yaml",
                  std::string(flag.key) + ": " + (c.file_default ? default_text : flag.file_value) + "\n");
      std::string variable = "REPORTFOLD_";
      for (const char* k = flag.key; *k; ++k) variable += static_cast<char>(std::toupper(*k));
      EnvGuard env(variable, c.in_variable ? std::optional<std::string>(c.file_default ? flag.file_value : default_text)
                                           : std::nullopt);
      config::load_defaults();
      CommandLine given;
      if (c.on_command_line) flag.give(given);
      {
        std::unique_lock lock(config::CONFIG().lock);
        apply_command_line_defaults(config::CONFIG().value, given);
      }
      update_config({"."});
      std::shared_lock lock(config::CONFIG().lock);
      EXPECT_EQ(config::CONFIG().value.serialize()[flag.key],
                c.want == Want::Default ? flag.default_value : flag.other_value);
    }
  }
  config::load_defaults();
}

// The whole program: a file's make_report and force hold when the flags are left out.
TEST(ReportfoldProgram, FileSettingsHoldWithoutFlags) {
  TempFolder dir;
  dir.write("qc/readlens_raw/x.txt", "nothing known\n");
  dir.write("reportfold_config.yaml", "make_report: false\n");
  ASSERT_EQ(run_program({"qc", "-o", "out"}, dir.path).code, 0);
  EXPECT_FALSE(fs::exists(dir.path / "out" / "reportfold_report.html"));
  EXPECT_TRUE(fs::is_regular_file(dir.path / "out" / "reportfold_data" / "reportfold_data.json"));
  dir.write("reportfold_config.yaml", "force: true\n");
  ASSERT_EQ(run_program({"qc", "-o", "out"}, dir.path).code, 0);
  ASSERT_EQ(run_program({"qc", "-o", "out"}, dir.path).code, 0);
  EXPECT_TRUE(fs::is_regular_file(dir.path / "out" / "reportfold_report.html"));
  EXPECT_FALSE(fs::exists(dir.path / "out" / "reportfold_report_1.html"));
  EXPECT_FALSE(fs::exists(dir.path / "out" / "reportfold_data_1"));
  // The file's setting overwrites --no-report given on the command line.
  dir.write("reportfold_config.yaml", "make_report: true\n");
  ASSERT_EQ(run_program({"qc", "-o", "out2", "--no-report"}, dir.path).code, 0);
  EXPECT_TRUE(fs::is_regular_file(dir.path / "out2" / "reportfold_report.html"));
}

}  // namespace
}  // namespace orvan::reportfold::core
