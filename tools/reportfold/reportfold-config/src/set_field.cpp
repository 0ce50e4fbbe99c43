// One configuration key from a loose value: by the kind of its field, or by the key's own rule.

#include <functional>
#include <limits>
#include <type_traits>
#include <unordered_map>

#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/config/update.hpp"

namespace orvan::reportfold::config {
namespace {

// A negative integer or a non-negative one that fits a signed 64-bit number.
std::optional<std::int64_t> integer_value(const Json& v) {
  // Unsigned is tested first because is_number_integer is also true for unsigned values.
  // 9223372036854775808 is one too large and gives no value, as does any floating number, even
  // 5.0.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

// Keeps the low 32 bits and does not clamp: 4294967301 becomes 5, and 2147483648 becomes
// -2147483648.
std::int32_t low32(std::int64_t n) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(n)); }

// The value must be a number, which the callers check first; get<double> throws on other kinds.
// Integers beyond 2^53 may be rounded.
double as_double(const Json& v) {
  if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
  return v.get<double>();
}

// All or nothing: {"a": "x", "b": 1} gives no map at all, because one item is not text.
std::optional<TextMap> text_map(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  TextMap out;
  for (const auto& [key, item] : v.items()) {
    if (!item.is_string()) return std::nullopt;
    out[key] = item.get<std::string>();
  }
  return out;
}

// Entries that text_map refuses are left out, so the result can be shorter than the array.
std::vector<TextMap> text_maps(const Json& array) {
  std::vector<TextMap> out;
  for (const auto& item : array)
    if (auto m = text_map(item)) out.push_back(std::move(*m));
  return out;
}

// Items that are not text are left out and later ones move up: ["a", 1, "b"] gives ["a", "b"].
TextList texts(const Json& array) {
  TextList out;
  for (const auto& item : array)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

// The rule of a field's kind.
template <auto M>
void by_kind(Config& c, const Json& v) {
  // The member pointer is a template argument, so each field gets its own function and the branch
  // is picked from the field's type at compile time. In general a value of the wrong kind leaves
  // the field as it was; optional texts and raw JSON fields differ.
  auto& field = c.*M;
  using T = std::remove_cvref_t<decltype(field)>;
  if constexpr (std::is_same_v<T, bool>) {
    if (v.is_boolean()) field = v.get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (v.is_string()) field = v.get<std::string>();
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    // Anything but text, null included, clears the optional, which lets a configuration file
    // remove an earlier setting.
    if (v.is_string())
      field = v.get<std::string>();
    else
      field.reset();
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    if (auto n = integer_value(v)) field = low32(*n);
  } else if constexpr (std::is_same_v<T, double>) {
    if (v.is_number()) field = as_double(v);
  } else if constexpr (std::is_same_v<T, TextList>) {
    if (v.is_array()) field = texts(v);
  } else if constexpr (std::is_same_v<T, ValueList>) {
    // Elements are kept whatever their kind, unlike a TextList, which loses those that are not
    // text.
    if (v.is_array()) field = ValueList(v.begin(), v.end());
  } else if constexpr (std::is_same_v<T, Json> || std::is_same_v<T, JsonValue>) {
    field = v;
  } else {
    // The condition depends on T, so it fails only when a field of an unlisted type is
    // instantiated. A new field type needs its own branch above or a setter of its own in the
    // table.
    static_assert(sizeof(T) == 0, "field kind without a rule");
  }
}

using Setter = void (*)(Config&, const Json&);

// Maps a key to its setter, built at the first call. The keys are views of string literals, so
// they outlive the table. Captureless lambdas and by_kind instances both convert to the plain
// function pointer. K takes key and member from one name, so a member named differently, such as
// template_, is entered by hand. emplace keeps the first entry if a key is listed twice.
const std::unordered_map<std::string_view, Setter>& setters() {
  static const std::unordered_map<std::string_view, Setter> table = [] {
    std::unordered_map<std::string_view, Setter> t;
    // clang-format off
#define K(name) t.emplace(#name, &by_kind<&Config::name>);
    // flags
    K(force) K(quiet) K(no_ai) K(strict) K(no_ansi) K(make_pdf) K(file_list) K(ai_summary) K(make_report)
    K(development) K(prepend_dirs) K(require_logs) K(zip_data_dir) K(export_plots) K(simple_output)
    K(make_data_dir) K(ignore_images) K(megaqc_upload) K(profile_memory) K(data_dump_file) K(profile_runtime)
    K(ai_summary_full) K(collapse_tables) K(ignore_symlinks) K(highlight_regex) K(plots_force_flat)
    K(no_version_check) K(report_readerrors) K(skip_generalstats) K(show_analysis_time) K(template_dark_mode)
    K(show_analysis_paths) K(ai_anonymize_samples) K(fn_clean_sample_names) K(skip_versions_section)
    K(plots_force_interactive) K(disable_version_detection) K(sample_names_replace_regex)
    K(sample_names_replace_exact) K(sample_names_replace_complete)
    // texts
    t.emplace("template", &by_kind<&Config::template_>);
    K(output_dir) K(data_format) K(ai_provider) K(data_dir_name) K(output_fn_name) K(plots_dir_name)
    K(parquet_format) K(read_count_desc) K(base_count_desc) K(prepend_dirs_sep) K(read_count_prefix)
    K(base_count_prefix) K(long_read_count_desc) K(long_read_count_prefix) K(versions_table_group_header)
    // optional texts, cleared by other values
    K(title) K(subtitle) K(ai_model) K(intro_text) K(megaqc_url) K(custom_logo) K(ai_auth_type)
    K(report_comment) K(custom_favicon) K(custom_logo_url) K(pandoc_template) K(custom_logo_dark)
    K(plot_font_family) K(custom_logo_title) K(ai_custom_endpoint) K(megaqc_access_token)
    // 32-bit integers
    K(ai_retries) K(megaqc_timeout) K(max_table_rows) K(prepend_dirs_depth) K(log_filesize_limit)
    K(export_plots_timeout) K(plots_flat_numseries) K(filesearch_lines_limit) K(plots_defer_loading_numseries)
    K(max_configurable_table_columns)
    // doubles
    K(read_count_multiplier) K(base_count_multiplier) K(long_read_count_multiplier) K(plots_export_font_scale)
    // lists of texts
    K(run_modules) K(analysis_dir) K(fn_clean_trim) K(fn_ignore_dirs) K(show_hide_mode) K(fn_ignore_files)
    K(fn_ignore_paths) K(exclude_modules) K(remove_sections) K(highlight_colors) K(show_hide_buttons)
    K(highlight_patterns) K(sample_names_ignore) K(export_plot_formats) K(sample_names_ignore_re)
    K(filesearch_file_shared) K(sample_names_only_include) K(sample_names_only_include_re)
    // lists of values
    K(top_modules) K(module_order) K(fn_clean_exts) K(show_hide_patterns)
    // values
    K(custom_content) K(custom_plot_config) K(custom_table_header_config) K(use_filename_as_sample_name)
#undef K
        // clang-format on

        t.emplace("version_check_url", [](Config&, const Json&) {});
    // A boolean becomes 1 or 0, while an integer keeps its low 8 bits: 300 becomes 44 and -1
    // becomes 255. Other kinds change nothing.
    t.emplace("verbose", [](Config& c, const Json& v) {
      if (v.is_boolean())
        c.verbose = v.get<bool>() ? 1 : 0;
      else if (auto n = integer_value(v))
        c.verbose = static_cast<std::uint8_t>(static_cast<std::uint64_t>(*n));
    });
    // A value that is not an integer clears the width, where the plain 32-bit fields would keep
    // their old number.
    t.emplace("custom_logo_width", [](Config& c, const Json& v) {
      if (auto n = integer_value(v))
        c.custom_logo_width = low32(*n);
      else
        c.custom_logo_width.reset();
    });
    // Unlike the optional texts above, this setting and the next keep their old value when given
    // something that is not text.
    t.emplace("decimalPoint_format", [](Config& c, const Json& v) {
      if (v.is_string()) c.decimalPoint_format = v.get<std::string>();
    });
    t.emplace("thousandsSep_format", [](Config& c, const Json& v) {
      if (v.is_string()) c.thousandsSep_format = v.get<std::string>();
    });
    // Three states: true, false and unset. Any value that is not a boolean returns the field to
    // unset.
    t.emplace("data_dump_file_write_raw", [](Config& c, const Json& v) {
      if (v.is_boolean())
        c.data_dump_file_write_raw = v.get<bool>();
      else
        c.data_dump_file_write_raw.reset();
    });
    t.emplace("preserve_module_raw_data", [](Config& c, const Json& v) {
      if (v.is_boolean())
        c.preserve_module_raw_data = v.get<bool>();
      else
        c.preserve_module_raw_data.reset();
    });
    // An array replaces the list, and items that are not booleans are dropped, which moves later
    // ones to a lower position.
    t.emplace("show_hide_regex", [](Config& c, const Json& v) {
      if (!v.is_array()) return;
      c.show_hide_regex.clear();
      for (const auto& item : v)
        if (item.is_boolean()) c.show_hide_regex.push_back(item.get<bool>());
    });
    // The page's rename buttons and their rows of names, as a configuration file gives them: a
    // list of labels and a list of rows (the name as found, then one name per later button).
    t.emplace("sample_names_rename_buttons", [](Config& c, const Json& v) {
      if (v.is_array()) c.sample_names_rename_buttons = texts(v);
    });
    // The new rows replace all old ones. A row that is not a list is dropped, and cells that are
    // not text are left out of their row.
    t.emplace("sample_names_rename", [](Config& c, const Json& v) {
      if (!v.is_array()) return;
      c.sample_names_rename.clear();
      for (const auto& row : v)
        if (row.is_array()) c.sample_names_rename.push_back(texts(row));
    });
    t.emplace("table_cond_formatting_colours", [](Config& c, const Json& v) {
      if (v.is_array()) c.table_cond_formatting_colours = text_maps(v);
    });
    // Differs from the colours above: a value that is not a list clears the field.
    t.emplace("report_header_info", [](Config& c, const Json& v) {
      if (v.is_array())
        c.report_header_info = text_maps(v);
      else
        c.report_header_info.reset();
    });
    // Merges by key: {"a": 1, "b": 2} given {"b": 3} becomes {"a": 1, "b": 3}.
    t.emplace("custom_data", [](Config& c, const Json& v) {
      if (!v.is_object()) return;
      for (const auto& [key, item] : v.items()) c.custom_data[key] = item;
    });
    // Keys missing from the new mapping are lost, and an empty mapping empties the field, but any
    // other kind is ignored. Being static, the helper can be used by the lambdas below without a
    // capture, which they need to remain convertible to Setter.
    static constexpr auto replace_map = [](ValueMap& field, const Json& v) {
      if (!v.is_object()) return;
      field.clear();
      for (const auto& [key, item] : v.items()) field[key] = item;
    };
    t.emplace("general_stats_columns", [](Config& c, const Json& v) { replace_map(c.general_stats_columns, v); });
    t.emplace("table_columns_visible", [](Config& c, const Json& v) { replace_map(c.table_columns_visible, v); });
    t.emplace("table_columns_name", [](Config& c, const Json& v) { replace_map(c.table_columns_name, v); });
    // Clears before it looks at the kind, so null or a text empties the field here, while
    // replace_map would keep it.
    static constexpr auto emptied_map = [](ValueMap& field, const Json& v) {
      field.clear();
      if (!v.is_object()) return;
      for (const auto& [key, item] : v.items()) field[key] = item;
    };
    t.emplace("report_section_order", [](Config& c, const Json& v) { emptied_map(c.report_section_order, v); });
    t.emplace("section_status_checks", [](Config& c, const Json& v) { emptied_map(c.section_status_checks, v); });
    // Adds to the field or overwrites single keys. An item that is not text is skipped alone,
    // whereas text_map would refuse the whole mapping.
    static constexpr auto merge_texts = [](TextMap& field, const Json& v) {
      if (!v.is_object()) return;
      for (const auto& [key, item] : v.items())
        if (item.is_string()) field[key] = item.get<std::string>();
    };
    t.emplace("section_comments", [](Config& c, const Json& v) { merge_texts(c.section_comments, v); });
    t.emplace("sample_names_replace", [](Config& c, const Json& v) { merge_texts(c.sample_names_replace, v); });
    // Clearing first turns the merge into a replacement. The kind is checked before that, so a
    // value that is not a mapping leaves the old extensions in place.
    t.emplace("data_format_extensions", [](Config& c, const Json& v) {
      if (!v.is_object()) return;
      c.data_format_extensions.clear();
      merge_texts(c.data_format_extensions, v);
    });
    // Keys not given stay, and a given key has its list replaced, not extended.
    t.emplace("table_sample_merge", [](Config& c, const Json& v) {
      if (!v.is_object()) return;
      for (const auto& [key, item] : v.items())
        if (item.is_array()) c.table_sample_merge[key] = ValueList(item.begin(), item.end());
    });
    // Merges at the outer level but replaces at the inner one: {"t": {"a": 10, "b": "x"}} leaves
    // "t" with just a = 10.0, and columns it held before are gone.
    t.emplace("table_columns_placement", [](Config& c, const Json& v) {
      if (!v.is_object()) return;
      for (const auto& [key, item] : v.items()) {
        if (!item.is_object()) continue;
        std::unordered_map<std::string, double> inner;
        for (const auto& [column, number] : item.items())
          if (number.is_number()) inner[column] = as_double(number);
        c.table_columns_placement[key] = std::move(inner);
      }
    });
    t.emplace("table_cond_formatting_rules", [](Config& c, const Json& v) {
      if (!v.is_object()) return;
      for (const auto& [key, item] : v.items()) {
        if (!item.is_object()) continue;
        std::unordered_map<std::string, std::vector<ValueMap>> inner;
        for (const auto& [level, list] : item.items()) {
          // The level's entry is created before the kind check, so a level whose value is not a
          // list is still stored, with no rules.
          auto& rules = inner[level];
          if (!list.is_array()) continue;
          for (const auto& rule : list) {
            if (!rule.is_object()) continue;
            ValueMap m;
            for (const auto& [op, operand] : rule.items()) m[op] = operand;
            rules.push_back(std::move(m));
          }
        }
        c.table_cond_formatting_rules[key] = std::move(inner);
      }
    });
    t.emplace("software_versions", [](Config& c, const Json& v) {
      if (!v.is_object()) return;
      for (const auto& [key, item] : v.items()) {
        // The key is stored even when its item is not a mapping; it then replaces any earlier
        // entry with an empty one.
        std::unordered_map<std::string, TextList> inner;
        if (item.is_object())
          for (const auto& [program, list] : item.items())
            if (list.is_array()) inner[program] = texts(list);
        c.software_versions[key] = std::move(inner);
      }
    });
    return t;
  }();
  return table;
}

}  // namespace

// Takes no lock itself: a caller working on the global record must hold its lock, as add_config
// does.
void set_field(Config& record, std::string_view key, const Json& value) {
  // The bounds are the lengths of the table's shortest and longest keys, such as "force" (5) and
  // "max_configurable_table_columns" (30). Other lengths skip the hash lookup. A new key outside
  // this range needs wider bounds, or it would land in kwargs.
  if (key.size() >= 5 && key.size() <= 30) {
    const auto& table = setters();
    if (const auto it = table.find(key); it != table.end()) {
      it->second(record, value);
      return;
    }
  }
  if (log_enabled(LogLevel::Debug))
    log(LogLevel::Debug, kLogTarget, "Config key '" + std::string(key) + "' not explicitly mapped, storing in kwargs");
  // Unknown keys are kept with their raw value, and a repeated key overwrites the earlier one.
  record.kwargs[std::string(key)] = value;
}

}  // namespace orvan::reportfold::config
