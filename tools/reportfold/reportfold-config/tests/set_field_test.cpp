// One key from a loose value, by the rules of its field's kind or its own rule.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "reportfold/config/update.hpp"
#include "support.hpp"

namespace orvan::reportfold::config {
namespace {

// Each case sets one key on a default record and compares the field as written afterwards.
TEST(SetField, RulesByKind) {
  // Where a value is ignored, expected is the field's default: the text "7" leaves max_table_rows
  // at 500.
  struct Case {
    const char* key;
    Json value;
    Json expected;
  };
  // Integers are cut to the field's width, not rejected: 4294967297 is 2^32 + 1 and gives 1, and
  // 257 in verbose gives 257 - 256 = 1. A number beyond the signed 64-bit range, a fraction or a
  // text leaves the integer field alone. Lists keep the elements of the right kind, so ["c_R1", 3,
  // "c1"] closes up to two columns. In nested maps a wrong inner value differs by field:
  // software_versions keeps "tool" with an empty map, while table_columns_placement drops "n".
  const std::vector<Case> cases = {
      {"max_table_rows", 1.5, 500},
      {"max_table_rows", 4294967297LL, 1},
      {"max_table_rows", -3, -3},
      {"max_table_rows", "7", 500},
      {"max_table_rows", Json(18446744073709551615ULL), 500},
      {"read_count_multiplier", 2, 2.0},
      {"read_count_multiplier", "2", 0.000001},
      {"title", "Run", "Run"},
      {"title", nullptr, nullptr},
      {"title", false, nullptr},
      {"title", 5, nullptr},
      {"decimalPoint_format", nullptr, nullptr},
      {"decimalPoint_format", ",", ","},
      {"verbose", true, 1},
      {"verbose", 257, 1},
      {"verbose", "2", 0},
      {"custom_logo_width", "100", nullptr},
      {"custom_logo_width", 120, 120},
      {"force", "true", false},
      {"force", true, true},
      {"template", "dark", "dark"},
      {"run_modules", Json::parse(R"(["a", 3, "b"])"), Json::parse(R"(["a", "b"])")},
      {"run_modules", "a", Json::array()},
      {"module_order", Json::parse(R"(["x", {"y": 1}])"), Json::parse(R"(["x", {"y": 1}])")},
      {"custom_plot_config", nullptr, nullptr},
      {"data_dump_file_write_raw", "no", nullptr},
      {"show_hide_regex", Json::parse("[true, 1, false]"), Json::parse("[true, false]")},
      {"sample_names_rename_buttons", Json::parse(R"(["Original", 2, "Short"])"),
       Json::parse(R"(["Original", "Short"])")},
      {"sample_names_rename_buttons", "Short", Json::array()},
      {"sample_names_rename", Json::parse(R"([["a_R1", "a1"], "b", ["c_R1", 3, "c1"]])"),
       Json::parse(R"([["a_R1", "a1"], ["c_R1", "c1"]])")},
      {"report_section_order", "x", Json::object()},
      {"table_cond_formatting_colours", Json::parse(R"([{"a": "#fff"}, {"b": 1}])"), Json::parse(R"([{"a": "#fff"}])")},
      {"report_header_info", 4, nullptr},
      {"data_format_extensions", Json::parse(R"({"csv": "csv", "x": 1})"), Json::parse(R"({"csv": "csv"})")},
      {"software_versions", Json::parse(R"({"tool": "1.0"})"), Json::parse(R"({"tool": {}})")},
      {"table_columns_placement", Json::parse(R"({"m": {"a": 1, "b": "2"}, "n": 3})"),
       Json::parse(R"({"m": {"a": 1.0}})")},
      {"table_cond_formatting_rules", Json::parse(R"({"c": {"pass": [{"s_eq": "ok"}, 2], "warn": "x"}})"),
       Json::parse(R"({"c": {"pass": [{"s_eq": "ok"}], "warn": []}})")},
  };
  const Config defaults = Config::defaults();
  for (const auto& c : cases) {
    Config record = defaults;
    // Cleared so that only entries from the case can be in the result, whether set_field merges
    // this map or replaces it.
    record.table_cond_formatting_rules.clear();
    set_field(record, c.key, c.value);
    const Json written = record.serialize()[c.key];
    EXPECT_EQ(testing::sorted(written), testing::sorted(c.expected)) << c.key << " <- " << c.value.dump();
    // An integer 2 would compare equal to 2.0, so the kind is checked apart.
    if (c.expected.is_number_float()) {
      EXPECT_TRUE(written.is_number_float()) << c.key;
    }
  }
}

// Whether a second mapping adds to the first or takes its place depends on the key, so both
// behaviours are pinned here by setting each key twice.
TEST(SetField, MapsMergeOrReplaceByKey) {
  Config c = Config::defaults();
  set_field(c, "custom_data", Json::parse(R"({"a": 1, "b": 2})"));
  set_field(c, "custom_data", Json::parse(R"({"b": 3})"));
  EXPECT_EQ(c.custom_data, (ValueMap{{"a", 1}, {"b", 3}}));
  // This one is replaced: "a" from the first call is gone after the second, where custom_data kept
  // it.
  set_field(c, "general_stats_columns", Json::parse(R"({"a": 1, "b": 2})"));
  set_field(c, "general_stats_columns", Json::parse(R"({"b": 3})"));
  EXPECT_EQ(c.general_stats_columns, (ValueMap{{"b", 3}}));
  // Merges like custom_data, and the entry "n" is left out because its value is not a text.
  set_field(c, "sample_names_replace", Json::parse(R"({"x": "y", "n": 1})"));
  set_field(c, "sample_names_replace", Json::parse(R"({"z": "w"})"));
  EXPECT_EQ(c.sample_names_replace, (TextMap{{"x", "y"}, {"z", "w"}}));
}

TEST(SetField, UnrecognisedKeysGoToKwargs) {
  Config c = Config::defaults();
  // The record has a field of this name, but the setting does not reach it: the field stays at 50
  // and the 10 is kept only in kwargs.
  set_field(c, "num_datasets_plot_limit", 10);
  EXPECT_EQ(c.num_datasets_plot_limit, 50);
  EXPECT_EQ(c.kwargs.at("num_datasets_plot_limit"), 10);
  set_field(c, "mymodule", Json::parse(R"({"general_stats_coverage": [1, 2]})"));
  // Values in kwargs are not merged: the second mapping takes the place of the first and
  // general_stats_coverage is lost.
  set_field(c, "mymodule", Json::parse(R"({"other": true})"));
  EXPECT_EQ(c.kwargs.at("mymodule"), Json::parse(R"({"other": true})"));
  // Longer than any recognised key, though it begins like one.
  set_field(c, "max_configurable_table_columns_x", 3);
  EXPECT_EQ(c.kwargs.at("max_configurable_table_columns_x"), 3);
  // kwargs is part of the written record, so equal trees show that the key below went neither to a
  // field nor to kwargs.
  const Json before = c.serialize();
  set_field(c, "version_check_url", "https://example.org");
  EXPECT_EQ(c.serialize(), before);
}

// The record's fields that a setting cannot change: their values come from the defaults, the
// special keys of the mappings and the run itself, so a key of that name is a module's own and is
// kept in kwargs. Every other field is set through its own key and leaves kwargs alone.
TEST(SetField, FieldsThatOnlyKwargsTake) {
  // The loop checks both ways, so a field added to the record must be listed here unless set_field
  // takes its key.
  const std::set<std::string> kept_aside = {
      "version", "creation_date", "script_path", "git_hash", "custom_css_files", "ai_extra_query_options",
      "ai_custom_context_window", "ai_prompt_short", "ai_prompt_full", "ai_reasoning_effort",
      "ai_max_completion_tokens", "ai_extended_thinking", "ai_thinking_budget_tokens", "kestrune_api_url",
      "kestrune_website", "num_datasets_plot_limit", "lineplot_number_of_points_to_hide_markers",
      "barplot_legend_on_bottom", "boxplot_boxpoints", "box_min_threshold_outliers", "box_min_threshold_no_points",
      "violin_downsample_after", "violin_min_threshold_outliers", "violin_min_threshold_no_points",
      "general_stats_helptext", "lint", "modules_dir", "working_dir", "custom_content_modules", "data_dir",
      "plots_dir", "output_fn", "filename", "reportfold_command", "kwargs", "avail_modules", "avail_templates",
      "loaded_user_files", "explicit_user_config_files", "nondefault_config"};
  const Config defaults = Config::defaults();
  for (const auto name : field_names()) {
    Config record = defaults;
    // A text is the wrong kind for many fields, such as max_table_rows. Such a key still counts as
    // recognised: its value is ignored and does not fall through to kwargs.
    set_field(record, name, Json("probe"));
    const bool in_kwargs = record.kwargs.count(std::string(name)) != 0;
    EXPECT_EQ(in_kwargs, kept_aside.count(std::string(name)) != 0) << name;
  }
}

}  // namespace
}  // namespace orvan::reportfold::config
