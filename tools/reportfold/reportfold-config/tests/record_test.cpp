// The record written as a value tree and read back under the strict rules.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reportfold/config/config.hpp"
#include "support.hpp"

namespace orvan::reportfold::config {
namespace {

using testing::sorted;

// A rejected tree is recorded as a failure with the reader's own text. ADD_FAILURE does not leave
// the function, so the caller still gets a Config{} to go on with and its later checks run too.
Config read_ok(Json tree) {
  auto result = Config::from_value(std::move(tree));
  if (auto* e = std::get_if<ReadError>(&result)) ADD_FAILURE() << e->text;
  return std::holds_alternative<Config>(result) ? std::get<Config>(std::move(result)) : Config{};
}

// Gives back the error alone; nullopt means the tree was accepted, and the record built from it is
// dropped. Callers check the optional before they look at kind or text.
std::optional<ReadError> read_error(Json tree) {
  auto result = Config::from_value(std::move(tree));
  if (auto* e = std::get_if<ReadError>(&result)) return *e;
  return std::nullopt;
}

TEST(ConfigRecord, DefaultRecordWritesEveryFieldInDeclarationOrder) {
  const Json tree = Config::defaults().serialize();
  ASSERT_TRUE(tree.is_object());
  ASSERT_EQ(tree.size(), 176u);
  // Json has to keep insertion order for this: with sorted keys "version" could not come first, as
  // "template" sorts before it.
  EXPECT_EQ(tree.begin().key(), "version");
  EXPECT_EQ((--tree.end()).key(), "nondefault_config");
  std::size_t i = 0;
  // Walks both lists in step, so a field written out of place fails even when the set of keys is
  // right.
  for (auto it = tree.begin(); it != tree.end(); ++it, ++i) EXPECT_EQ(it.key(), field_names()[i]);
  EXPECT_TRUE(tree["title"].is_null());
  EXPECT_EQ(tree["custom_css_files"], Json::array());
  EXPECT_EQ(tree["table_columns_visible"], Json::object());
  EXPECT_EQ(tree["boxplot_boxpoints"], "outliers");
  EXPECT_EQ(tree["violin_downsample_after"], 1000);
  // The library compares numbers across kinds, so 1 equals 1.0; the kind needs a check of its own
  // beside the value.
  EXPECT_TRUE(tree["read_count_multiplier"].is_number_float());
  EXPECT_EQ(tree["read_count_multiplier"].get<double>(), 0.000001);
  EXPECT_TRUE(tree.contains("decimalPoint_format"));
  EXPECT_TRUE(tree.contains("thousandsSep_format"));
  // This key is a C++ keyword, so no member can bear the name and the written key has to be given
  // separately.
  EXPECT_TRUE(tree.contains("template"));
  EXPECT_EQ(tree["loaded_user_files"], Json::array());
  EXPECT_EQ(tree["explicit_user_config_files"], Json::array());
}

// NaN and infinity become null in the tree itself, not only when it is dumped as text. Such a
// record does not read back: ValuesByClass shows null rejected for read_count_multiplier.
TEST(ConfigRecord, SpecialValuesAreWrittenByTheirKind) {
  Config c = Config::base();
  c.read_count_multiplier = std::numeric_limits<double>::quiet_NaN();
  c.base_count_multiplier = std::numeric_limits<double>::infinity();
  c.prepend_dirs_depth = -7;
  c.use_filename_as_sample_name = Json::array({"readlens/data", "taxsorter"});
  Json tree = c.serialize();
  EXPECT_TRUE(tree["read_count_multiplier"].is_null());
  EXPECT_TRUE(tree["base_count_multiplier"].is_null());
  EXPECT_EQ(tree["prepend_dirs_depth"], -7);
  EXPECT_EQ(tree["use_filename_as_sample_name"], Json::array({"readlens/data", "taxsorter"}));
  // The field holds either a list of texts or a flag, and each is written as it stands.
  c.use_filename_as_sample_name = false;
  EXPECT_EQ(c.serialize()["use_filename_as_sample_name"], false);
}

TEST(ConfigRecord, PathThatIsNotUtf8CannotBeWritten) {
  Config c = Config::base();
  c.loaded_user_files.insert(std::filesystem::path("/tmp/bad\xff.yaml"));
  try {
    (void)c.serialize();
    // Reached only when nothing was thrown. The handler takes std::runtime_error, from which the
    // JSON library's own exceptions do not derive, so an error raised by that library would not
    // satisfy this test.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "path contains invalid UTF-8 characters");
  }
}

TEST(ConfigRecord, RoundTripThroughTheValueTree) {
  // title, verbose and custom_logo_width get values other than their defaults, so a field that
  // reading dropped or reset would show as a difference.
  Config c = Config::defaults();
  c.title = "Run 12";
  c.verbose = 3;
  c.custom_logo_width = -4;
  c.table_columns_placement["mod"]["col"] = 900.5;
  c.loaded_user_files.insert("/a/b.yaml");
  c.show_hide_regex = {true, false};
  const Json tree = c.serialize();
  const Config back = read_ok(tree);
  EXPECT_EQ(sorted(back.serialize()), sorted(tree));
}

// Keys are matched whole and by case. An unknown key gives a result that tests as false, while
// "version" is found at index 0, so the result itself has to be tested and not the number in it.
TEST(ConfigRecord, FieldIndexMatchesExactKeysOnly) {
  EXPECT_EQ(Config::field_index("version"), 0u);
  EXPECT_EQ(Config::field_index("template"), 19u);
  EXPECT_EQ(Config::field_index("decimalPoint_format"), 101u);
  EXPECT_EQ(Config::field_index("nondefault_config"), 175u);
  for (const char* key : {"", "Version", "version ", "versio", "decimalpoint_format", "template_"})
    EXPECT_FALSE(Config::field_index(key)) << key;
}

// Entries are read in the order of the object, and the first wrong value is the error reported;
// missing fields come after that. So a tree without `creation_date` whose max_table_rows is "5"
// gives a Type error, not MissingField.
TEST(ConfigRecord, ObjectFormReportsTheFirstProblem) {
  const Json full = Config::defaults().serialize();
  struct Case {
    const char* name;
    Json tree;
    ReadErrorKind kind;
    const char* needle;
  };
  Json only_version = Json::object({{"version", "1.19"}});
  Json wrong_then_missing = full;
  wrong_then_missing.erase("creation_date");
  wrong_then_missing["max_table_rows"] = "5";
  Json two_wrong = full;
  // Assigning to a key that exists keeps its place in the object, so the boolean is met before the
  // integer whatever the order of these two lines.
  two_wrong["show_analysis_paths"] = 1;  // field 9, earlier in the object
  two_wrong["max_table_rows"] = 5.0;     // field 92
  Json case_variant = full;
  case_variant.erase("version");
  // Neither spelling counts as `version`, and as unknown keys they bring no error of their own;
  // what is reported is the absent field.
  case_variant["Version"] = "1.19";
  case_variant["version "] = 5;
  const std::vector<Case> cases = {
      {"empty object", Json::object(), ReadErrorKind::MissingField, "`version`"},
      {"only version", only_version, ReadErrorKind::MissingField, "`creation_date`"},
      {"wrong before missing", wrong_then_missing, ReadErrorKind::Type, "expected a 32-bit integer"},
      {"first wrong value", two_wrong, ReadErrorKind::Type, "expected a boolean"},
      {"key spelt otherwise", case_variant, ReadErrorKind::MissingField, "`version`"},
  };
  for (const auto& c : cases) {
    const auto e = read_error(c.tree);
    // The checks below dereference e, so a tree that was accepted has to end the test here.
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->kind, c.kind) << c.name << ": " << e->text;
    EXPECT_NE(e->text.find(c.needle), std::string::npos) << c.name << ": " << e->text;
  }
}

// Finds the optional keys by trial: a key is optional when the tree still reads without it. Keys
// found so are also taken out of the tree, which leaves the required ones, 176 - 37 = 139.
TEST(ConfigRecord, RequiredKeysAloneGiveEveryOptionalAbsent) {
  Json tree = Config::defaults().serialize();
  std::size_t optional_count = 0;
  for (const auto& key : field_names()) {
    // The probe starts from the tree as already reduced. Only optional keys have left it, so an
    // error can come only from the key erased here.
    Json probe = tree;
    probe.erase(std::string(key));
    if (!read_error(probe)) {
      ++optional_count;
      tree.erase(std::string(key));
    }
  }
  EXPECT_EQ(optional_count, 37u);
  EXPECT_EQ(tree.size(), 139u);
  const Config c = read_ok(tree);
  // An absent key is not filled from the defaults: this field is "outliers" in the default record
  // and violin_downsample_after is 1000, yet both are empty here.
  EXPECT_FALSE(c.boxplot_boxpoints);
  EXPECT_FALSE(c.violin_downsample_after);
  EXPECT_FALSE(c.data_dump_file_write_raw);
  EXPECT_FALSE(c.title);
}

// One field set to one value: accepted (with what is stored) or rejected with the kind of error.
TEST(ConfigRecord, ValuesByClass) {
  // A nullopt error means the value is accepted. Rejected rows leave stored as {}, which is not
  // looked at.
  struct Case {
    const char* key;
    Json value;
    std::optional<ReadErrorKind> error;
    Json stored;  // the field as written back, when accepted
  };
  // Kind is judged before range: 5.0 is a Type error for an integer field though it is whole,
  // while 2147483648, one above the 32-bit maximum, is a Range error. verbose takes 0 to 255. The
  // other way round is allowed, so an integer 1 in a floating-point field is stored as 1.0. One
  // bad element rejects a whole list, and a path given twice is stored once.
  const std::vector<Case> cases = {
      {"title", nullptr, std::nullopt, nullptr},
      {"version", nullptr, ReadErrorKind::Type, {}},
      {"custom_plot_config", nullptr, std::nullopt, nullptr},
      {"ai_extra_query_options", nullptr, std::nullopt, nullptr},
      {"max_table_rows", 2147483647, std::nullopt, 2147483647},
      {"max_table_rows", -2147483648LL, std::nullopt, -2147483648LL},
      {"max_table_rows", 2147483648LL, ReadErrorKind::Range, {}},
      {"max_table_rows", 5.0, ReadErrorKind::Type, {}},
      {"max_table_rows", "5", ReadErrorKind::Type, {}},
      {"verbose", 255, std::nullopt, 255},
      {"verbose", 256, ReadErrorKind::Range, {}},
      {"verbose", -1, ReadErrorKind::Range, {}},
      {"verbose", 1.0, ReadErrorKind::Type, {}},
      {"read_count_multiplier", 1, std::nullopt, 1.0},
      {"read_count_multiplier", -3, std::nullopt, -3.0},
      {"read_count_multiplier", nullptr, ReadErrorKind::Type, {}},
      {"read_count_multiplier", "1", ReadErrorKind::Type, {}},
      {"show_analysis_paths", "true", ReadErrorKind::Type, {}},
      {"show_analysis_paths", 1, ReadErrorKind::Type, {}},
      {"show_analysis_paths", nullptr, ReadErrorKind::Type, {}},
      {"custom_css_files", "a.css", ReadErrorKind::Type, {}},
      {"custom_css_files", Json::array(), std::nullopt, Json::array()},
      {"custom_css_files", Json::array({"a.css", 3}), ReadErrorKind::Type, {}},
      {"loaded_user_files", Json::array({"/x/a.yaml", "/x/a.yaml"}), std::nullopt, Json::array({"/x/a.yaml"})},
      {"loaded_user_files", Json::array({1}), ReadErrorKind::Type, {}},
      {"report_header_info", Json::parse(R"([{"Lab": "North"}])"), std::nullopt, Json::parse(R"([{"Lab": "North"}])")},
      {"report_header_info", Json::parse(R"([{"Lab": 5}])"), ReadErrorKind::Type, {}},
      {"report_header_info", nullptr, std::nullopt, nullptr},
      {"table_columns_placement", Json::parse(R"({"m": {"c": 900}})"), std::nullopt,
       Json::parse(R"({"m": {"c": 900.0}})")},
      {"table_columns_placement", Json::parse(R"({"m": {"c": "900"}})"), ReadErrorKind::Type, {}},
      {"show_hide_regex", Json::parse("[true, 1]"), ReadErrorKind::Type, {}},
      {"sample_names_rename", Json::parse(R"([["a", "b"], ["c"]])"), std::nullopt,
       Json::parse(R"([["a", "b"], ["c"]])")},
      {"table_cond_formatting_rules", Json::parse(R"({"a": {"pass": [{"s_eq": 1}]}})"), std::nullopt,
       Json::parse(R"({"a": {"pass": [{"s_eq": 1}]}})")},
      {"table_cond_formatting_rules", Json::parse(R"({"a": {"pass": [5]}})"), ReadErrorKind::Type, {}},
  };
  const Json full = Config::defaults().serialize();
  for (const auto& c : cases) {
    Json tree = full;
    // Only this value differs from a tree that reads well, so an error must come from it. The key
    // has to be a field name, since operator[] would append any other key as a new entry.
    tree[c.key] = c.value;
    auto result = Config::from_value(tree);
    if (c.error) {
      ASSERT_TRUE(std::holds_alternative<ReadError>(result)) << c.key << " " << c.value.dump();
      EXPECT_EQ(std::get<ReadError>(result).kind, *c.error) << c.key << " " << c.value.dump();
    } else {
      // The error text is fetched only if the assertion fails, which is when the variant holds a
      // ReadError; on success the streamed part is not evaluated.
      ASSERT_TRUE(std::holds_alternative<Config>(result)) << c.key << " " << std::get<ReadError>(result).text;
      const Json back = std::get<Config>(result).serialize()[c.key];
      EXPECT_EQ(back, c.stored) << c.key;
      if (c.stored.is_number_float()) {
        EXPECT_TRUE(back.is_number_float()) << c.key;
      }
    }
  }
}

// The array holds the bare values in declaration order, so the position stands for the key. An
// absent optional has to be present as null to keep later values in their places.
TEST(ConfigRecord, ArrayFormReadsByPosition) {
  const Json object = Config::defaults().serialize();
  Json array = Json::array();
  for (auto it = object.begin(); it != object.end(); ++it) array.push_back(it.value());
  EXPECT_EQ(sorted(read_ok(array).serialize()), sorted(object));

  // The number in the message is the length that was given: 175 here, 177 for the long array and 0
  // for the empty one, where 176 values are needed.
  Json short_array = array;
  short_array.erase(short_array.end() - 1);
  auto e = read_error(short_array);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, ReadErrorKind::Length);
  EXPECT_NE(e->text.find("175"), std::string::npos) << e->text;

  Json long_array = array;
  long_array.push_back(1);
  e = read_error(long_array);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, ReadErrorKind::Length);
  EXPECT_NE(e->text.find("177"), std::string::npos) << e->text;

  e = read_error(Json::array());
  ASSERT_TRUE(e);
  EXPECT_NE(e->text.find("length 0"), std::string::npos) << e->text;

  // Values are read before the missing end is noticed, so the text at position 9, a boolean field,
  // is reported and not the length.
  Json wrong_and_short = short_array;
  wrong_and_short[9] = "yes";
  e = read_error(wrong_and_short);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, ReadErrorKind::Type);
}

// Null is not taken as an empty record: a tree that is neither object nor array fails by its kind
// before any field is looked for.
TEST(ConfigRecord, ScalarTreesAreTypeErrors) {
  for (const Json& tree : {Json(nullptr), Json(true), Json(3), Json("config")}) {
    const auto e = read_error(tree);
    ASSERT_TRUE(e) << tree.dump();
    EXPECT_EQ(e->kind, ReadErrorKind::Type);
  }
}

}  // namespace
}  // namespace orvan::reportfold::config
