// User configuration files, the environment, command-line settings, sample-name files, checks.

#include <gtest/gtest.h>

#include <mutex>

#include "reportfold/config/state.hpp"
#include "reportfold/config/update.hpp"
#include "support.hpp"

namespace orvan::reportfold::config {
namespace {

using testing::EnvGuard;
using testing::LogRecorder;
using testing::TempFolder;

// Copies the whole record under the shared lock, which is released on return. Tests can then read
// the copy freely, but it does not follow later changes and has to be taken again after each load.
Config snapshot() {
  std::shared_lock lock(CONFIG().lock);
  return CONFIG().value;
}

// Runs f on the live record with the exclusive lock held. f must not call snapshot() or a loader
// that takes the same lock, since a thread cannot lock a standard shared mutex it already holds.
template <class F>
void change(F f) {
  std::unique_lock lock(CONFIG().lock);
  f(CONFIG().value);
}

// A clean start with no user files or REPORTFOLD_ variables in sight.
class UserConfig : public ::testing::Test {
 protected:
  // The record is shared by the whole process, so it is loaded anew for each test. The members
  // below are built before SetUp runs, so the folders and variables are already in place.
  void SetUp() override { load_defaults(); }
  // Becomes the current folder. As the first member it is destroyed last, after the variables are
  // restored and the home folder is removed.
  TempFolder here{true};
  TempFolder home;
  // Uses home.path, so it has to be declared after home.
  EnvGuard home_env{"HOME", home.path.string()};
  // With this unset, the search falls back to .config under HOME, where FilesMergeOnceInOrder puts
  // its file.
  EnvGuard xdg{"XDG_CONFIG_HOME", std::nullopt};
  EnvGuard named{"REPORTFOLD_CONFIG_PATH", std::nullopt};
};

TEST_F(UserConfig, NoFilesLeaveTheDefaults) {
  find_user_files();
  const Config c = snapshot();
  EXPECT_TRUE(c.nondefault_config.empty());
  EXPECT_TRUE(c.loaded_user_files.empty());
  EXPECT_EQ(c.max_table_rows, 500);
}

// Later files win key by key: the title goes from the working folder's to the xdg one, and the
// subtitle from xdg to home. max_table_rows stays 20, as no later file names it.
TEST_F(UserConfig, FilesMergeOnceInOrder) {
  here.write("reportfold_config.yaml", "title: from working dir\nmax_table_rows: 20\n");
  home.write(".config/reportfold_config.yml", "title: from xdg\nsubtitle: xdg\n");
  const auto home_file = home.write(".reportfold_config.yaml", "subtitle: home\nforce: true\n");
  // Names the home file a second time. It must not be read again, hence three loaded files and
  // three log lines below, not four.
  EnvGuard path("REPORTFOLD_CONFIG_PATH", home_file.string());
  LogRecorder logs;
  find_user_files();
  const Config c = snapshot();
  EXPECT_EQ(c.title, "from xdg");
  EXPECT_EQ(c.subtitle, "home");
  EXPECT_TRUE(c.force);
  EXPECT_EQ(c.max_table_rows, 20);
  EXPECT_EQ(c.loaded_user_files.size(), 3u);
  EXPECT_TRUE(c.loaded_user_files.count(home.path / ".config/reportfold_config.yml"));
  const auto info = logs.at(LogLevel::Info);
  EXPECT_EQ(std::count_if(info.begin(), info.end(),
                          [](const std::string& m) { return m.rfind("Loading config settings from: ", 0) == 0; }),
            3);
  // Holds what the files gave, apart from the typed field.
  EXPECT_EQ(c.nondefault_config.at("max_table_rows"), 20);
}

// The current folder's file is merged last only under its own name: its "yml" twin there is not
// one of the places searched when the working folder is elsewhere.
TEST_F(UserConfig, CurrentFolderFileOnlyUnderItsOwnName) {
  // Set as working_dir below, so that the working folder and the current folder are two different
  // places.
  TempFolder work;
  change([&](Config& c) { c.working_dir = work.path.string(); });
  here.write("reportfold_config.yml", "title: current folder yml\n");
  find_user_files();
  EXPECT_FALSE(snapshot().title);
  // The search can be run again on the same record and picks up the file written since the first
  // call.
  here.write("reportfold_config.yaml", "title: current folder\n");
  find_user_files();
  EXPECT_EQ(snapshot().title, "current folder");
}

// Lowest first: the working folder's file, the environment, then the current folder's file when
// it is another one.
TEST_F(UserConfig, CurrentFolderFileWinsOverTheEnvironment) {
  // Each key is given by one source fewer: title by all three, subtitle by the working folder and
  // the environment, intro_text by the working folder alone. The value that remains shows which
  // source ranks highest among those that gave it.
  TempFolder work;
  work.write("reportfold_config.yaml", "title: working folder\nsubtitle: working folder\nintro_text: working folder\n");
  change([&](Config& c) { c.working_dir = work.path.string(); });
  here.write("reportfold_config.yaml", "title: current folder\n");
  EnvGuard title("REPORTFOLD_TITLE", "from env");
  EnvGuard subtitle("REPORTFOLD_SUBTITLE", "from env");
  find_user_files();
  const Config c = snapshot();
  EXPECT_EQ(c.title, "current folder");
  EXPECT_EQ(c.subtitle, "from env");
  EXPECT_EQ(c.intro_text, "working folder");
  // The two files count; settings from the environment add no entry.
  EXPECT_EQ(c.loaded_user_files.size(), 2u);
}

// Here the working folder is also the current folder, so the same file stands in two places of the
// search. A single error shows that it is not tried a second time after failing.
TEST_F(UserConfig, BadWorkingFolderFileIsReportedOnceByName) {
  const auto file = here.write("reportfold_config.yaml", "title: [unclosed\n");
  LogRecorder logs;
  find_user_files();
  const auto errors = logs.at(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_EQ(errors[0].rfind("Error parsing config YAML: " + std::filesystem::absolute(file).string() + ": ", 0), 0u)
      << errors[0];
}

TEST_F(UserConfig, EnvironmentGivesTextsAboveTheFiles) {
  here.write("reportfold_config.yaml", "title: file\n");
  EnvGuard title("REPORTFOLD_TITLE", "from env");
  EnvGuard force("REPORTFOLD_FORCE", "true");
  EnvGuard blank("REPORTFOLD_SUBTITLE", "   ");
  // The prefix is cut off and the rest lower-cased to give the key. Values stay texts, so "true"
  // is not turned into a boolean, and a value of blanks alone gives no key.
  const Json env = env_vars_config();
  EXPECT_EQ(env.at("title"), "from env");
  EXPECT_EQ(env.at("force"), "true");
  EXPECT_FALSE(env.contains("subtitle"));
  EXPECT_FALSE(env.contains("config_path"));
  {
    // Keys are lower-cased as Unicode text, not only their ASCII letters; a capital sigma that
    // ends a word (accents and apostrophes aside) takes the final form.
    const std::vector<std::pair<const char*, const char*>> names = {
        {"\xC3\x89TAPE_\xCE\xA3", "\xC3\xA9tape_\xCF\x83"},           // ÉTAPE_Σ: étape_σ
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ: οδος
        {"\xCE\x9F\xCE\xA3_A", "\xCE\xBF\xCF\x82_a"},                 // ΟΣ_A: ος_a
        {"\xCE\x9F'\xCE\xA3", "\xCE\xBF'\xCF\x82"},                   // Ο'Σ: ο'ς
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                     // ΣΑ: σα
        {"\xCE\x9F\xCE\xA3\xCE\x91", "\xCE\xBF\xCF\x83\xCE\xB1"},  // ΟΣΑ: οσα
        {"\xC4\xB0" "D", "i\xCC\x87" "d"},                                     // İD: i̇d
    };
    // A sigma with no letter before it in its word, as after the underscore in the first row, is
    // not final. A new row must split its literal where a hex digit follows an escape, as in
    // "\xB0" "D", because \x takes in every hex digit after it.
    for (const auto& [name, key] : names) {
      // Lives for one round, so each name is tested without the others in the environment.
      EnvGuard accented(std::string("REPORTFOLD_") + name, "x");
      const Json env = env_vars_config();
      EXPECT_TRUE(env.contains(key)) << name << " " << env.dump();
    }
  }
  find_user_files();
  const Config c = snapshot();
  EXPECT_EQ(c.title, "from env");
  EXPECT_FALSE(c.force);  // a flag ignores a text
  // Keeps the text as the user gave it, even though the field refused it.
  EXPECT_EQ(c.nondefault_config.at("force"), "true");
}

TEST_F(UserConfig, BadFilesAreLoggedAndSkipped) {
  struct Case {
    const char* text;
    LogLevel level;
    const char* message_start;
  };
  // The first text is broken YAML. The second parses but is a list, where a mapping is needed, and
  // counts as a parsing error too. The third is not UTF-8 and is logged one level lower, as a
  // failure to load.
  const std::vector<Case> cases = {
      {"title: [unclosed\n", LogLevel::Error, "Error parsing config YAML: "},
      {"- just\n- a list\n", LogLevel::Error, "Error parsing config YAML: "},
      {"title: \xff\xfe\n", LogLevel::Warn, "Error loading config "},
  };
  for (const auto& c : cases) {
    const auto file = here.write("bad.yaml", c.text);
    // Made anew in each round, so the count below covers this file's lines only.
    LogRecorder logs;
    EXPECT_FALSE(load_config_file(file, true, true)) << c.text;
    const auto lines = logs.at(c.level);
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0].rfind(c.message_start, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(file.string()), std::string::npos) << lines[0];  // named
    const Config record = snapshot();
    EXPECT_TRUE(record.explicit_user_config_files.count(file));  // recorded before reading
    EXPECT_FALSE(record.loaded_user_files.count(file));
    EXPECT_FALSE(record.title);
  }
  // A file that does not exist gives false rather than an exception.
  EXPECT_FALSE(load_config_file(here.path / "missing.yaml", false, false));
}

// A value of the wrong kind is dropped without a warning: 12 is read as an integer, not a text,
// and the quoted 'no' is a text, not a boolean. A value of the right kind but outside the valid
// choices, such as xlsx, is stored all the same and brings the one warning.
TEST_F(UserConfig, WrongKindsAndUnknownKeys) {
  const auto file = here.write("conf.yaml",
                               "max_table_rows: many\nshow_analysis_paths: 'no'\ntitle: 12\n"
                               "my_module:\n  general_stats_coverage: [2, 4.5, 8]\ndata_format: xlsx\n");
  LogRecorder logs;
  ASSERT_TRUE(load_config_file(file, false, true));
  const Config c = snapshot();
  EXPECT_EQ(c.max_table_rows, 500);
  EXPECT_TRUE(c.show_analysis_paths);
  EXPECT_FALSE(c.title);
  EXPECT_EQ(c.data_format, "xlsx");
  EXPECT_EQ(c.kwargs.at("my_module"), Json::parse(R"({"general_stats_coverage": [2, 4.5, 8]})"));
  const auto warnings = logs.at(LogLevel::Warn);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], R"(Config 'data_format' = 'xlsx' is invalid. Valid values: ["tsv", "csv", "json", "yaml"])");
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_NE(std::find(debug.begin(), debug.end(), "Config key 'my_module' not explicitly mapped, storing in kwargs"),
            debug.end());
  // 4.5 is not an integer and is left out. No hidden list was given, so the hidden thresholds are
  // the same as the shown ones.
  const auto [shown, hidden] = get_cov_thresholds("my_module");
  EXPECT_EQ(shown, (std::vector<std::int32_t>{2, 8}));
  EXPECT_EQ(hidden, (std::vector<std::int32_t>{2, 8}));
}

// Relative paths are taken from the configuration file's own folder: logo.png lies in conf, not in
// the current folder. A path that is not found is logged and its field stays unset, or its list
// entry is left out.
TEST_F(UserConfig, SpecialKeys) {
  here.write("conf/logo.png", "png");
  here.write("conf/style.css", "css");
  const auto file = here.write("conf/conf.yaml",
                               "custom_logo: logo.png\ncustom_favicon: nowhere.ico\n"
                               "custom_css_files: [style.css, missing.css, 3]\n"
                               "extra_fn_clean_exts: ['.first', {type: regex, pattern: x}]\n"
                               "extra_fn_clean_trim: ['_a', '_b', 5]\n"
                               "sp:\n  readscrub: {fn: '*.scrub.json'}\n  molbench/stats: {fn: '*.stats'}\n");
  LogRecorder logs;
  ASSERT_TRUE(load_config_file(file, false, false));
  const Config c = snapshot();
  EXPECT_EQ(c.custom_logo, std::filesystem::canonical(here.path / "conf/logo.png").string());
  EXPECT_FALSE(c.custom_favicon);
  EXPECT_EQ(c.custom_css_files, (TextList{std::filesystem::canonical(here.path / "conf/style.css").string()}));
  ASSERT_GE(c.fn_clean_exts.size(), 3u);
  // The extra entries go in front of the defaults and keep their own order; ".gz" is the first
  // default. The trim list works alike, and its 5 is dropped as it is not a text.
  EXPECT_EQ(c.fn_clean_exts[0], ".first");
  EXPECT_EQ(c.fn_clean_exts[1], Json::parse(R"({"type": "regex", "pattern": "x"})"));
  EXPECT_EQ(c.fn_clean_exts[2], ".gz");
  EXPECT_EQ(c.fn_clean_trim[0], "_a");
  EXPECT_EQ(c.fn_clean_trim[1], "_b");
  EXPECT_EQ(c.fn_clean_trim[2], ".");
  // The setting is kept here as written, not as the resolved path.
  EXPECT_EQ(c.nondefault_config.at("custom_logo"), "logo.png");
  const auto errors = logs.at(LogLevel::Error);
  EXPECT_NE(std::find(errors.begin(), errors.end(), "Config 'custom_favicon' path not found, skipping (nowhere.ico)"),
            errors.end());
  EXPECT_NE(
      std::find(errors.begin(), errors.end(), "CSS path 'custom_css_files' path not found, skipping (missing.css)"),
      errors.end());
  // sp refers to the shared value and is not a copy, so the lock has to be held for as long as sp
  // is used.
  std::shared_lock lock(SP().lock);
  const Json& sp = SP().value;
  // One more than the 316 defaults: readscrub replaces an entry that exists, and molbench/stats is
  // new and goes to the end.
  EXPECT_EQ(sp.size(), 317u);
  EXPECT_EQ(sp.at("readscrub"), Json::parse(R"({"fn": "*.scrub.json"})"));
  EXPECT_EQ((--sp.end()).key(), "molbench/stats");
  // If readscrub had been removed and added again, its index would be near 316; if it were absent,
  // i would end at 317. Both fail the check below.
  std::size_t i = 0;
  for (auto it = sp.begin(); it != sp.end(); ++it, ++i)
    if (it.key() == "readscrub") break;
  EXPECT_LT(i, 200u);  // kept its place
}

TEST_F(UserConfig, CommandLineSettings) {
  LogRecorder logs;
  // Each text is read as YAML by itself, so the broken third one does not stop the others.
  // "title:Quick" lacks the space that YAML wants after the colon and is still taken as key and
  // value. A list under sp is passed over without an error, and the search patterns stay at 316.
  load_cl_config({"title:Quick", "max_table_rows: 9", "{bad: [", "sp: [1, 2]"});
  const Config c = snapshot();
  EXPECT_EQ(c.title, "Quick");
  EXPECT_EQ(c.max_table_rows, 9);
  const auto errors = logs.at(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Could not parse command line config: {bad: [\n", 0), 0u) << errors[0];
  std::shared_lock lock(SP().lock);
  EXPECT_EQ(SP().value.size(), 316u);
}

TEST_F(UserConfig, SampleNameFiles) {
  // The first line gives the button names and, by its three columns, the width that rows must
  // have. The line "only" has a single column and is skipped in silence, while "x\ty" is skipped
  // with a warning. The carriage return and the outer blanks of the last row are trimmed.
  const auto names = here.write("names.tsv", "old\tnew\tother\r\nA\tB\tC\nonly\nx\ty\n D\tE\tF \n");
  LogRecorder logs;
  load_sample_names(names);
  Config c = snapshot();
  EXPECT_EQ(c.sample_names_rename_buttons, (TextList{"old", "new", "other"}));
  EXPECT_EQ(c.sample_names_rename, (std::vector<TextList>{{"A", "B", "C"}, {"D", "E", "F"}}));
  EXPECT_EQ(logs.at(LogLevel::Warn),
            (std::vector<std::string>{"Inconsistent column count in sample names file (skipping): 'x\ty'"}));
  // Only rows of exactly two columns count, so the "c" row is left out. "a" comes twice and the
  // later value wins.
  const auto replace = here.write("replace.tsv", "a\tb\nc\td\te\na\tz\n");
  load_replace_names(replace);
  c = snapshot();
  EXPECT_EQ(c.sample_names_replace, (TextMap{{"a", "z"}}));
  load_sample_names(here.path / "none.tsv");
  // back() needs at least one element, so an empty list has to end the test first.
  ASSERT_FALSE(logs.at(LogLevel::Error).empty());
  EXPECT_EQ(logs.at(LogLevel::Error).back().rfind("Error loading sample names file: ", 0), 0u);
}

TEST_F(UserConfig, ValidationWarnings) {
  // Written straight into the record, so no conversion by set_field stands between these values
  // and the check. ai_retries = 1 is valid and brings no warning, nor does the NaN: comparing NaN
  // with 0 by <= gives false.
  change([](Config& c) {
    c.export_plot_formats = {"png", "jpg", "eps"};
    c.max_table_rows = 0;
    c.ai_retries = 1;
    c.custom_logo_width = 0;
    c.read_count_multiplier = 0.0;
    c.long_read_count_multiplier = -1.0;
    c.base_count_multiplier = std::nan("");
    c.plots_export_font_scale = -0.0000001;
    c.ai_auth_type = "Bearer";
    c.ai_max_completion_tokens = -2;
  });
  LogRecorder logs;
  validate_config();
  // The whole list is compared, so the order of the checks counts, and it is not the order of the
  // assignments above. Each bad format gets its own line and png gets none. Choices are matched by
  // case, hence "Bearer" fails. Numbers are shown without exponent or trailing zeros: -1.0 as -1.
  EXPECT_EQ(logs.at(LogLevel::Warn),
            (std::vector<std::string>{
                R"(Config 'ai_auth_type' = 'Bearer' is invalid. Valid values: ["bearer", "api-key"])",
                R"(Config 'export_plot_formats' contains 'jpg'. Valid: ["png", "svg", "pdf"])",
                R"(Config 'export_plot_formats' contains 'eps'. Valid: ["png", "svg", "pdf"])",
                "Config 'max_table_rows' = 0, should be > 0",
                "Config 'custom_logo_width' = 0, should be > 0",
                "Config 'plots_export_font_scale' = -0.0000001, should be > 0",
                "Config 'read_count_multiplier' = 0, should be > 0",
                "Config 'long_read_count_multiplier' = -1, should be > 0",
                "Config 'ai_max_completion_tokens' = -2, should be > 0",
            }));
}

TEST_F(UserConfig, CoverageThresholds) {
  using Ints = std::vector<std::int32_t>;
  // A module with no entry in kwargs gets the defaults, where the hidden list is not the shown
  // one: it lacks 30.
  EXPECT_EQ(get_cov_thresholds("nothing"), (std::pair<Ints, Ints>{{1, 5, 10, 30, 50}, {1, 5, 10, 50}}));
  change([](Config& c) {
    c.kwargs["empty"] = Json::parse(R"({"general_stats_coverage": []})");
    c.kwargs["given"] =
        Json::parse(R"({"general_stats_coverage": [30, 40], "general_stats_coverage_hidden": [30, 30]})");
    c.kwargs["text"] = "x";
  });
  // An empty list counts as given, so it does not bring back the defaults, and the hidden list
  // follows it.
  EXPECT_EQ(get_cov_thresholds("empty"), (std::pair<Ints, Ints>{{}, {}}));
  // With both lists given each stands for itself, and the repeated 30 is kept.
  EXPECT_EQ(get_cov_thresholds("given"), (std::pair<Ints, Ints>{{30, 40}, {30, 30}}));
  // An entry that is not a mapping is treated as if the module had none.
  EXPECT_EQ(get_cov_thresholds("text"), (std::pair<Ints, Ints>{{1, 5, 10, 30, 50}, {1, 5, 10, 50}}));
}

}  // namespace
}  // namespace orvan::reportfold::config
