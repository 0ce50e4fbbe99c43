// Warnings for settings outside their allowed sets or ranges, and the modules' coverage thresholds.

#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>

#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/config/update.hpp"

namespace orvan::reportfold::config {
namespace {

std::string debug_list(std::initializer_list<std::string_view> items) {
  std::string out = "[";
  bool first = true;
  for (auto item : items) {
    if (!first) out += ", ";
    first = false;
    out += debug_text(item);
  }
  return out + "]";
}

// Plain decimal notation, the fewest digits that read back to the same value.
std::string plain_float(double v) {
  // The shortest fixed form of a double stays below 400 characters: 309 digits at the top of the
  // range, a few hundred zeros plus up to 17 digits at the bottom. A much smaller buffer could
  // make to_chars fail and fall back to to_string, which keeps six decimals.
  char buf[512];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(v);
  return std::string(buf, end);
}

void warn(const std::string& message) { log(LogLevel::Warn, kLogTarget, message); }

// The comparison is exact, so 'TSV' does not match 'tsv'. A miss logs one warning with the
// setting, its value and the allowed list; the value itself stays as it was.
void one_of(std::string_view name, const std::string& value, std::initializer_list<std::string_view> valid) {
  for (auto v : valid)
    if (value == v) return;
  warn("Config '" + std::string(name) + "' = '" + value + "' is invalid. Valid values: " + debug_list(valid));
}

void positive(std::string_view name, std::int64_t value) {
  if (value < 1) warn("Config '" + std::string(name) + "' = " + std::to_string(value) + ", should be > 0");
}

// Collects the whole numbers of an array in order, duplicates included, and skips other items: [5,
// "a", 2.5, 5] gives 5, 5. The cast through uint32 keeps the low 32 bits, so 4294967301 becomes 5.
std::vector<std::int32_t> integers(const Json& array) {
  std::vector<std::int32_t> out;
  for (const auto& item : array) {
    // Tested first because is_number_integer is true for unsigned numbers as well. Values above
    // the signed 64-bit maximum are left out of the result.
    if (item.is_number_unsigned()) {
      const auto u = item.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        out.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(u)));
    } else if (item.is_number_integer()) {
      out.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(item.get<std::int64_t>())));
    }
  }
  return out;
}

}  // namespace

// Reports through warn and changes no setting. A failed check does not stop the ones after it, so
// one call can log several warnings.
void validate_config() {
  auto& config = CONFIG();
  // Held for the whole check, since c refers into the global state and a writer could otherwise
  // change it between two tests.
  std::shared_lock lock(config.lock);
  const Config& c = config.value;
  one_of("data_format", c.data_format, {"tsv", "csv", "json", "yaml"});
  one_of("ai_provider", c.ai_provider, {"kestrune", "openai", "anthropic", "aws_bedrock", "custom"});
  if (c.ai_auth_type) one_of("ai_auth_type", *c.ai_auth_type, {"bearer", "api-key"});
  one_of("parquet_format", c.parquet_format, {"long", "wide"});
  if (c.ai_reasoning_effort) one_of("ai_reasoning_effort", *c.ai_reasoning_effort, {"low", "medium", "high"});

  // Each entry is checked by itself: two bad formats give two warnings, an empty list gives none.
  for (const auto& format : c.export_plot_formats) {
    if (format != "png" && format != "svg" && format != "pdf")
      warn("Config 'export_plot_formats' contains '" + format + "'. Valid: " + debug_list({"png", "svg", "pdf"}));
  }

  positive("log_filesize_limit", c.log_filesize_limit);
  positive("filesearch_lines_limit", c.filesearch_lines_limit);
  positive("max_table_rows", c.max_table_rows);
  positive("max_configurable_table_columns", c.max_configurable_table_columns);
  positive("ai_retries", c.ai_retries);
  positive("megaqc_timeout", c.megaqc_timeout);
  positive("export_plots_timeout", c.export_plots_timeout);
  // An unset width counts as 1, which passes without a warning.
  positive("custom_logo_width", c.custom_logo_width.value_or(1));
  positive("plots_flat_numseries", c.plots_flat_numseries);
  positive("plots_defer_loading_numseries", c.plots_defer_loading_numseries);
  positive("box_min_threshold_outliers", c.box_min_threshold_outliers);
  positive("box_min_threshold_no_points", c.box_min_threshold_no_points);
  positive("violin_min_threshold_outliers", c.violin_min_threshold_outliers);
  positive("violin_min_threshold_no_points", c.violin_min_threshold_no_points);
  positive("lineplot_number_of_points_to_hide_markers", c.lineplot_number_of_points_to_hide_markers);

  const std::pair<std::string_view, double> floats[] = {
      {"plots_export_font_scale", c.plots_export_font_scale},
      {"read_count_multiplier", c.read_count_multiplier},
      {"long_read_count_multiplier", c.long_read_count_multiplier},
      {"base_count_multiplier", c.base_count_multiplier},
  };
  for (const auto& [name, value] : floats) {
    // NaN fails the comparison, so !(value > 0) alone would report it; the isnan test lets it pass
    // silently. Zero, negatives and -infinity are reported.
    if (!std::isnan(value) && !(value > 0))
      warn("Config '" + std::string(name) + "' = " + plain_float(value) + ", should be > 0");
  }

  if (c.ai_custom_context_window) positive("ai_custom_context_window", *c.ai_custom_context_window);
  if (c.ai_max_completion_tokens) positive("ai_max_completion_tokens", *c.ai_max_completion_tokens);
  if (c.ai_thinking_budget_tokens) positive("ai_thinking_budget_tokens", *c.ai_thinking_budget_tokens);
}

// Returns the shown and the hidden thresholds as copies, which stay valid after the lock is
// released. With no usable entry for the key, 1, 5, 10, 30, 50 are shown and 1, 5, 10, 50 hidden.
std::pair<std::vector<std::int32_t>, std::vector<std::int32_t>> get_cov_thresholds(std::string_view key) {
  auto& config = CONFIG();
  std::shared_lock lock(config.lock);
  const auto it = config.value.kwargs.find(std::string(key));
  // Points into the locked config, so it must not be used after the lock is gone. Null stands for
  // a missing key as well as for a value that is not an object.
  const Json* entry = (it != config.value.kwargs.end() && it->second.is_object()) ? &it->second : nullptr;
  std::vector<std::int32_t> shown{1, 5, 10, 30, 50};
  if (entry != nullptr) {
    const auto found = entry->find("general_stats_coverage");
    if (found != entry->end() && found->is_array()) shown = integers(*found);
  }
  std::vector<std::int32_t> hidden;
  // Tells an explicit empty list from a missing one: [] gives an empty hidden list, while a
  // missing or non-array value leads to the fallback below.
  bool hidden_given = false;
  if (entry != nullptr) {
    const auto found = entry->find("general_stats_coverage_hidden");
    if (found != entry->end() && found->is_array()) {
      hidden = integers(*found);
      hidden_given = true;
    }
  }
  // The fallback follows the shown list, configured or default, and leaves out 30: shown 10, 30,
  // 100 gives hidden 10, 100.
  if (!hidden_given)
    for (auto t : shown)
      if (t != 30) hidden.push_back(t);
  return {shown, hidden};
}

}  // namespace orvan::reportfold::config
