/*
 * Holds the settings as plain typed members with their initial values in place, and declares how
 * they travel to and from a value tree. A record goes out through serialize and comes back through
 * from_value, which hands over either a complete record or a ReadError. Both walk one table of
 * fields built in config_record.cpp, and field_index and field_names read their numbers and keys
 * from that same table. Member, key and position therefore have to stay in step when a setting is
 * added, moved or removed. The record carries no lock of its own, so sharing it between threads is
 * the holder's concern.
 */
#pragma once

// The aggregator's configuration record: 176 settings in a fixed declaration order, which is also
// the order of the keys when the record is written as a value tree and the field numbers 0 to 175.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "reportfold/config/value.hpp"

namespace orvan::reportfold::config {

using TextList = std::vector<std::string>;
using FlagList = std::vector<bool>;
using ValueList = std::vector<Json>;
using TextMap = std::unordered_map<std::string, std::string>;
using ValueMap = std::unordered_map<std::string, Json>;
// Paths compare by components; the set's order carries no meaning.
using PathSet = std::set<std::filesystem::path>;

// Sizes the field table in config_record.cpp and bounds the loops over it. A new member needs this
// number raised, a line at the same place in config_fields.def, and the "176 elements" message
// there changed. A table with more entries than this does not compile; one with fewer would
// compile and end in entries with null function pointers.
constexpr std::size_t kFieldCount = 176;

// Type and Range can come from either form of input. Length arises only when the record is read
// from an array, MissingField and DuplicateField only when it is read from an object.
enum class ReadErrorKind { Type, Range, Length, MissingField, DuplicateField };

// Why a value tree could not be read back into a record.
struct ReadError {
  ReadErrorKind kind;
  // A complete message. Type and Range texts describe the value but not its key: 300 for verbose
  // reports integer 300 and "an 8-bit unsigned integer" without saying verbose.
  std::string text;
};

// A plain Config has just the initialisers below; from_value starts from such a record too. An
// optional member is written as null when empty, and may be null or absent when read from an
// object. Any other member must be present there, even if its initialiser would have done.
struct Config {
  std::string version{"1.19"};
  std::optional<std::string> title{};
  std::string creation_date{};  // Config::base
  std::string script_path{};    // Config::base
  std::optional<std::string> git_hash{};
  std::optional<std::string> subtitle{};
  std::optional<std::string> intro_text{};
  std::optional<std::string> report_comment{};
  // Absent and empty differ: no value is written as null, a list without entries as an empty
  // array.
  std::optional<std::vector<TextMap>> report_header_info{};
  bool show_analysis_paths{true};
  bool show_analysis_time{true};
  std::optional<std::string> custom_logo{};
  std::optional<std::string> custom_logo_dark{};
  std::optional<std::string> custom_logo_url{};
  std::optional<std::string> custom_logo_title{};
  std::optional<std::int32_t> custom_logo_width{};
  std::optional<std::string> custom_favicon{};
  TextList custom_css_files{};
  bool simple_output{false};
  // The trailing underscore is there because template is a C++ keyword. The field table takes
  // member name and key separately for such cases.
  std::string template_{"default"};  // key "template"
  bool template_dark_mode{true};
  std::optional<std::string> plot_font_family{};
  bool profile_runtime{false};
  bool profile_memory{false};
  std::optional<std::string> pandoc_template{};
  // Factor, prefix and description belong together: 25,000,000 times 0.000001 is 25, which fits
  // "M" and "millions". Changing one alone makes the label disagree with the number.
  double read_count_multiplier{0.000001};
  std::string read_count_prefix{"M"};
  std::string read_count_desc{"millions"};
  double long_read_count_multiplier{0.001};
  std::string long_read_count_prefix{"K"};
  std::string long_read_count_desc{"thousands"};
  double base_count_multiplier{0.000001};
  std::string base_count_prefix{"Mb"};
  std::string base_count_desc{"millions"};
  std::string output_fn_name{"reportfold_report.html"};
  std::string data_dir_name{"reportfold_data"};
  std::string plots_dir_name{"reportfold_plots"};
  std::string data_format{"tsv"};
  bool force{false};
  // Strict reading accepts 0 to 255 and refuses anything else instead of wrapping it.
  std::uint8_t verbose{0};
  bool no_ansi{false};
  bool quiet{false};
  bool prepend_dirs{false};
  std::int32_t prepend_dirs_depth{0};
  std::string prepend_dirs_sep{};  // Config::base
  bool file_list{false};
  bool require_logs{false};
  bool make_data_dir{true};
  bool zip_data_dir{false};
  bool data_dump_file{true};
  // Three states: true, false and empty. The initial true does not stand in for a missing key,
  // since from_value clears an optional field that the object leaves out.
  std::optional<bool> data_dump_file_write_raw{true};
  std::optional<std::string> megaqc_url{};
  std::optional<std::string> megaqc_access_token{};
  std::int32_t megaqc_timeout{30};
  bool export_plots{false};
  std::int32_t export_plots_timeout{60};
  bool make_report{true};
  bool make_pdf{false};
  bool ai_summary{false};
  bool ai_summary_full{false};
  std::string ai_provider{"kestrune"};
  std::optional<std::string> ai_model{};
  std::optional<std::string> ai_custom_endpoint{};
  std::optional<std::string> ai_auth_type{};
  std::int32_t ai_retries{3};
  // A null inside the holder does not survive writing and reading: it is written as null, which
  // reads back as an empty optional.
  std::optional<JsonValue> ai_extra_query_options{};
  std::optional<std::int32_t> ai_custom_context_window{};
  std::optional<std::string> ai_prompt_short{};
  std::optional<std::string> ai_prompt_full{};
  bool no_ai{false};
  bool ai_anonymize_samples{false};
  std::optional<std::string> ai_reasoning_effort{};
  std::optional<std::int32_t> ai_max_completion_tokens{};
  bool ai_extended_thinking{false};
  std::optional<std::int32_t> ai_thinking_budget_tokens{};
  std::string kestrune_api_url{};  // Config::base
  std::string kestrune_website{};  // Config::base
  bool plots_force_flat{false};
  double plots_export_font_scale{1.0};
  bool plots_force_interactive{false};
  std::int32_t plots_flat_numseries{100};
  std::int32_t plots_defer_loading_numseries{25};
  std::int32_t num_datasets_plot_limit{50};
  std::int32_t lineplot_number_of_points_to_hide_markers{500};
  bool barplot_legend_on_bottom{true};
  // Holds any kind of value, with a text as the start value. An object without this key yields an
  // empty optional, not "outliers".
  std::optional<JsonValue> boxplot_boxpoints{JsonValue::of_text("outliers")};
  std::int32_t box_min_threshold_outliers{5};
  std::int32_t box_min_threshold_no_points{1};
  std::optional<std::int32_t> violin_downsample_after{1000};
  std::int32_t violin_min_threshold_outliers{5};
  std::int32_t violin_min_threshold_no_points{1};
  bool collapse_tables{true};
  std::int32_t max_table_rows{500};
  std::int32_t max_configurable_table_columns{80};
  ValueMap general_stats_columns{};
  std::string general_stats_helptext{""};
  ValueMap table_columns_visible{};
  // Two levels of keys down to a number. Whole numbers are accepted and stored as doubles, so 900
  // is written back as a floating-point value.
  std::unordered_map<std::string, std::unordered_map<std::string, double>> table_columns_placement{};
  ValueMap table_columns_name{};
  std::vector<TextMap> table_cond_formatting_colours{};  // Config::base
  // Three levels of keys, then a list of maps. The maps are unordered, so document order survives
  // only in the lists and inside the Json values.
  std::unordered_map<std::string, std::unordered_map<std::string, std::vector<ValueMap>>>
      table_cond_formatting_rules{};  // Config::base
  std::optional<std::string> decimalPoint_format{};
  std::optional<std::string> thousandsSep_format{};
  TextList remove_sections{};
  TextMap section_comments{};
  ValueMap section_status_checks{};
  bool lint{false};
  bool strict{false};
  bool development{false};
  // Holds JSON null when default-constructed. Not being optional, its key has to be present for
  // from_value, though null is an acceptable value for it.
  JsonValue custom_plot_config{};          // Config::base
  JsonValue custom_table_header_config{};  // Config::base
  std::unordered_map<std::string, std::unordered_map<std::string, TextList>> software_versions{};
  bool ignore_symlinks{false};
  bool ignore_images{true};
  TextList fn_ignore_dirs{};   // Config::base
  TextList fn_ignore_paths{};  // Config::base
  TextList sample_names_ignore{};
  TextList sample_names_ignore_re{};
  TextList sample_names_only_include{};
  TextList sample_names_only_include_re{};
  TextList sample_names_rename_buttons{};
  TextMap sample_names_replace{};
  bool sample_names_replace_regex{false};
  bool sample_names_replace_exact{false};
  bool sample_names_replace_complete{false};
  std::vector<TextList> sample_names_rename{};
  TextList show_hide_buttons{};
  ValueList show_hide_patterns{};
  FlagList show_hide_regex{};
  TextList show_hide_mode{};
  TextList highlight_patterns{};
  TextList highlight_colors{};
  bool highlight_regex{false};
  bool no_version_check{false};
  // The 32-bit type caps this at 2,147,483,647; a larger number is a Range error when read
  // strictly.
  std::int32_t log_filesize_limit{50000000};
  std::int32_t filesearch_lines_limit{1000};
  bool report_readerrors{false};
  bool skip_generalstats{false};
  bool skip_versions_section{false};
  bool disable_version_detection{false};
  std::string versions_table_group_header{"Group"};
  TextMap data_format_extensions{};  // Config::base
  TextList export_plot_formats{};    // Config::base
  TextList filesearch_file_shared{};
  JsonValue custom_content{};  // Config::base
  bool fn_clean_sample_names{true};
  // Set explicitly because a default-constructed holder would be null, not false.
  JsonValue use_filename_as_sample_name = JsonValue::of_bool(false);
  ValueList fn_clean_exts{};   // Config::base
  TextList fn_clean_trim{};    // Config::base
  TextList fn_ignore_files{};  // Config::base
  ValueList top_modules{};
  ValueList module_order{};  // Config::base
  std::optional<bool> preserve_module_raw_data{};
  std::unordered_map<std::string, ValueList> table_sample_merge{};
  std::string parquet_format{"long"};
  std::string modules_dir{""};
  std::string working_dir{""};
  TextList analysis_dir{};
  std::string output_dir{""};
  TextList run_modules{};
  TextList custom_content_modules{};
  TextList exclude_modules{};
  std::optional<std::string> data_dir{};
  std::optional<std::string> plots_dir{};
  ValueMap custom_data{};
  ValueMap report_section_order{};
  std::optional<std::string> output_fn{};
  std::optional<std::string> filename{};
  std::optional<std::string> reportfold_command{};
  bool megaqc_upload{false};
  // Keys unknown to set_field are kept here, but from_value does not do the same: it skips unknown
  // keys without storing them.
  ValueMap kwargs{};
  TextList avail_modules{};
  TextList avail_templates{};
  // Written as an array of texts in path order; equal paths in the input collapse into one entry.
  PathSet loaded_user_files{};
  PathSet explicit_user_config_files{};
  ValueMap nondefault_config{};

  // Out of line: copying or destroying the record's values needs the whole JSON library.
  Config();
  // Copies are deep, including the values held by JsonValue members, so a copy can be changed
  // without touching its source.
  Config(const Config& other);
  // Not noexcept, since moving a JsonValue allocates a new holder. A std::vector of records would
  // therefore copy them when it grows.
  Config(Config&& other);
  Config& operator=(const Config& other);
  Config& operator=(Config&& other);
  ~Config();

  // Every field at its built-in value (no document overlay yet).
  static Config base();
  // The default record: the base overlaid by the embedded defaults document.
  static Config defaults();

  // The record as a value tree, keys in declaration order. Throws std::runtime_error when a path
  // cannot be written as text.
  Json serialize() const;

  // Strict reading of a whole record from a value tree (object by key, or array by position).
  static std::variant<Config, ReadError> from_value(Json value);

  // The field number of a key (exact bytes), or nothing.
  static std::optional<std::size_t> field_index(std::string_view key);
};

// The keys in declaration order.
const std::vector<std::string_view>& field_names();

}  // namespace orvan::reportfold::config
